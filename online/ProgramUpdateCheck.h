#pragma once

#include "OnlineTexts.h"

#include <QString>

class Notices;
class TQuorBrowser;
class UpdateView;
struct MakerSite;

// "Upgrade?": asks the maker's site for the date of the newest program build
// and compares it with the date of the running executable.
class ProgramUpdateCheck {
public:
    // wb2 asks the maker's site.
    ProgramUpdateCheck(UpdateView &view, Notices &notices, const MakerSite &makerSite, TQuorBrowser &wb2,
                       UpdateTexts texts);

    void btnUpgradeClick();
    // Shows the result in a message; a newer build also shows btnupdateprog.
    // Waits at most 5000 ms for the site. A site that cannot be reached,
    // does not answer in time, answers with an error status or with
    // anything but a datestamp gives "Could not check for updates: " and
    // the cause, never "up to date".
    void CheckForProgUpdates();

    static constexpr int TimeoutMs = 5000;
    // Eight decimal digits (yyyymmdd), blanks and control characters around
    // them ignored.
    static bool IsDateStamp(const QString &answer);

    // base + Distrib + "progdate.php?prog=self", Distrib as it stands.
    static QString QueryAddress(const QString &base, const QString &distrib);
    // base + Distrib + "vintrasetup.exe" with every backslash made a slash.
    static QString DownloadAddress(const QString &base, const QString &distrib);
    // The date of the running executable, yyyymmdd.
    static QString LocalDateStamp();

private:
    UpdateView &view_;
    Notices &notices_;
    const MakerSite &makerSite_;
    TQuorBrowser &wb2_;
    UpdateTexts texts_;
};
