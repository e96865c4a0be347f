// The serial link on Windows: COM1 to COM16 open the port of that name (\\.\COM10 and up
// included), and a port with no device behind it brings the open-failure message naming it.
// scripts/test-windows.sh runs it under Wine with a meter simulator on each of COM1 to COM16,
// the one on COMn sending the count 1000 + n.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QSerialPort>
#include <QString>

#include "meter/serial_link.h"
#include "settings/settings_store.h"
#include "support/scripted_prompter.h"
#include "ui/app_context.h"

namespace kestrova {
namespace {

QString PortName(int n) { return QStringLiteral("COM%1").arg(n); }

// What the port the link holds receives within two seconds, read straight from its handle:
// under Wine, Qt's own receive path gets nothing from a pseudo-terminal.
std::string ReceivedThrough(const SerialLink& link) {
  const QSerialPort* port = link.findChild<QSerialPort*>();
  if (port == nullptr || !port->isOpen()) return "<no open port>";
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (text.size() < 64 && std::chrono::steady_clock::now() < deadline) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    char buffer[64];
    DWORD count = 0;
    if (!ReadFile(port->handle(), buffer, sizeof buffer, nullptr, &overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
      break;
    }
    if (WaitForSingleObject(event, 500) != WAIT_OBJECT_0) CancelIo(port->handle());
    if (GetOverlappedResult(port->handle(), &overlapped, &count, TRUE)) text.append(buffer, count);
    if (count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  CloseHandle(event);
  return text;
}

QString OpenFailureText(int n) {
  return QStringLiteral(
             "COM Port %1 is not available. It may be in use by another program.\r\n"
             "If yes, then close that program and retry.\r\n"
             "If no, then change the CommPort to another port and try again.")
      .arg(n);
}

class ComPortNamesTest : public ::testing::Test {
 protected:
  ComPortNamesTest() {
    context_.state.AppName = "Kestrova";
    context_.state.PortSettings = "38400,N,8,1";
  }

  void OpenPort(int n) {
    context_.state.CommPortNumber = static_cast<std::int16_t>(n);
    link_.OpenMeterPort();
  }

  void ExpectOneOpenFailureMessage(int n) {
    EXPECT_FALSE(link_.PortOpen());
    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_EQ(prompter_.messages[0].text, OpenFailureText(n));
    EXPECT_EQ(prompter_.messages[0].buttons, PromptButtons::Ok);
    EXPECT_EQ(prompter_.messages[0].icon, PromptIcon::None);
  }

  std::unique_ptr<SettingsStore> store_ = CreatePlatformSettingsStore();
  testing::ScriptedPrompter prompter_;
  AppContext context_{*store_, prompter_};
  SerialLink link_{context_, nullptr};
};

TEST_F(ComPortNamesTest, EachNumberOpensThePortOfThatName) {
  for (int n = 1; n <= 16; ++n) {
    SCOPED_TRACE(PortName(n).toStdString());
    EXPECT_EQ(link_.DevicePath(n), PortName(n));
    OpenPort(n);
    ASSERT_TRUE(link_.PortOpen());
    // The count tells which simulator, and so which port, the link holds.
    const std::string received = ReceivedThrough(link_);
    EXPECT_NE(received.find("\r\n" + std::to_string(1000 + n) + " "), std::string::npos)
        << received;
    link_.CloseMeterPort();
    EXPECT_FALSE(link_.PortOpen());
  }
  EXPECT_TRUE(prompter_.messages.empty());
}

// The script names the port whose device it took away.
TEST_F(ComPortNamesTest, NumberWithoutDeviceBringsTheOpenFailureMessage) {
  const int n = qEnvironmentVariableIntValue("KESTROVA_TEST_COM_WITHOUT_DEVICE");
  if (n == 0) GTEST_SKIP() << "KESTROVA_TEST_COM_WITHOUT_DEVICE names no port";
  OpenPort(n);
  ExpectOneOpenFailureMessage(n);
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
