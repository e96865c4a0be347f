// Whether the open-failure message should tell the user to join the device's group.
#include "meter/device_group.h"

namespace kestrova {

bool JoiningGroupWouldHelp(const DeviceAccess& access) {
  return !access.readable && access.groupMayRead && access.groupId != 0 && !access.memberOfGroup;
}

}  // namespace kestrova
