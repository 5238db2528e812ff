#pragma once

#include <QString>

// The language file's texts of the update checks and downloads; held by
// reference, so that a language file applied later is used. "%1", "%2"...
// stand for what the message names.
struct UpdateTexts {
    // The program update check.
    const QString &upToDate;
    const QString &noOnlineUpgrades;     // the caption's end
    const QString &upgradeWarning;       // %1 the maker's site, %2 local date, %3 the site's date
    const QString &updateCheckFailed;    // %1 why
    const QString &siteNoAnswer;         // %1 address, %2 seconds
    const QString &siteUnreachable;      // %1 address, %2 the engine's reason
    const QString &siteStatus;           // %1 address, %2 HTTP status
    const QString &siteNotADate;         // %1 address, %2 the answer
    // The downloads.
    const QString &downloadUpdate;       // %1 address
    const QString &cannotDownloadUpdate; // %1 address
    const QString &downloadPlugin;       // %1 address
    const QString &cannotDownloadPlugin;
    // btnUpdateplugin's caption at rest.
    const QString &updateThisPlugin;
};

// The bug report's text, held the same way.
struct BugReportTexts {
    const QString &noPluginLoaded;
};
