// Whether the open-failure message should tell the user to join the device's group: only when
// joining it would let them read the device.
#pragma once

namespace kestrova {

// What the file system says of a device this process could not open.
struct DeviceAccess {
  bool readable = false;      // this process may read it (judged with its effective ids)
  bool groupMayRead = false;  // the device's group has read permission
  unsigned groupId = 0;
  bool memberOfGroup = false;  // this process belongs to that group already
};

// False for the superuser's group (0): joining it is no advice to give a user.
bool JoiningGroupWouldHelp(const DeviceAccess& access);

}  // namespace kestrova
