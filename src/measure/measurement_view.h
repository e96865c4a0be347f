// What the measurement shows of itself on the main window: the state of the meter link, the
// latest count, the passes per second and the level.
#pragma once

#include <QString>

namespace kestrova {

// The status light and text: green "OK", yellow "Not open", yellow "No reading received ...".
enum class LinkStatus { Ok, NotOpen, NoReading };

class MeasurementView {
 public:
  virtual ~MeasurementView() = default;
  virtual void ShowLinkStatus(LinkStatus status) = 0;
  virtual void ShowCount(const QString& text) = 0;
  virtual void ShowPerSecond(const QString& text) = 0;
  virtual void ShowLevel(const QString& text) = 0;
};

}  // namespace kestrova
