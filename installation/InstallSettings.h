#pragma once

#include <QString>

// Readers of index.ini in the program folder, section "Application".
// Each call reads the file anew.
QString ReadAppName();   // "AppName", default "Vintra - "
QString ReadLingo();     // "Lingo", default "INTL"
QString ReadDistrib();   // "Distrib", default empty
// "MakerSite": base address of the maker's web site, always ending in "/".
QString ReadMakerSite();
// The maker's site name tested in navigated addresses: the site's domain
// without its top-level suffix, in lower case ("quorware" for
// www.quorware.example); a bare host such as "localhost" stays whole.
QString MakerSiteName();
QString MakerSiteNameOf(const QString &baseAddress);

extern const QString DefaultMakerSite;

// The maker's web site of an installation, as read when the program folder
// is set. Those who hold a reference read it at each use.
struct MakerSite {
    QString address; // ReadMakerSite()
    QString name;    // MakerSiteNameOf(address)
};
