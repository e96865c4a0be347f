// The calibration file's loads on the main window: the start-up load with its fall-backs, the
// column load of a range button, and the default file.
#pragma once

namespace kestrova {

class AppContext;

// Writes Default.cal in the working folder and makes it the file in use. False when it could
// not be written.
bool CreateDefaultCalFile(AppContext& context);
// Reads the file named by "LastOpened" (range names and range 2's column), reporting and
// falling back to, or creating, Default.cal. Always returns with a usable CalTable.
void LoadStartupCalibration(AppContext& context);
// Reloads range r's column and the range names. On failure: one message naming the file, and
// CalTable keeps the column loaded before. Returns whether the column was loaded.
bool LoadCalColumn(AppContext& context, int range);

}  // namespace kestrova
