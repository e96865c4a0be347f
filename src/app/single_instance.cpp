// One Kestrova per user at a time: a lock file in a folder only this user can write, taken
// first thing at start and released at exit. A lock no live Kestrova holds is taken over.
#include "app/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#ifdef _WIN32
#include <QLockFile>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kestrova {

namespace {

constexpr char kLockFileName[] = "kestrova.lock";

#ifndef _WIN32

// A folder of this user that no one else may write: a lock there can be neither planted nor
// replaced by another user. A link in its place does not count.
bool PrivateFolder(const QString& folder) {
  struct stat status {};
  return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &status) == 0 &&
         S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
         (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// $VARIABLE when it is an absolute path (as the XDG rules require), else $HOME/fallback.
QString UserFolder(const char* variable, const char* fallback) {
  const QString set = qEnvironmentVariable(variable);
  if (QDir::isAbsolutePath(set)) return set;
  const QString home = qEnvironmentVariable("HOME");
  return QDir::isAbsolutePath(home) ? QDir(home).filePath(QString::fromLatin1(fallback))
                                    : QString();
}

// folder/Kestrova, made for this user alone when it is missing; empty when it is not private.
QString OwnSubfolder(const QString& folder) {
  if (folder.isEmpty()) return {};
  const QString own = QDir(folder).filePath(QStringLiteral("Kestrova"));
  QDir().mkpath(folder);
  ::mkdir(QFile::encodeName(own).constData(), S_IRWXU);
  return PrivateFolder(own) ? own : QString();
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

#endif

}  // namespace

QString SingleInstance::DefaultLockPath() {
#ifdef _WIN32
  // Qt's runtime folder on Windows is the home folder; the temporary folder is per user too.
  return QDir(QDir::tempPath()).filePath(QString::fromLatin1(kLockFileName));
#else
  // Never a shared folder such as /tmp: there any user could leave a file that stops every
  // other user's start.
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!QDir::isAbsolutePath(folder) || !PrivateFolder(folder)) {
    folder = OwnSubfolder(UserFolder("XDG_CACHE_HOME", ".cache"));
  }
  if (folder.isEmpty()) folder = OwnSubfolder(UserFolder("XDG_CONFIG_HOME", ".config"));
  return folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromLatin1(kLockFileName));
#endif
}

#ifdef _WIN32

SingleInstance::SingleInstance(const QString& lockPath)
    : path_(lockPath), lock_(std::make_unique<QLockFile>(lockPath)) {
  // Staleness by age would let a second start take the lock of an instance that has simply
  // run long.
  lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() { Release(); }

InstanceLock SingleInstance::Acquire() {
  if (path_.isEmpty()) return InstanceLock::Unavailable;
  if (lock_->isLocked() || lock_->tryLock(0)) return InstanceLock::Taken;
  if (lock_->error() != QLockFile::LockFailedError) return InstanceLock::Unavailable;
  // A live holder keeps its lock file open without sharing deletion; a file that can be
  // removed is held by no one, whatever it says.
  if (QFile::remove(path_) && lock_->tryLock(0)) return InstanceLock::Taken;
  return lock_->error() == QLockFile::LockFailedError ? InstanceLock::HeldElsewhere
                                                      : InstanceLock::Unavailable;
}

bool SingleInstance::Held() const { return lock_->isLocked(); }

void SingleInstance::Release() {
  if (lock_->isLocked()) lock_->unlock();
}

#else

SingleInstance::SingleInstance(const QString& lockPath) : path_(lockPath) {}

SingleInstance::~SingleInstance() { Release(); }

// The holder keeps an exclusive lock on the open file, which the system drops when the holder
// ends however it ends; the file's text (process, program, host) is only for people. So a file
// without that lock is stale whatever it holds, and no reading of it can lock the user out.
InstanceLock SingleInstance::Acquire() {
  if (fd_ >= 0) return InstanceLock::Taken;
  if (path_.isEmpty()) return InstanceLock::Unavailable;
  const QByteArray path = QFile::encodeName(path_);
  // Each round either takes the lock or removes one thing that stood in its place.
  for (int round = 0; round < 8; ++round) {
    const int fd =
        ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      // A link (never followed), a socket or a read-only file in its place goes; a live
      // holder's file is this user's own and opens. A folder there is left alone.
      const int error = errno;
      struct stat found {};
      if (::lstat(path.constData(), &found) != 0 || S_ISDIR(found.st_mode)) break;
      if (S_ISREG(found.st_mode) && error != EACCES) break;
      if (::unlink(path.constData()) != 0) break;
      continue;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
      ::close(fd);
      break;
    }
    // Only a plain file of its own is ever written: a pipe or a second name of another file
    // goes, and the round begins again.
    if (!S_ISREG(opened.st_mode) || opened.st_nlink > 1) {
      ::close(fd);
      if (::unlink(path.constData()) != 0) break;
      continue;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      return error == EWOULDBLOCK ? InstanceLock::HeldElsewhere : InstanceLock::Unavailable;
    }
    // Its holder may have released it (removed the file) between the open and the lock.
    struct stat named {};
    if (::lstat(path.constData(), &named) != 0 || !SameFile(named, opened)) {
      ::close(fd);
      continue;
    }
    const QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            QByteArrayLiteral("Kestrova\n") + QSysInfo::machineHostName().toUtf8() +
                            '\n';
    // Only a note for a person who looks at the file: the lock is the system's, not the text.
    if (::ftruncate(fd, 0) == 0 &&
        ::write(fd, text.constData(), static_cast<std::size_t>(text.size())) < 0) {
      // nothing to do: a lock without its note still locks
    }
    fd_ = fd;
    return InstanceLock::Taken;
  }
  return InstanceLock::Unavailable;
}

bool SingleInstance::Held() const { return fd_ >= 0; }

void SingleInstance::Release() {
  if (fd_ < 0) return;
  // Removed while still locked, and only when the name is still this file.
  const QByteArray path = QFile::encodeName(path_);
  struct stat named {
  }, held{};
  if (::lstat(path.constData(), &named) == 0 && ::fstat(fd_, &held) == 0 && SameFile(named, held)) {
    ::unlink(path.constData());
  }
  ::close(fd_);
  fd_ = -1;
}

#endif

}  // namespace kestrova
