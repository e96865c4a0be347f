// The meter simulator as a process beside the program under test, and a wait for what can only
// be seen from outside.
#include "support/meter_simulator.h"

#include <thread>

#include "support/program_process.h"

namespace kestrova::testing {

MeterSimulator::MeterSimulator(const QStringList& options) {
  process_.setProgram(BuiltProgramPath(QStringLiteral("meter-sim")));
  process_.setArguments(options);
  process_.start();
  process_.waitForStarted(5000);
}

MeterSimulator::~MeterSimulator() {
  process_.terminate();
  process_.waitForFinished(5000);
}

QString MeterSimulator::Device() {
  const QString tag = QStringLiteral("DEVICE ");
  while (device_.isEmpty() && process_.state() == QProcess::Running) {
    if (!process_.canReadLine() && !process_.waitForReadyRead(5000)) break;
    if (!process_.canReadLine()) continue;
    const QString line = QString::fromLocal8Bit(process_.readLine()).trimmed();
    if (line.startsWith(tag)) device_ = line.mid(tag.size());
  }
  return device_;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace kestrova::testing
