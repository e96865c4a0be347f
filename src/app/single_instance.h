// One Kestrova per user at a time: a lock file in the user's runtime (or temporary) folder,
// taken first thing at start and released at exit. A lock left by a crashed run is taken over.
#pragma once

#include <QLockFile>
#include <QString>

namespace kestrova {

// What the caller shows, before it ends with exit code 0, when another instance runs.
inline constexpr char kAlreadyRunningText[] = "Kestrova is already running.";

enum class InstanceLock {
  Taken,          // this process is the one instance
  HeldElsewhere,  // another live process holds the lock
  Unavailable,    // the lock file cannot be made (folder missing or not writable): better
                  // to run unguarded than not at all
};

class SingleInstance final {
 public:
  // The lock file of this user: $XDG_RUNTIME_DIR (or Qt's per-user fall-back) on Linux,
  // %TEMP% on Windows.
  static QString DefaultLockPath();

  explicit SingleInstance(const QString& lockPath = DefaultLockPath());
  ~SingleInstance();  // releases the lock when held
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Tries once, without waiting. A lock whose process is gone is removed and taken at once; a
  // live one is never judged stale by its age, however long that instance has run.
  InstanceLock Acquire();
  bool Held() const { return lock_.isLocked(); }
  // Before the program ends without running destructors (std::_Exit).
  void Release();
  const QString& LockPath() const { return path_; }

 private:
  QString path_;
  QLockFile lock_;
};

}  // namespace kestrova
