// Writing a calibration file whole, through a new file that takes the old one's place.
#include "calibration/cal_file_writer.h"

#include <QSaveFile>

namespace kestrova {

std::optional<CalWriteFailure> WriteCalFile(const QString& path, std::string_view text,
                                            InPlace inPlace) {
  QSaveFile file(path);
  file.setDirectWriteFallback(inPlace == InPlace::AsFallback);
  if (!file.open(QIODevice::WriteOnly)) {
    return CalWriteFailure{CalWriteStage::Create, file.error()};
  }
  const auto size = static_cast<qint64>(text.size());
  if (file.write(text.data(), size) != size) {
    const QFileDevice::FileError error = file.error();
    file.cancelWriting();
    return CalWriteFailure{CalWriteStage::Write, error};
  }
  // Flushed first: commit() takes a failure of its own last flush for success.
  if (!file.flush() || !file.commit()) {
    const QFileDevice::FileError error = file.error();
    file.cancelWriting();
    return CalWriteFailure{CalWriteStage::Finish, error};
  }
  return std::nullopt;
}

}  // namespace kestrova
