// Runs Kestrova as its users start it: the application's name, icon, style and font, the
// platform's settings store, the real message boxes, the program's parts and the event loop.
#pragma once

#include <functional>

namespace kestrova {

class Program;
class Prompter;

// Needs the QApplication to exist. `started`, when given, runs once the main window shows, and
// `prompter` takes the place of the real message boxes and file dialogs: a test-only driver uses
// them to act as a user would. Returns the event loop's result.
int RunKestrova(const std::function<void(Program&)>& started = {}, Prompter* prompter = nullptr);

}  // namespace kestrova
