// What the companion program is told, and everyone else who follows the measurement: "Active"
// and "Reading" under QelMeter in the settings store, and the same to the listeners (the
// recording, the trend, the network). A store write that fails is made again until it works.
#pragma once

#include <optional>
#include <string>

#include <QObject>
#include <QTimer>

#include "measure/published_reading.h"

namespace kestrova {

class AppContext;

class Publication final : public QObject {
  Q_OBJECT
 public:
  explicit Publication(AppContext& context, QObject* parent = nullptr);

  // "Active" = "Y" or "N".
  void PublishActive(bool active);
  // "Reading" = the level by "#0.0".
  void PublishReading(const PublishedReading& reading);
  // Makes again what failed before, if anything: the measurement loop calls it every pass, and
  // a timer every second while anything waits.
  void RetryFailed();

 signals:
  void ActivePublished(bool active);
  void ReadingPublished(const PublishedReading& reading);

 private:
  AppContext& context_;
  // What the store holds no copy of yet, because the write failed.
  std::optional<std::string> failedActive_;
  std::optional<std::string> failedReading_;
  QTimer retryTimer_;
};

}  // namespace kestrova
