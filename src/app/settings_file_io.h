// The file side of the INI store: reading a settings file whole, and replacing one atomically
// so that another process reads either the old text or the new, never a part.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova {

enum class FileReadResult { kRead, kMissing, kFailed };

// The whole text of the file at `path`, and its permission bits in `mode` (POSIX). kMissing when
// the file or its folder does not exist, kFailed when it exists but cannot be read.
FileReadResult ReadWholeFile(const std::filesystem::path& path, std::string& text,
                             unsigned& mode);

// Writes a new file in `folder` and renames it over `path`. `mode` is the new file's permission
// bits (POSIX); with `durable` the text is on disk before this returns. `folderMissing` tells a
// failure because the folder is gone from any other. A writer killed meanwhile leaves its
// temporary file behind, for RemoveStaleTemporaries to clear.
bool ReplaceFileAtomically(const std::filesystem::path& folder,
                           const std::filesystem::path& path, std::string_view bytes,
                           unsigned mode, bool durable, bool& folderMissing);

// Removes the temporaries that writers of `path` left in `folder` when they died between writing
// and renaming. Those of live writers stay.
void RemoveStaleTemporaries(const std::filesystem::path& folder,
                            const std::filesystem::path& path);

// Forces the folder's entries to disk, so that a new or renamed file in it survives a crash.
bool SyncFolder(const std::filesystem::path& folder);

// The permission bits of a file made where there was none.
unsigned NewFileMode();

}  // namespace kestrova
