#pragma once

#include "NavigationTexts.h"
#include "NavigationView.h"

#include <QString>

#include <functional>

class TQuorBrowser;

// What the browsers' events do to the main window: the before-navigate
// handling of the main and assistant browsers, the ready text and the
// progress bar of the first status panel.
class MainNavigation {
public:
    struct Hooks {
        // Opens a template file (deferred: never runs inside the engine's callback).
        std::function<void(const QString &path)> loadTemplate;
        // The assistant browser's progress display.
        std::function<void(TQuorBrowser &assistant)> assistantProgress;
    };

    // makerSiteName is read at each navigation: the installation's settings
    // may be read after the handlers are attached.
    MainNavigation(NavigationView &view, TQuorBrowser &WB, TQuorBrowser &WBassist, const QString &makerSiteName,
                   Hooks hooks, NavigationTexts texts);

    void wb5BeforeNavigate2(TQuorBrowser &sender, const QString &url, bool &cancel);
    void wb5DownloadComplete(TQuorBrowser &sender);
    void wb5ProgressChange(TQuorBrowser &sender, int progress, int progressMax);

    // Attaches the three handlers to a browser.
    void attach(TQuorBrowser &browser);

    // The path of a template file when url is a link to one, else empty.
    static QString templateLinkPath(const QString &url);
    // True when the browser shows a page of this computer (a file, a blank
    // page or a page the program wrote), where template links are honoured.
    static bool showsLocalPage(const TQuorBrowser &browser);

private:
    NavigationView &view_;
    TQuorBrowser &WB_;
    TQuorBrowser &WBassist_;
    const QString &makerSiteName_;
    Hooks hooks_;
    NavigationTexts texts_;
};
