#pragma once

#include <QString>

class VintraCore;

// "Upgrade?": asks the maker's site for the date of the newest program build
// and compares it with the date of the running executable.
class ProgramUpdateCheck {
public:
    explicit ProgramUpdateCheck(VintraCore &core);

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
    VintraCore &core_;
};
