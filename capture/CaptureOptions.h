#pragma once

#include <QByteArray>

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
    // A run that takes no new row for this many pages in a row ends: pages
    // that bring nothing new would otherwise turn for ever. 0: no limit.
    int pagesWithoutNewRows = 50;

    void setDetailPages(int atOnce, int perSite)
    {
        detailPagesAtOnce = atOnce < 1 ? 1 : atOnce > MaxDetailPagesAtOnce ? MaxDetailPagesAtOnce : atOnce;
        detailPagesPerSite = perSite < 1 ? 1 : perSite > detailPagesAtOnce ? detailPagesAtOnce : perSite;
    }
    void setDelaySeconds(int seconds) { delaySeconds = seconds < 0 ? 0 : seconds > MaxDelaySeconds ? MaxDelaySeconds : seconds; }
};

// What a run was started with, as the journal keeps it: a resumed run goes
// on with the same options and the same "collect extra data" switch.
struct RunSettings {
    CaptureOptions options;
    bool wantsEmail = false;
};
// The settings as a short JSON text, and back. Reading fills only what the
// text holds, so a text from an older program leaves the rest as it was;
// false when the text is empty or no JSON object.
QByteArray RunSettingsText(const RunSettings &settings);
bool ReadRunSettings(const QByteArray &text, RunSettings &settings);
