#pragma once

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

class QWebEngineProfile;

class TQuorBrowser;

// The page of a TQuorBrowser: routes navigations the page starts to the
// browser's before-navigate handling, keeps dialogs quiet where asked, and
// reports the document's "interactive" moment and a script's wake-up call.
// What a page script logs to end a wait for a condition before its next poll.
inline constexpr const char *ScriptWakeMessage = "__vintra_wake__";

class QuorPage : public QWebEnginePage {
    Q_OBJECT
public:
    QuorPage(QWebEngineProfile *profile, TQuorBrowser *browser, QObject *parent);

signals:
    void documentInteractive();
    // A script logged ScriptWakeMessage: something a wait is polling for
    // may have happened.
    void scriptWake();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    bool quiet() const;
    TQuorBrowser *browser_;
};

// Per-page request rules derived from the option set.
class RequestPolicy : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    bool blockImages = false;
    bool blockVideos = false;
    bool blockSounds = false;
    bool blockObjects = false;
    bool blockFrames = false;
    bool noCache = false;
    bool revalidate = false;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
    static bool looksLikeSound(const QUrl &url);
};
