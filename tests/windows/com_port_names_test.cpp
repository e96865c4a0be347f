// The serial link on Windows: COM1 to COM16 open the port of that name (\\.\COM10 and up
// included) and receive through it, the system's port list marks them in the menu, and a port
// that will not open brings the open-failure message with the line that names why.
// scripts/test-windows.sh runs it under Wine with a meter simulator on each of COM1 to COM16,
// the one on COMn sending the count 1000 + n.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include "meter/com_port_menu.h"
#include "meter/port_report.h"
#include "meter/replug_watch.h"
#include "meter/serial_link.h"
#include "settings/settings_store.h"
#include "support/scripted_prompter.h"
#include "ui/app_context.h"

namespace kestrova {
namespace {

QString PortName(int n) { return QStringLiteral("COM%1").arg(n); }

// What the link passes on within two seconds, serving events as the program does.
std::string ReceivedThrough(SerialLink& link) {
  if (!link.PortOpen()) return "<no open port>";
  std::string text;
  const QMetaObject::Connection connection =
      QObject::connect(&link, &SerialLink::Received,
                       [&text](const QByteArray& piece) { text += piece.toStdString(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (text.size() < 64 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  QObject::disconnect(connection);
  return text;
}

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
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

  // The message, and the line after its usual text.
  void ExpectOneOpenFailureMessage(int n, const QStringList& lastLines) {
    EXPECT_FALSE(link_.PortOpen());
    ASSERT_EQ(prompter_.messages.size(), 1u);
    const QString& text = prompter_.messages[0].text;
    const QString usual = OpenFailureText(n) + QStringLiteral("\r\n");
    EXPECT_TRUE(text.startsWith(usual)) << text.toStdString();
    EXPECT_TRUE(lastLines.contains(text.mid(usual.size()))) << text.toStdString();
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

TEST_F(ComPortNamesTest, TheSystemListsTheMappedPortsForTheMenu) {
  const std::vector<PresentPort> present = SystemComPorts();
  for (int n = 1; n <= 16; ++n) {
    // Wine describes its ports no further; Windows gives the driver's name, "USB Serial Port".
    EXPECT_EQ(ComPortCaption(n, present).rfind(PortName(n).toStdString() + " (", 0), 0u)
        << ComPortCaption(n, present);
  }
}

TEST_F(ComPortNamesTest, PortHeldByAnotherProgramSaysSo) {
  const int n = 7;
  const std::wstring location = L"\\\\.\\COM" + std::to_wstring(n);
  const HANDLE held = CreateFileW(location.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  OpenPort(n);
  CloseHandle(held);
  if (link_.PortOpen() && RunningUnderWine()) {
    GTEST_SKIP() << "Wine lets a second handle open a port that is held; Windows does not";
  }
  // Windows answers "access denied" for a port in use, Wine a sharing violation.
  ExpectOneOpenFailureMessage(
      n, {QStringLiteral("COM7 is in use by another program."),
          QStringLiteral("Access to COM7 was denied: another program may have it open.")});
  // Free again, it opens.
  prompter_.messages.clear();
  OpenPort(n);
  EXPECT_TRUE(link_.PortOpen());
  EXPECT_TRUE(prompter_.messages.empty());
}

// The script names the port whose device it took away.
TEST_F(ComPortNamesTest, NumberWithoutDeviceBringsTheOpenFailureMessage) {
  const int n = qEnvironmentVariableIntValue("KESTROVA_TEST_COM_WITHOUT_DEVICE");
  if (n == 0) GTEST_SKIP() << "KESTROVA_TEST_COM_WITHOUT_DEVICE names no port";
  OpenPort(n);
  ExpectOneOpenFailureMessage(n, {QStringLiteral("COM%1 does not exist on this PC.").arg(n)});
  // Wine goes on listing the port; it is not there to open, so the replug watch waits on.
  EXPECT_FALSE(DevicePresent(PortName(n)));
  EXPECT_TRUE(DevicePresent(PortName(n == 5 ? 6 : 5)));
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
