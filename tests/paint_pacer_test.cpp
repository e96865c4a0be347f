// The paint pacer on a real window: repaints held to a frame, and the last change painted even
// when the clock moves on between the moments the pacer looks at it.
#include <chrono>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QStringList>
#include <QWidget>

#include "support/app_fixture.h"
#include "ui/paint_pacer.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

// A window that remembers the value it last painted.
class Canvas final : public QWidget {
 public:
  int value = 0;
  int painted = -1;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    painted = value;
    ++paints;
  }
};

QStringList warnings;
void CollectWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg || type == QtCriticalMsg) warnings << text;
}

void ServeUntil(const Canvas& canvas, int value, int milliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (canvas.painted != value && waited.elapsed() < milliseconds) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

TEST(PaintPacer, TheLastChangeIsPaintedWhateverTheClockDoesBetweenReads) {
  EnsureApplication();
  // Each read of the clock is a step later than the one before; the steps straddle the frame,
  // so that two reads of one request would see a held repaint's wait turn negative.
  struct Case {
    const char* name;
    std::chrono::milliseconds step;
  };
  for (const Case c : {Case{"reads 9 ms apart", 9ms}, Case{"reads 15 ms apart", 15ms},
                       Case{"reads 1 ms apart", 1ms}, Case{"a still clock", 0ms}}) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    auto* pacer = new PaintPacer(canvas);
    auto now = std::chrono::steady_clock::now();
    pacer->clock = [&now, &c] { return now += c.step; };
    canvas.show();
    ServeUntil(canvas, 0, 1000);
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectWarning);
    for (int i = 1; i <= 40; ++i) {
      canvas.value = i;
      canvas.update();
      QApplication::processEvents();
    }
    ServeUntil(canvas, 40, 1000);
    qInstallMessageHandler(previous);
    EXPECT_EQ(canvas.painted, 40);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    if (c.step < 16ms) {
      EXPECT_GT(pacer->Held(), 0);  // the pace was kept, not every change painted
    }
  }
}

}  // namespace
}  // namespace kestrova::testing
