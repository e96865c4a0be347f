// One Kestrova per user at a time: a lock file in a folder only this user can write, taken
// first thing at start and released at exit. A lock no live Kestrova holds is taken over.
#pragma once

#include <memory>

#include <QString>

#ifdef _WIN32
class QLockFile;
#endif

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
  // The lock file of this user. On Linux in $XDG_RUNTIME_DIR when it is a folder of this user
  // that no one else may write, else in $XDG_CACHE_HOME/Kestrova (made, for this user only),
  // else in the settings folder; empty when none of them will do. %TEMP% on Windows.
  static QString DefaultLockPath();

  explicit SingleInstance(const QString& lockPath = DefaultLockPath());
  ~SingleInstance();  // releases the lock when held
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Tries once, without waiting. Only a live holder keeps the lock, however long it has run;
  // what else is found there (a file a crash left, empty or unreadable, one written under
  // another host name, a link) is taken over, and a link is never followed.
  InstanceLock Acquire();
  bool Held() const;
  // Before the program ends without running destructors (std::_Exit).
  void Release();
  const QString& LockPath() const { return path_; }

 private:
  QString path_;
#ifdef _WIN32
  std::unique_ptr<QLockFile> lock_;
#else
  int fd_ = -1;  // the open lock file, locked, while held
#endif
};

}  // namespace kestrova
