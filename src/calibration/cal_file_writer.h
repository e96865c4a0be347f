// Writing a calibration file whole: the new text replaces the old file only once it is complete,
// so a failed write leaves the old file as it was.
#pragma once

#include <optional>
#include <string_view>

#include <QFileDevice>
#include <QString>

namespace kestrova {

enum class CalWriteStage {
  Create,  // the new file could not be created
  Write,   // its text could not all be written
  Finish,  // it could not be completed or take the old file's place
};

struct CalWriteFailure {
  CalWriteStage stage;
  QFileDevice::FileError error;
};

// How a file may be written when its folder cannot take the new file (a read-only folder).
enum class InPlace {
  Never,       // the old file stays as it was: the write fails
  AsFallback,  // the old file is written over where it is; a failure then may leave it cut
};

// Empty optional when `path` now holds exactly `text`.
std::optional<CalWriteFailure> WriteCalFile(const QString& path, std::string_view text,
                                            InPlace inPlace = InPlace::Never);

}  // namespace kestrova
