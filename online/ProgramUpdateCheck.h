#pragma once

#include <QString>

class FormState;
class Notices;
class TQuorBrowser;
struct MakerSite;

// "Upgrade?": asks the maker's site for the date of the newest program build
// and compares it with the date of the running executable.
class ProgramUpdateCheck {
public:
    // wb2 asks the maker's site.
    ProgramUpdateCheck(FormState &state, Notices &notices, const MakerSite &makerSite, TQuorBrowser &wb2);

    void btnUpgradeClick();
    // Shows the result in a message; a newer build also shows btnupdateprog.
    // Waits at most 5000 ms for the site.
    void CheckForProgUpdates();

    // base + Distrib + "progdate.php?prog=self", Distrib as it stands.
    static QString QueryAddress(const QString &base, const QString &distrib);
    // base + Distrib + "vintrasetup.exe" with every backslash made a slash.
    static QString DownloadAddress(const QString &base, const QString &distrib);
    // The date of the running executable, yyyymmdd.
    static QString LocalDateStamp();

private:
    FormState &state_;
    Notices &notices_;
    const MakerSite &makerSite_;
    TQuorBrowser &wb2_;
};
