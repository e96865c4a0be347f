// The "COM port" menu: choosing an item stores the port number and moves the tick.
#pragma once

namespace kestrova {

class AppContext;

// Unticks all sixteen items and ticks the one of CommPortNumber (COM16 for any number
// outside 1..15).
void CheckCommPortMenu(AppContext& context);
// Connects the sixteen items' handlers and sets their status tips to the devices they open.
void ConnectComPortMenu(AppContext& context);

}  // namespace kestrova
