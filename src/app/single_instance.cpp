// One Kestrova per user at a time: a lock file in the user's runtime (or temporary) folder,
// taken first thing at start and released at exit. A lock left by a crashed run is taken over.
#include "app/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace kestrova {

QString SingleInstance::DefaultLockPath() {
#ifdef _WIN32
  // Qt's runtime folder on Windows is the home folder; the temporary folder is per user too.
  QString folder = QDir::tempPath();
#else
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
#endif
  return QDir(folder).filePath(QStringLiteral("kestrova.lock"));
}

SingleInstance::SingleInstance(const QString& lockPath) : path_(lockPath), lock_(lockPath) {
  // Staleness by age would let a second start take the lock of an instance that has simply
  // run long; a crashed holder is recognised by its process being gone.
  lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() { Release(); }

InstanceLock SingleInstance::Acquire() {
  if (lock_.isLocked()) return InstanceLock::Taken;
  if (lock_.tryLock(0)) return InstanceLock::Taken;
  return lock_.error() == QLockFile::LockFailedError ? InstanceLock::HeldElsewhere
                                                     : InstanceLock::Unavailable;
}

void SingleInstance::Release() {
  if (lock_.isLocked()) lock_.unlock();
}

}  // namespace kestrova
