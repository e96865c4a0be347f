// Start-up and shut-down of the program, and the active range's quick line.
#pragma once

namespace kestrova {

class AppContext;

// Restores the settings into the state and the main window, in the order the program has
// always used: AppName, "Active" = "N", quick calibration, Range 2, port, check box, file.
void InitialiseMeter(AppContext& context);

// Makes range r's quick line active (ActiveZero, CountsPerDb) and colours the range buttons.
void ActivateRange(AppContext& context, int range);

// The main window's Unload: "Active" = "N", the Stop handler, a 500 ms wait, then the end of
// the program at once.
void UnloadMainWindow(AppContext& context);

}  // namespace kestrova
