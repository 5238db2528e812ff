#pragma once

#include <QString>

class TQuorBrowser;

// The start page built into the program.

// The page's text with the version and the maker's site filled in.
QString ReadHomePageResource();

// Shows an HTML text in a browser, after the caption prefix and the version,
// under the program's body style. Local links in it resolve against the
// program folder.
void ShowHtmlInBrowser(TQuorBrowser &browser, const QString &html);

// Shows the home page in the main browser; the program folder becomes the
// working folder.
void LoadHomePage(TQuorBrowser &WB);
