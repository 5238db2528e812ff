/*
 * Turns the main and assistant browsers' events into window updates: attach binds three handlers
 * to a browser, and each forwards to a method here. Before a navigation, a link to a template file
 * is always cancelled and is loaded later only when it came from the main browser showing a local
 * page. Other web addresses set the caption for the main browser or report assistant progress.
 * Finished downloads and load progress go to the view's first status panel.
 */
#include "MainNavigation.h"

#include "QuorBrowser.h"
#include "installation/Globals.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

MainNavigation::MainNavigation(NavigationView &view, TQuorBrowser &WB, TQuorBrowser &WBassist,
                               const QString &makerSiteName, Hooks hooks, NavigationTexts texts)
    : view_(view), WB_(WB), WBassist_(WBassist), makerSiteName_(makerSiteName), hooks_(std::move(hooks)),
      texts_(texts)
{
}

void MainNavigation::attach(TQuorBrowser &browser)
{
    browser.OnBeforeNavigate2 = [this](TQuorBrowser &sender, const QString &url, bool &cancel) {
        wb5BeforeNavigate2(sender, url, cancel);
    };
    browser.OnDownloadComplete = [this](TQuorBrowser &sender) { wb5DownloadComplete(sender); };
    browser.OnProgressChange = [this](TQuorBrowser &sender, int progress, int progressMax) {
        wb5ProgressChange(sender, progress, progressMax);
    };
}

// A url starting with "/" is taken as a path as it stands; anything else counts only as a file
// URL. The suffix is the text after the last dot, so "/t/a.qtpx" gives "qtpx" and is returned,
// while "/t/a.html" gives empty.
QString MainNavigation::templateLinkPath(const QString &url)
{
    QString path;
    if (url.startsWith(QLatin1Char('/')))
        path = url;
    else {
        const QUrl u(url);
        if (!u.isLocalFile())
            return {};
        path = u.toLocalFile();
    }
    const QString suffix = QFileInfo(path).fileName().section(QLatin1Char('.'), -1);
    return suffix.startsWith(QLatin1String("qtp"), Qt::CaseInsensitive) ? path : QString();
}

bool MainNavigation::showsLocalPage(const TQuorBrowser &browser)
{
    // An empty address (nothing loaded yet) counts as local, like file, about and data pages.
    const QUrl current(browser.LocationURL());
    return current.isEmpty() || current.isLocalFile() || current.scheme() == QLatin1String("about")
           || current.scheme() == QLatin1String("data");
}

void MainNavigation::wb5BeforeNavigate2(TQuorBrowser &sender, const QString &url, bool &cancel)
{
    // A link to a template file opens that template, but only when it comes
    // from a page of this computer: a web page must not make us load code.
    const QString templatePath = templateLinkPath(url);
    if (!templatePath.isEmpty()) {
        // Cancelled even when the template is not loaded, so a template link never navigates.
        cancel = true;
        if (&sender == &WB_ && showsLocalPage(sender) && hooks_.loadTemplate) {
            // The hook is copied into the timer's lambda, so it runs after the engine's callback
            // has returned.
            auto load = hooks_.loadTemplate;
            QTimer::singleShot(0, [load, templatePath] { load(templatePath); });
        }
        return;
    }
    // Addresses without "http", or on the maker's site (read through the reference at each call),
    // change nothing in the window.
    if (!url.contains(QLatin1String("http")) || url.contains(makerSiteName_))
        return;
    if (&sender == &WBassist_) {
        if (hooks_.assistantProgress)
            hooks_.assistantProgress(sender);
        return;
    }
    view_.setCaption(CaptionPrefix + texts_.loadingPage + url);
}

void MainNavigation::wb5DownloadComplete(TQuorBrowser &)
{
    view_.showStatusText(texts_.browserReady);
}

void MainNavigation::wb5ProgressChange(TQuorBrowser &, int progress, int progressMax)
{
    view_.showStatusProgress(progress, progressMax);
}
