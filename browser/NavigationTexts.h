#pragma once

#include <QString>

// The language file's texts of the browsers' events in the window; held by
// reference, so that a language file applied later is used.
struct NavigationTexts {
    const QString &loadingPage;  // the caption: followed by the address
    const QString &browserReady; // the first status panel once a page is in
};
