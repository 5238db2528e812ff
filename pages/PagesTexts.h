#pragma once

#include <QString>

// The language file's texts of the quick list window and the bookmark; held
// by reference, so that a language file applied later is used.
struct PagesTexts {
    const QString &quorListPlaceholder; // the list's line until a file is read
    const QString &cannotReachPage;
    const QString &bookmarkSaved;       // followed by the title and the address
    const QString &nothingToBookmark;
    const QString &titleUnreadable;
};
