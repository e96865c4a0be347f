// The recorder's own reasons, worded to follow "cannot record the readings to <file>:" as the
// system's reasons do.
#include "record/recording_error.h"

#include <string>

namespace kestrova {

namespace {

class Category final : public std::error_category {
 public:
  const char* name() const noexcept override { return "recording"; }
  std::string message(int value) const override {
    switch (static_cast<RecordingError>(value)) {
      case RecordingError::NotRegularFile:
        return "It is not a regular file";
      case RecordingError::ForeignFormat:
        return "It holds something else: its first line is not the column line "
               "of a recording";
      case RecordingError::Replaced:
        return "It was replaced by another file";
    }
    return "Unknown recording error";
  }
};

}  // namespace

const std::error_category& RecordingCategory() {
  static const Category category;
  return category;
}

}  // namespace kestrova
