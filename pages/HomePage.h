#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

class TQuorBrowser;

// The start page built into the program.

// The page's text with the version, the maker's site and the demo site
// filled in: the one built into the program, or the installation's
// translation of it ("homepage.html" in UTF-8 beside the language file)
// when there is one.
QString ReadHomePageResource();
QString HomePageTranslationPath();

// Shows an HTML text in a browser, after the caption prefix and the version,
// under the program's body style. Local links in it resolve against the
// program folder.
void ShowHtmlInBrowser(TQuorBrowser &browser, const QString &html);

// Shows the home page in the main browser; the program folder becomes the
// working folder.
void LoadHomePage(TQuorBrowser &WB);

// Where the bundled demo site is served: VINTRA_DEMO_SITE when set, else
// the address examples/serve-demo-site.sh serves on; ends in "/".
QString DemoSiteAddress();

// The home page works offline: the blocks that need the maker's site (its
// links, the translation form, its pictures and list) and the link to the
// served demo site are shown only once a request to that site has been
// answered. Nothing waits for the answers; a page that is no longer the
// home page is left alone.
class HomePageProbe : public QObject {
    Q_OBJECT
public:
    explicit HomePageProbe(TQuorBrowser &WB, QObject *parent = nullptr);

    // Asks both sites again, for the home page just shown.
    void start(const QString &makerSite, const QString &demoSite);
    static constexpr int TimeoutMs = 4000;

signals:
    // Both answers (or their failures) are in, for the latest start.
    void finished();

private:
    void ask(const QString &address, const QString &revealScript);
    void revealWhenShown(const QString &script, int round);
    void answered();

    TQuorBrowser &WB_;
    QNetworkAccessManager network_;
    int round_ = 0;
    int pending_ = 0;
};
