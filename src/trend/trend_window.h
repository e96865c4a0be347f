// The trend window (object name "frmTrend"): a line of the published level over the last two
// minutes with its current, lowest, highest and mean level. Not modal; remembers its geometry.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QList>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include "measure/published_reading.h"
#include "settings/settings_store.h"
#include "trend/trend_history.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QValueAxis;

namespace kestrova {

// Keeps a published reading's level in the history, as the trend shows it.
void AddToTrend(TrendHistory& history, const PublishedReading& reading);

class TrendWindow final : public QWidget {
  Q_OBJECT
 public:
  // The shortest time between drawings; a narrow plot waits until its line moves a pixel.
  static constexpr std::chrono::milliseconds kDrawInterval{100};
  // How long after the last move or resize the geometry is stored.
  static constexpr std::chrono::milliseconds kGeometrySaveDelay{1000};

  // Readings older than this mean the meter has gone quiet: the time axis follows the clock
  // and "Current" says that no reading has come, as the main window does.
  static constexpr std::chrono::milliseconds kSilenceLimit{2000};
  static constexpr const char* kNoReadingText = "No reading received";

  // Restores the geometry stored under `applicationName`, section "Settings". The decimal
  // separator is the one the level labels use. It draws `history`, kept by its owner from
  // the program's start, or a history of its own when none is given.
  TrendWindow(SettingsStore& store, std::string applicationName, char decimalSeparator = '.',
              QWidget* parent = nullptr, TrendHistory* history = nullptr);
  ~TrendWindow() override;

  // Once per published reading: keeps the published level and, while the window is shown,
  // asks for a drawing at most every kDrawInterval (or the time a pixel of the plot stands
  // for, when longer). Nothing of the chart is touched here.
  void AddReading(const PublishedReading& reading);
  void AddLevel(std::chrono::system_clock::time_point time, float level);
  // The history gained a level from elsewhere: draws it as AddLevel does.
  void Follow();
  // Whether a measurement runs. Only then is a pause in the readings a silent meter: after
  // Stop the window keeps the last trace where it ended, for the user to look at.
  void SetMeasuring(bool measuring);

  const TrendHistory& History() const { return history_; }
  // The clock silence is judged by and the axis follows; tests set it.
  std::function<std::chrono::system_clock::time_point()> clock = [] {
    return std::chrono::system_clock::now();
  };
  // Drawings made so far; lets a test see the pace.
  int Draws() const { return draws_; }

  // Stores height, width, top and left in twips ("TrendHeight", "TrendWidth", "TrendTop",
  // "TrendLeft"). Done when the window hides and a second after it was moved or resized.
  void SaveGeometry();
  // Draws the span now. The pacing timer calls it; a benchmark or a picture may too.
  void Redraw();

  QChartView* chtTrend = nullptr;
  QLabel* lblCurrent = nullptr;
  QLabel* lblLowest = nullptr;
  QLabel* lblHighest = nullptr;
  QLabel* lblMean = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RestoreGeometry();
  void GeometryChanged();
  QString LevelText(double level) const;
  void ShowFigures(const std::optional<TrendStats>& stats, bool silent);
  void DrawAgainIn(std::chrono::steady_clock::duration wait);
  std::chrono::milliseconds DrawInterval() const;

  SettingsStore& store_;
  std::string applicationName_;
  char decimalSeparator_;
  std::unique_ptr<TrendHistory> ownHistory_;  // when no history was given
  TrendHistory& history_;
  std::vector<TrendPoint> outline_;
  QList<QPointF> points_;

  QChart* chart_ = nullptr;
  QLineSeries* series_ = nullptr;
  QDateTimeAxis* timeAxis_ = nullptr;
  QValueAxis* levelAxis_ = nullptr;

  QTimer drawTimer_;
  QTimer silenceTimer_;  // draws again when the newest reading is kSilenceLimit old
  QTimer geometryTimer_;
  bool drawPending_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
  bool measuring_ = true;
  int draws_ = 0;
};

}  // namespace kestrova
