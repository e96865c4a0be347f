// The per-user data folder Kestrova starts in when launched from the desktop menu: the
// working folder, where it keeps Default.cal, so that it is never the home folder's top.
#pragma once

#include <QString>

namespace kestrova {

// The command-line option that asks for it; the desktop entry passes it.
inline constexpr const char* kDataFolderOption = "--data-folder";

// $XDG_DATA_HOME/Kestrova, or ~/.local/share/Kestrova where that is unset or not an absolute
// path (as the desktop's rules say); on Windows Documents\Kestrova, as the installer makes it.
QString UserDataFolder();

// Makes the folder if it is missing and changes into it. False, and the working folder left as
// it was, when it cannot be made or entered.
bool EnterUserDataFolder();

}  // namespace kestrova
