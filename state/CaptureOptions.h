#pragma once

// What the user sets for a capture (cbAutoTurn, spSpeed). The capture reads
// it at each page, so a change during a run takes effect at the next page.
struct CaptureOptions {
    static constexpr int MaxDelaySeconds = 60;

    bool autoTurn = true;
    int delaySeconds = 3;

    void setDelaySeconds(int seconds) { delaySeconds = seconds < 0 ? 0 : seconds > MaxDelaySeconds ? MaxDelaySeconds : seconds; }
};
