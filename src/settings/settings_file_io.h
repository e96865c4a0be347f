// The file side of the INI store: reading a settings file whole, and replacing one atomically
// so that another process reads either the old text or the new, never a part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

enum class FileReadResult { kRead, kMissing, kFailed };

// What tells one version of a file from another without reading it: which file it is, its
// size, and its modification and status-change times to the nanosecond.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970, as the file system gives them
  std::int64_t changed = 0;
  unsigned mode = 0;  // permission bits
  bool operator==(const FileStamp&) const = default;
};

// The whole text of the file at `path`, and its permission bits in `mode` (POSIX). kMissing when
// the file or its folder does not exist, kFailed when it exists but is no regular file or cannot
// be read. Never waits for a writer. With `provingStamp`, also the file's stamp when it proves
// the text: when any later change to the file alters it, so that the file holds this text for
// as long as CurrentStamp() gives this stamp. Else nothing (see StampShowsLaterChanges).
FileReadResult ReadWholeFile(const std::filesystem::path& path, std::string& text, unsigned& mode,
                             std::optional<FileStamp>* provingStamp = nullptr);

// The stamp of the regular file at `path` now; nothing where there is none or it cannot be had.
std::optional<FileStamp> CurrentStamp(const std::filesystem::path& path);

// Whether a stamp taken by a read that began at `readAt` (nanoseconds of the system clock) alters
// with any later change: only when its times are safely older than `readAt`. The kernel stamps a
// change with a coarse clock, so a change within the same tick as the stamp would leave the
// times as they are, and file and size may stay the same too.
bool StampShowsLaterChanges(const FileStamp& stamp, std::int64_t readAt);

// Writes a new file in `folder` and renames it over `path`. `mode` is the new file's permission
// bits (POSIX); with `durable` the text is on disk before this returns. `folderMissing` tells a
// failure because the folder is gone from any other. A writer killed meanwhile leaves its
// temporary file behind, for RemoveStaleTemporaries to clear.
bool ReplaceFileAtomically(const std::filesystem::path& folder, const std::filesystem::path& path,
                           std::string_view bytes, unsigned mode, bool durable,
                           bool& folderMissing);

// Removes the temporaries that writers of `path` left in `folder` when they died between writing
// and renaming. Those of live writers stay.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::filesystem::path& path);

// Forces the folder's entries to disk, so that a new or renamed file in it survives a crash.
bool SyncFolder(const std::filesystem::path& folder);

// The permission bits of a file made where there was none.
unsigned NewFileMode();

}  // namespace kestrova
