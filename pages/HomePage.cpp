/*
 * Builds the start page from a translation file or the built-in resource, fills in its
 * placeholders, and loads it into a browser with the program folder as the base URL. HomePageProbe
 * then requests the maker's site and the demo site. For each site that answers with a status from
 * 200 to 399, it runs a script that unhides blocks of the page, but only while that page is still
 * the home page. Each start opens a new round, so replies and ready-state waits left from an
 * earlier round are ignored.
 */
#include "HomePage.h"

#include "browser/QuorBrowser.h"
#include "installation/Globals.h"
#include "installation/InstallSettings.h"
#include "texts/uLingo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebEngineScript>

#include <memory>

// Resources of a static library must be registered by hand.
static void initResources() { Q_INIT_RESOURCE(vintra_homepage); }

namespace {

const char *const StyleHeader =
    "<head><style type=\"text/css\">body { padding-left: 13em; "
    "font-family: Georgia, \"Times New Roman\", Times, serif; font-size: 75%; "
    "color: #404040; background-color: #FFFF33; }</style></head>";

const char *const RevealMakerBlocks =
    "document.querySelectorAll('.maker').forEach(function (e) { e.hidden = false; });";

const char *const RevealDemoSite =
    "(function () {"
    "  var served = document.getElementById('demo-served');"
    "  var missing = document.getElementById('demo-not-served');"
    "  if (served) served.hidden = false;"
    "  if (missing) missing.hidden = true;"
    "})();";

// True when the browser's location is the program folder as a file URL, which is the base URL
// ShowHtmlInBrowser loads the page with; an empty folder never matches.
bool ShowsHomePage(TQuorBrowser &WB)
{
    return !ProgramFolder.isEmpty() && QUrl(WB.LocationURL()) == QUrl::fromLocalFile(ProgramFolder);
}
}

QString DemoSiteAddress()
{
    QString address = qEnvironmentVariable("VINTRA_DEMO_SITE");
    if (address.isEmpty())
        address = QStringLiteral("http://127.0.0.1:8765/");
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address;
}

// Empty when the program folder is unknown, which makes ReadHomePageResource fall back to the
// built-in page.
QString HomePageTranslationPath()
{
    if (ProgramFolder.isEmpty())
        return {};
    const QString languageFolder = QFileInfo(LanguageFilePath(ProgramFolder, ReadLingo())).absolutePath();
    return QDir(languageFolder).filePath(QStringLiteral("homepage.html"));
}

QString ReadHomePageResource()
{
    QString text;
    QFile translation(HomePageTranslationPath());
    // An empty path or a file that cannot be opened falls back to the resource; the translation is
    // decoded as UTF-8, the resource as Latin-1.
    if (!translation.fileName().isEmpty() && translation.open(QIODevice::ReadOnly)) {
        text = QString::fromUtf8(translation.readAll());
    } else {
        initResources();
        QFile resource(QStringLiteral(":/vintra/HOMEPAGE"));
        if (!resource.open(QIODevice::ReadOnly))
            throw std::runtime_error("the home page resource is missing");
        text = QString::fromLatin1(resource.readAll());
    }
    text.replace(QStringLiteral("$version"), ProgramVersion);
    text.replace(QStringLiteral("$site"), ReadMakerSite());
    // Only the demo address is HTML-escaped; the version and the maker's site go in as they are.
    text.replace(QStringLiteral("$demo"), DemoSiteAddress().toHtmlEscaped());
    return text;
}

void ShowHtmlInBrowser(TQuorBrowser &browser, const QString &html)
{
    browser.Navigate(BlankPage);
    // A blank page is there at once; the deadline only keeps a lost event
    // from holding up the window.
    WaitForBrowser(browser, READYSTATE_INTERACTIVE, QDeadlineTimer(30000));
    if (!browser.hasDocument())
        return;
    const QString composed = QString::fromLatin1(StyleHeader) + CaptionPrefix + ProgramVersion + html;
    browser.LoadHtml(composed, QUrl::fromLocalFile(ProgramFolder));
}

void LoadHomePage(TQuorBrowser &WB)
{
    if (!ProgramFolder.isEmpty())
        QDir::setCurrent(ProgramFolder);
    ShowHtmlInBrowser(WB, ReadHomePageResource());
}

HomePageProbe::HomePageProbe(TQuorBrowser &WB, QObject *parent) : QObject(parent), WB_(WB) {}

// Bumping round_ and resetting pending_ before asking makes replies from an earlier start be
// ignored; when neither address is usable, finished is emitted at once.
void HomePageProbe::start(const QString &makerSite, const QString &demoSite)
{
    ++round_;
    pending_ = 0;
    ask(makerSite, QString::fromLatin1(RevealMakerBlocks));
    ask(demoSite, QString::fromLatin1(RevealDemoSite));
    if (pending_ == 0)
        emit finished();
}

void HomePageProbe::ask(const QString &address, const QString &revealScript)
{
    const QUrl url(address);
    // Addresses that are invalid, or whose scheme is not http or https, are skipped and never
    // counted in pending_.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    QNetworkRequest request(url);
    request.setTransferTimeout(TimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = network_.get(request);
    ++pending_;
    const int round = round_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, round, revealScript] {
        reply->deleteLater();
        if (round != round_)
            return; // a later Home asked again
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Redirect statuses count as an answer; errors and failed requests, whose missing status
        // reads as 0, only count down.
        if (status >= 200 && status < 400)
            revealWhenShown(revealScript, round);
        else
            answered();
    });
}

void HomePageProbe::revealWhenShown(const QString &script, int round)
{
    // The page on screen may have changed meanwhile: only the home page is
    // touched, once its document is in, and without waiting for the script.
    const auto reveal = [this, script] {
        if (ShowsHomePage(WB_))
            WB_.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
        answered();
    };
    if (WB_.ReadyState() >= READYSTATE_COMPLETE) {
        reveal();
        return;
    }
    // The connection sits in a shared pointer so the handler can disconnect itself; a handler from
    // a stale round disconnects without counting down, since start already reset pending_.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&WB_, &TQuorBrowser::readyStateChanged, this, [this, connection, round, reveal](int state) {
        if (round != round_) {
            disconnect(*connection);
            return;
        }
        if (state < READYSTATE_COMPLETE)
            return;
        disconnect(*connection);
        reveal();
    });
}

void HomePageProbe::answered()
{
    if (--pending_ == 0)
        emit finished();
}
