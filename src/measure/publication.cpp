// What the companion program is told, and everyone else who follows the measurement; a store
// write that fails is made again until it works.
#include "measure/publication.h"

#include "ui/app_context.h"

namespace kestrova {

namespace {

constexpr int kRetryMilliseconds = 1000;

// Writes `text` unless nothing is asked; keeps it in `failed` when the store refused it.
void Write(AppContext& context, const SettingKey& key, std::optional<std::string>& failed,
           std::string text) {
  failed.reset();
  if (!context.WriteSetting(key, text)) failed = std::move(text);
}

}  // namespace

Publication::Publication(AppContext& context, QObject* parent)
    : QObject(parent), context_(context) {
  retryTimer_.setInterval(kRetryMilliseconds);
  connect(&retryTimer_, &QTimer::timeout, this, &Publication::RetryFailed);
}

void Publication::PublishActive(bool active) {
  // A full disk at Start would otherwise leave "N" under readings that go out for the whole run.
  Write(context_, setting::kActive, failedActive_, active ? "Y" : "N");
  if (failedActive_) retryTimer_.start();
  emit ActivePublished(active);
}

void Publication::PublishReading(const PublishedReading& reading) {
  Write(context_, setting::kReading, failedReading_, reading.levelText);
  if (failedReading_) retryTimer_.start();
  emit ReadingPublished(reading);
}

void Publication::RetryFailed() {
  if (failedActive_) Write(context_, setting::kActive, failedActive_, *failedActive_);
  if (failedReading_) Write(context_, setting::kReading, failedReading_, *failedReading_);
  if (!failedActive_ && !failedReading_) retryTimer_.stop();
}

}  // namespace kestrova
