/*
 * QuorPage overrides the engine page's hooks so that navigations, dialogs and console output go
 * through the owning TQuorBrowser. Main-frame navigations that are not redirects are passed to the
 * browser: typed ones are only reported, and the browser's answer decides the others. Dialogs are
 * shown only when the browser is not silent and its view is visible; otherwise each gets a fixed
 * answer. Two exact console messages act as signals from page scripts. RequestPolicy blocks
 * requests by resource type according to its flags and adds cache headers to every request.
 */
#include "QuorPage.h"

#include "QuorBrowser.h"

#include <QWebEngineView>

QuorPage::QuorPage(QWebEngineProfile *profile, TQuorBrowser *browser, QObject *parent)
    : QWebEnginePage(profile, parent), browser_(browser)
{
}

bool QuorPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Subframe loads and redirects pass without asking the browser, so the before-navigate
    // handling sees only main-frame navigations.
    if (!isMainFrame || type == NavigationTypeRedirect)
        return true;
    // Only the program types addresses in; its handler has run already.
    if (type == NavigationTypeTyped) {
        browser_->programNavigationAccepted(url);
        return true;
    }
    // Runs inside the engine's callback: the handler must not wait here.
    return browser_->pageNavigationRequested(url);
}

bool QuorPage::quiet() const
{
    // A dialog on a view nobody sees would stall every page until closed.
    const auto *view = qobject_cast<const QWebEngineView *>(parent());
    // The page is quiet when the option set holds DLCTL_SILENT, when the parent is not a
    // QWebEngineView (the cast yields null), or when that view is hidden.
    return browser_->silent() || !view || !view->isVisible();
}

void QuorPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    if (!quiet())
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool QuorPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    if (!quiet())
        return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
    // The engine asks this before leaving a page with a beforeunload handler.
    return msg.startsWith(QLatin1String("Are you sure you want to leave"));
}

bool QuorPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                                QString *result)
{
    if (!quiet())
        return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
    // False reports the prompt as cancelled, and result is left untouched.
    return false;
}

void QuorPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                        const QString &)
{
    // Only an exact match counts, and every other console message is dropped.
    if (message == QLatin1String("__vintra_ready__ interactive"))
        emit documentInteractive();
    else if (message == QLatin1String(ScriptWakeMessage))
        emit scriptWake();
}

bool RequestPolicy::looksLikeSound(const QUrl &url)
{
    static const QStringList soundSuffixes = {QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".ogg"),
                                              QStringLiteral(".oga"), QStringLiteral(".m4a"), QStringLiteral(".aac"),
                                              QStringLiteral(".flac"), QStringLiteral(".opus"), QStringLiteral(".mid"),
                                              QStringLiteral(".midi"), QStringLiteral(".weba")};
    // The path leaves out the query and is lower-cased, so "/a/Song.MP3?x=1" becomes "/a/song.mp3"
    // and matches ".mp3".
    const QString path = url.path().toLower();
    for (const QString &suffix : soundSuffixes)
        if (path.endsWith(suffix))
            return true;
    return false;
}

void RequestPolicy::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
        if (blockImages)
            info.block(true);
        break;
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        // Audio and video come as one type; tell them apart by the file name.
        if (looksLikeSound(info.requestUrl()) ? blockSounds : blockVideos)
            info.block(true);
        break;
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
    case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
        if (blockObjects)
            info.block(true);
        break;
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
        if (blockFrames)
            info.block(true);
        break;
    default:
        break;
    }
    // The headers are set on every request, blocked or not, and noCache takes precedence over
    // revalidate.
    if (noCache) {
        info.setHttpHeader("Pragma", "no-cache");
        info.setHttpHeader("Cache-Control", "no-cache");
    } else if (revalidate) {
        info.setHttpHeader("Cache-Control", "max-age=0");
    }
}
