// The trend window (object name "frmTrend"): a line of the published level over the last two
// minutes with its current, lowest, highest and mean level. Not modal; remembers its geometry.
#include "trend/trend_window.h"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QShortcut>
#include <QValueAxis>

#include "base/number_text.h"
#include "settings/setting_keys.h"
#include "ui/qt_text.h"
#include "ui/twips.h"
#include "ui/window_place.h"

namespace kestrova {

namespace {

// The chart's time axis places points by milliseconds since the epoch. The fraction is kept, so
// samples less than a millisecond apart still get different x values, where ToDateTime cuts to
// whole milliseconds for the axis ends.
double MillisecondsSinceEpoch(std::chrono::system_clock::time_point time) {
  return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

QDateTime ToDateTime(std::chrono::system_clock::time_point time) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// Both labels belong to `window`; the grid only positions them, so it must end up in that window's
// layout. The minimum width is measured from a wide sample text, so the plot beside it does not
// change width as digits or a sign come and go.
QLabel* AddFigure(QWidget* window, QGridLayout& grid, int row, const char* caption,
                  const char* name) {
  auto* label = new QLabel(QString::fromUtf8(caption), window);
  auto* value = new QLabel(window);
  value->setObjectName(QString::fromLatin1(name));
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-888.8dBm")));
  grid.addWidget(label, row, 0);
  grid.addWidget(value, row, 1);
  return value;
}

}  // namespace

// Rounds before storing, so the line, the extremes and the mean are all worked out from published
// values: -43.27 goes in as -43.3.
void AddToTrend(TrendHistory& history, const PublishedReading& reading) {
  history.Add(reading.time, PublishedLevel(reading.levelDbm));
}

// `history_` is bound either to the caller's history or to the one `ownHistory_` has just made, so
// `ownHistory_` must stay declared before `history_` in the class. A history passed in must
// outlive the window.
TrendWindow::TrendWindow(SettingsStore& store, std::string applicationName, char decimalSeparator,
                         QWidget* parent, TrendHistory* history)
    : QWidget(parent, Qt::Window),
      store_(store),
      applicationName_(std::move(applicationName)),
      decimalSeparator_(decimalSeparator),
      ownHistory_(history == nullptr ? std::make_unique<TrendHistory>() : nullptr),
      history_(history != nullptr ? *history : *ownHistory_) {
  setObjectName(QStringLiteral("frmTrend"));
  setWindowTitle(QStringLiteral("Kestrova Trend"));
  // This size is what RestoreGeometry falls back to for a height or width that is not stored, so
  // it has to be set before that call.
  resize(TwipsToPixels(9600), TwipsToPixels(4800));

  // The chart takes the series and the axes; the view takes the chart.
  series_ = new QLineSeries(this);
  chart_ = new QChart;
  chart_->addSeries(series_);
  chart_->legend()->hide();
  timeAxis_ = new QDateTimeAxis(this);
  timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
  timeAxis_->setTickCount(5);
  levelAxis_ = new QValueAxis(this);
  levelAxis_->setLabelFormat(QStringLiteral("%.1f"));
  // Ticks on round levels (multiples of the interval), whatever the range.
  levelAxis_->setTickType(QValueAxis::TicksDynamic);
  levelAxis_->setTickAnchor(0.0);
  // An axis must be in the chart before a series can be attached to it.
  chart_->addAxis(timeAxis_, Qt::AlignBottom);
  chart_->addAxis(levelAxis_, Qt::AlignLeft);
  series_->attachAxis(timeAxis_);
  series_->attachAxis(levelAxis_);
  const QDateTime now = QDateTime::currentDateTime();
  timeAxis_->setRange(now.addMSecs(-history_.Span().count()), now);
  // A placeholder range that stays until Redraw first has samples to fit.
  levelAxis_->setRange(-1.0, 1.0);

  chtTrend = new QChartView(chart_, this);
  chtTrend->setObjectName(QStringLiteral("chtTrend"));
  chtTrend->setRenderHint(QPainter::Antialiasing);

  auto* figures = new QGridLayout;
  auto* heading = new QLabel(QStringLiteral("Last 2 minutes"), this);
  figures->addWidget(heading, 0, 0, 1, 2);
  lblCurrent = AddFigure(this, *figures, 1, "Current", "lblCurrent");
  lblLowest = AddFigure(this, *figures, 2, "Lowest", "lblLowest");
  lblHighest = AddFigure(this, *figures, 3, "Highest", "lblHighest");
  lblMean = AddFigure(this, *figures, 4, "Mean", "lblMean");
  figures->setRowStretch(5, 1);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(chtTrend, 1);
  layout->addLayout(figures);

  drawTimer_.setSingleShot(true);
  connect(&drawTimer_, &QTimer::timeout, this, &TrendWindow::Redraw);
  silenceTimer_.setSingleShot(true);
  connect(&silenceTimer_, &QTimer::timeout, this, &TrendWindow::Redraw);
  // Escape and Ctrl+W close it, as they close a tool window elsewhere.
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, &QWidget::close);
  }
  geometryTimer_.setSingleShot(true);
  geometryTimer_.setInterval(kGeometrySaveDelay);
  connect(&geometryTimer_, &QTimer::timeout, this, &TrendWindow::SaveGeometry);

  RestoreGeometry();
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::AddReading(const PublishedReading& reading) {
  AddToTrend(history_, reading);
  Follow();
}

// Stores `level` as given, without the rounding AddToTrend applies.
void TrendWindow::AddLevel(std::chrono::system_clock::time_point time, float level) {
  history_.Add(time, level);
  Follow();
}

// Readings that arrive while a drawing is pending are covered by that drawing, so a burst costs
// one Redraw. With an interval of 100 ms and the last drawing 30 ms ago the wait is 70 ms; after
// 250 ms it comes out at -150 ms, which DrawAgainIn raises to zero.
void TrendWindow::Follow() {
  if (drawPending_ || !isVisible() || isMinimized()) return;
  const auto sinceDraw = std::chrono::steady_clock::now() - lastDraw_;
  DrawAgainIn(DrawInterval() - sinceDraw);
}

std::chrono::milliseconds TrendWindow::DrawInterval() const {
  return TrendDrawInterval(history_.Span(), chart_->plotArea().width(), kDrawInterval);
}

// Starting the timer again replaces a wait already running, which lets SetMeasuring bring a
// pending drawing forward. Rounding up to whole milliseconds keeps a drawing from coming before
// its interval is over.
void TrendWindow::DrawAgainIn(std::chrono::steady_clock::duration wait) {
  drawPending_ = true;
  wait = std::max(std::chrono::steady_clock::duration::zero(), wait);
  drawTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(wait));
}

// The drawing asked for here moves the time axis between its two modes: ending at the newest
// sample once measuring stops, or following the clock if it starts with only old samples. A hidden
// window just keeps the flag, and showEvent draws with it.
void TrendWindow::SetMeasuring(bool measuring) {
  if (measuring == measuring_) return;
  measuring_ = measuring;
  if (!measuring) silenceTimer_.stop();
  if (isVisible()) DrawAgainIn(std::chrono::steady_clock::duration::zero());
}

void TrendWindow::Redraw() {
  // Cleared first, because the silent branch below sets it again through DrawAgainIn.
  drawPending_ = false;
  lastDraw_ = std::chrono::steady_clock::now();
  ++draws_;

  // While no reading comes the span ends now, so the time axis moves on with the clock.
  const auto now = clock();
  const std::optional<std::chrono::system_clock::time_point> newest = history_.Newest();
  // Silence is judged by `clock`, while the pace of drawing uses the steady clock, which a change
  // of the system time does not disturb. An age of exactly kSilenceLimit is not yet silent.
  const bool silent = measuring_ && (!newest || now - *newest > kSilenceLimit);
  const std::optional<TrendStats> stats = silent ? history_.SpanStats(now) : history_.SpanStats();
  const auto end = silent ? now : *newest;
  timeAxis_->setRange(ToDateTime(end - history_.Span()), ToDateTime(end));
  // A history that has never had a sample leaves "Current" blank instead of showing
  // kNoReadingText.
  ShowFigures(stats, silent && newest);
  if (silent) {
    // With no readings to call Follow, the silent window keeps itself moving by asking for its
    // next drawing here.
    if (isVisible()) DrawAgainIn(DrawInterval());
  } else if (isVisible() && measuring_) {
    // Each drawing with fresh readings pushes this timer back. The extra millisecond carries the
    // age past the strict comparison above: a newest sample 500 ms old gives 1500 + 1 ms, and at
    // 2001 ms the window counts as silent.
    silenceTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(
        std::max(std::chrono::system_clock::duration::zero(), *newest + kSilenceLimit - now) +
        std::chrono::milliseconds(1)));
  }
  if (!stats || stats->count == 0) {
    series_->clear();
    return;
  }

  // A column every two pixels, each drawn as its lowest and highest: the line keeps the
  // noise's envelope with about one point a pixel, and the chart's cost goes with its points.
  const qreal plotWidth = chart_->plotArea().width();
  // A plot 600 pixels wide gives 300 columns and so at most 600 points. The floor of 50 columns
  // applies to plots narrower than 100 pixels.
  history_.Outline(static_cast<std::size_t>(std::max<qreal>(plotWidth / 2.0, 50.0)), outline_, end);
  points_.resize(static_cast<qsizetype>(outline_.size()));
  for (std::size_t i = 0; i < outline_.size(); ++i) {
    points_[static_cast<qsizetype>(i)] =
        QPointF(MillisecondsSinceEpoch(outline_[i].time), outline_[i].level);
  }
  // Replacing all points in one call makes the chart update once, not once a point.
  series_->replace(points_);
  const LevelAxisFit fit = FitLevelAxis(stats->lowest, stats->highest);
  levelAxis_->setRange(fit.minimum, fit.maximum);
  levelAxis_->setTickInterval(fit.tickInterval);
}

// `silent` affects only "Current". Five seconds into a pause it says that no reading has come,
// while the other three still describe the samples left in the span; they go blank when the last
// of those has moved out.
void TrendWindow::ShowFigures(const std::optional<TrendStats>& stats, bool silent) {
  const bool levels = stats && stats->count > 0;
  // An empty chart has no level to show: its level axis shows neither ticks nor unit.
  levelAxis_->setTitleText(levels ? QStringLiteral("dBm") : QString());
  levelAxis_->setLabelsVisible(levels);
  if (silent) {
    lblCurrent->setText(QString::fromLatin1(kNoReadingText));
  } else if (levels) {
    lblCurrent->setText(LevelText(stats->current));
  } else {
    lblCurrent->clear();
  }
  if (!levels) {
    for (QLabel* label : {lblLowest, lblHighest, lblMean}) label->clear();
    return;
  }
  lblLowest->setText(LevelText(stats->lowest));
  lblHighest->setText(LevelText(stats->highest));
  lblMean->setText(LevelText(stats->mean));
}

QString TrendWindow::LevelText(double level) const {
  return ToQString(ApplyNumberPattern(level, NumberPattern::LevelDbm, decimalSeparator_));
}

namespace {

// The trend keeps its inner size and its frame's place as whole twips.
const WindowPlaceKeys kTrendPlace{setting::kTrendHeight, setting::kTrendWidth, setting::kTrendTop,
                                  setting::kTrendLeft, PlaceText::WholeTwips};

}  // namespace

void TrendWindow::RestoreGeometry() {
  // A key that is missing leaves that value as it is; without a stored place the window
  // manager chooses one. What is stored is brought onto the screen.
  auto stored = [this](const SettingKey& key) -> std::optional<int> {
    const std::string text =
        store_.ReadSetting(applicationName_, kSettingsSection, key.name, key.defaultText);
    // Empty text counts as not stored, so it falls back to the present value and is not scanned as
    // a number.
    if (text.empty()) return std::nullopt;
    return TwipsToPixels(ScanNumber(text));
  };
  const std::optional<int> height = stored(kTrendPlace.height);
  const std::optional<int> width = stored(kTrendPlace.width);
  const std::optional<int> top = stored(kTrendPlace.top);
  const std::optional<int> left = stored(kTrendPlace.left);
  const QRect wanted(left.value_or(x()), top.value_or(y()), width.value_or(this->width()),
                     height.value_or(this->height()));
  const QRect fitted = FitOnScreen(wanted);
  resize(fitted.size());
  // With neither coordinate stored the window is never moved, which leaves the choice of place to
  // the window manager. With only one stored, the other keeps its present value.
  if (top || left) move(fitted.topLeft());
}

// Stopping the timer first drops a delayed save that this one makes needless. The size is the
// inside and the position is the frame's, matching what resize and move take in RestoreGeometry.
void TrendWindow::SaveGeometry() {
  geometryTimer_.stop();
  const TwipsPlace place{PixelsToTwips(height()), PixelsToTwips(width()), PixelsToTwips(y()),
                         PixelsToTwips(x())};
  SaveWindowPlace(kTrendPlace, place, decimalSeparator_,
                  [this](const SettingKey& key, const std::string& text) {
                    store_.WriteSetting(applicationName_, kSettingsSection, key.name, text);
                  });
}

// Every event restarts the timer, so a drag is stored once, kGeometrySaveDelay after its last
// step. The visibility check keeps the constructor's own resize and move from being written back.
void TrendWindow::GeometryChanged() {
  if (isVisible()) geometryTimer_.start();
}

void TrendWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The frame is known once the window shows: the stored size was its inside.
  KeepOnScreen(*this);
  // Follow asks for nothing while the window is hidden, so levels added in the meantime are drawn
  // here, and the timers get going again.
  Redraw();
}

void TrendWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  drawTimer_.stop();
  silenceTimer_.stop();
  // The stopped drawTimer_ will not reach Redraw, which normally clears this flag, so it is
  // cleared along with the timer.
  drawPending_ = false;
  SaveGeometry();
}

void TrendWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  GeometryChanged();
}

void TrendWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  GeometryChanged();
}

}  // namespace kestrova
