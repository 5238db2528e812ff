#pragma once

#include <QString>

class FormState;

// Waits a number of milliseconds while handling events; a wait of 0 handles
// none.
void PumpWait(int ms);

// Scrolls s through the window caption for about 2.5 s, then puts the
// caption back.
void scrollcaption(FormState &state, const QString &s);

// Gives memory the process no longer uses back to the system, then handles
// pending events.
void TrimMemory();
