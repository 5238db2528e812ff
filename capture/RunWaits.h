#pragma once

#include <QString>

#include <cstddef>

class FormState;

// Waits a number of milliseconds while handling events; a wait of 0 handles
// none.
void PumpWait(int ms);

// Scrolls s through the window caption for about 2.5 s, then puts the
// caption back.
void scrollcaption(FormState &state, const QString &s);

// Gives memory the process no longer uses back to the system, then handles
// pending events; at each page turn. Memory handed back is faulted in again
// by the next page that needs it, so what one page takes and gives back
// (a working pad) is kept: after the first trim, the next runs only when the
// free memory held grew by more than the pad since its lowest point after
// the last trim.
class MemoryTrim {
public:
    static constexpr std::size_t WorkingPadBytes = std::size_t(32) << 20;

    // True when memory was handed back.
    bool operator()();

private:
    bool trimmed_ = false;
    std::size_t freeAfterTrim_ = 0;
};
