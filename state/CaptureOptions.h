#pragma once

// What the user sets for a capture (cbAutoTurn, spSpeed, and the patience
// with pages that do not load). The capture reads it at each page, so a
// change during a run takes effect at the next page.
struct CaptureOptions {
    static constexpr int MaxDelaySeconds = 60;

    bool autoTurn = true;
    int delaySeconds = 3;
    // How long a page may take to load, and how often one that fails (a
    // network error, an HTTP error status, the deadline) is tried again,
    // with a longer pause each time, before the run ends.
    int pageDeadlineSeconds = 60;
    int pageRetries = 2;
    // Detail pages loading at once, in all and from one site.
    static constexpr int MaxDetailPagesAtOnce = 8;
    int detailPagesAtOnce = 4;
    int detailPagesPerSite = 2;

    void setDetailPages(int atOnce, int perSite)
    {
        detailPagesAtOnce = atOnce < 1 ? 1 : atOnce > MaxDetailPagesAtOnce ? MaxDetailPagesAtOnce : atOnce;
        detailPagesPerSite = perSite < 1 ? 1 : perSite > detailPagesAtOnce ? detailPagesAtOnce : perSite;
    }
    void setDelaySeconds(int seconds) { delaySeconds = seconds < 0 ? 0 : seconds > MaxDelaySeconds ? MaxDelaySeconds : seconds; }
};
