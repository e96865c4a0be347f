// Takes the unprivileged user "nobody"'s identity for a scope when the tests run as root, who
// may read and write everything, so that file permissions count; does nothing otherwise. Real
// and effective ids both change (checks of access go by the real ones); the saved ones stay
// root's, so the identity can be given back.
#pragma once

#include <unistd.h>

namespace kestrova::testing {

class AsNobody {
 public:
  static constexpr uid_t kNobody = 65534;

  AsNobody() {
    if (::geteuid() != 0) return;
    taken_ = ::setresgid(kNobody, kNobody, 0) == 0 && ::setresuid(kNobody, kNobody, 0) == 0;
    if (!taken_) static_cast<void>(::setresgid(0, 0, 0));
  }
  ~AsNobody() {
    if (!taken_) return;
    static_cast<void>(::setresuid(0, 0, 0));
    static_cast<void>(::setresgid(0, 0, 0));
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;

  // False when running as root and the identity could not be taken: the test cannot show
  // what it means to.
  bool Usable() const { return taken_ || ::geteuid() != 0; }

 private:
  bool taken_ = false;
};

}  // namespace kestrova::testing
