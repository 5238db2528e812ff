#pragma once

class TQuorBrowser;

// The program's three browsers, for the subsystems that touch all of them:
// WB the visible main browser, wb2 the working browser behind it, WBassist
// the assistant kept off-screen.
struct BrowserSet {
    TQuorBrowser &WB;
    TQuorBrowser &wb2;
    TQuorBrowser &WBassist;
};
