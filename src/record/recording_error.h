// The recorder's own reasons for refusing or stopping a recording, as error codes beside the
// system's, so that one message names the file and the reason whichever it is.
#pragma once

#include <system_error>
#include <type_traits>

namespace kestrova {

enum class RecordingError {
  NotRegularFile = 1,  // a FIFO, a device or a socket: writes would wait or vanish
  ForeignFormat,       // an existing file whose first line is not the column line
  Replaced,            // the path now names another file than the one being written
};

const std::error_category& RecordingCategory();

inline std::error_code make_error_code(RecordingError error) {
  return {static_cast<int>(error), RecordingCategory()};
}

}  // namespace kestrova

template <>
struct std::is_error_code_enum<kestrova::RecordingError> : std::true_type {};
