#pragma once

#include "DownloadOptions.h"
#include "QuorPage.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QWebEngineProfile;
class QWidget;

// Ready states of a browser, as a waiter sees them.
enum ReadyState {
    READYSTATE_UNINITIALIZED = 0,
    READYSTATE_LOADING = 1,
    READYSTATE_LOADED = 2,
    READYSTATE_INTERACTIVE = 3,
    READYSTATE_COMPLETE = 4,
};

// The empty page a browser is sent to between uses.
inline const QString BlankPage = QStringLiteral("about:blank");

// True for an address that reads a file of this machine.
bool IsLocalFileAddress(const QString &address);

// One embedded browser: a web view with its own set of download-control
// options, a ready state tied to the navigation it belongs to, and the
// program's three handlers (before-navigate, download complete, progress).
class TQuorBrowser : public QObject {
    Q_OBJECT
public:
    using BeforeNavigateHandler = std::function<void(TQuorBrowser &sender, const QString &url, bool &cancel)>;
    using DownloadCompleteHandler = std::function<void(TQuorBrowser &sender)>;
    using ProgressChangeHandler = std::function<void(TQuorBrowser &sender, int progress, int progressMax)>;

    // name becomes the object name; the view is a child of parent (may be
    // null); profile null means the default profile.
    TQuorBrowser(const QString &name, QWidget *parent = nullptr, QWebEngineProfile *profile = nullptr);
    ~TQuorBrowser() override;

    QWebEngineView *view() const { return view_; }
    QuorPage *page() const { return page_; }

    // Replaces the option set; the next pages load under it.
    void SetDownloadOptions(TDownloadControlOptions options);
    TDownloadControlOptions DownloadOptions() const { return options_; }
    std::int32_t DownloadOptionValue() const { return optionValue_; }
    // How many times the option set was applied (each call applies it).
    int optionApplications() const { return optionApplications_; }

    // Starts a navigation. The before-navigate handler runs inside this call,
    // before anything loads; a cancel stops it there. headers: lines
    // "Name:value" separated by CR LF, sent with this request only.
    void Navigate(const QString &url, const QString &headers = QString());
    void GoBack();
    void GoForward();
    void Refresh();
    void Stop();
    // Replaces the document with the given markup; relative links resolve
    // against base.
    void LoadHtml(const QString &html, const QUrl &base);

    int ReadyState() const { return readyState_; }
    // Whether the last page loaded without error (an unreachable site or an
    // HTTP error status count as errors), and if not, why.
    bool lastLoadSucceeded() const { return lastLoadOk_; }
    QString lastLoadError() const { return lastLoadError_; }
    // How many times the page's renderer process has died. When it dies, a
    // load under way ends as failed and scripts waiting on it give up.
    int renderCrashes() const { return renderCrashes_; }
    // False from a crash of the renderer until the next load starts: scripts
    // get no answer then.
    bool renderProcessAlive() const { return renderAlive_; }
    // Stops a load that took too long. A page whose own script never yields
    // holds its renderer, and every later page of that site would wait on
    // it: a renderer that does not answer a trivial script within a second
    // is ended, and the next load starts a new one; then() once that is done.
    void stopOverdueLoad(std::function<void()> then);
    QString LocationURL() const;
    // The address of the latest navigation, also before any of it is shown.
    QString requestedAddress() const { return awaitedUrl_.toString(); }
    bool hasDocument() const;

    static constexpr int DefaultScriptDeadlineMs = 30000;
    // How long a script of the host or a template may take before the page
    // counts as not answering.
    void setScriptDeadline(int ms) { scriptDeadlineMs_ = ms; }
    int scriptDeadline() const { return scriptDeadlineMs_; }
    // How many scripts got no answer within the whole script deadline. The
    // page is then taken as not answering (its own script holds it): until
    // the next load, scripts give up at once instead of waiting again.
    int scriptTimeouts() const { return scriptTimeouts_; }
    bool pageAnswers() const { return !pageSilent_; }

    // While on, a navigation to a local file is refused as a failed load:
    // a capture that began on a web site must not read the user's files.
    void setLocalFilesRefused(bool refused) { localFilesRefused_ = refused; }
    bool localFilesRefused() const { return localFilesRefused_; }

    // Runs a script in the page and returns its result, handling events
    // meanwhile. Scripts run in an isolated world: they see the document but
    // not the page's own variables, and work with page scripts switched off.
    // The script gives up at the deadline, when its renderer dies, or when
    // abandon() turns true. timeoutMs < 0: the script deadline.
    QVariant evaluate(const QString &script, bool *ok = nullptr, int timeoutMs = -1,
                      const std::function<bool()> &abandon = {});
    // The same without waiting: done(ok, value) is called later, once, on
    // this browser's thread.
    void evaluateLater(const QString &script, int timeoutMs, std::function<void(bool ok, const QVariant &value)> done);

    // What templates do through the host objects lent to them. While access
    // is blocked (a run being stopped) every such call returns at once and
    // their waits end. The time of their last call tells a busy template
    // from one that no longer answers.
    void setTemplateAccessBlocked(bool blocked);
    bool templateAccessBlocked() const { return templateAccessBlocked_; }
    void noteTemplateCall(bool inside);
    bool templateInsideCall() const { return templateCallsInside_ > 0; }
    qint64 msSinceTemplateCall() const;
    // From a template's own thread: has work done on this browser's thread
    // and waits for it; false when access is blocked before it was done.
    // The work runs from the delivery of an event (runTemplateCalls): it must
    // not wait there for the engine, whose answers could not arrive inside
    // it; work that needs the engine's answer ends later.
    bool callFromTemplateThread(const std::function<void()> &work);
    // The same for work that ends later: it is started on this browser's
    // thread with a finish() to call once done (at once, or from a callback).
    using LaterWork = std::function<void(const std::function<void()> &finish)>;
    bool callFromTemplateThreadLater(LaterWork work);
    void runTemplateCalls();
    // How many wake-up calls the page's scripts have logged (QuorPage's
    // ScriptWakeMessage): a wait that polls ends its pause when it changes.
    int scriptWakes() const { return scriptWakes_; }

    BeforeNavigateHandler OnBeforeNavigate2;
    DownloadCompleteHandler OnDownloadComplete;
    ProgressChangeHandler OnProgressChange;

    // Called by the page for navigations it starts itself (links, scripts,
    // history); false cancels.
    bool pageNavigationRequested(const QUrl &url);
    bool silent() const { return options_.contains(DLCTL_SILENT); }
    // The engine takes up a navigation typed in by the program (this wrapper
    // started it and has run its handler already).
    void programNavigationAccepted(const QUrl &url);

signals:
    void readyStateChanged(int state);
    void renderProcessDied();

private:
    void setReadyState(int state);
    // Our latest navigation is known to have arrived though no start was
    // reported for it.
    void arrivedUnannounced();
    void expectNewDocument();
    void applyOptions();
    void onLoadStarted();
    void onLoadFinished(bool ok);
    void onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);

    QPointer<QWebEngineView> view_;
    QPointer<QuorPage> page_;
    RequestPolicy *policy_ = nullptr;
    TDownloadControlOptions options_;
    std::int32_t optionValue_ = 0;
    int optionApplications_ = 0;
    int readyState_ = READYSTATE_UNINITIALIZED;
    // A navigation of ours has been asked for and has not started yet:
    // load events of the page it replaces must not end a wait for it.
    bool awaitingStart_ = false;
    int loadsUnderway_ = 0;
    bool lastLoadOk_ = false;
    QString lastLoadError_;
    int renderCrashes_ = 0;
    int scriptWakes_ = 0;
    int scriptDeadlineMs_ = DefaultScriptDeadlineMs;
    int scriptTimeouts_ = 0;
    bool pageSilent_ = false;
    bool localFilesRefused_ = false;
    bool renderAlive_ = true;
    std::atomic<bool> templateAccessBlocked_{false};
    std::atomic<int> templateCallsInside_{0};
    std::atomic<qint64> templateLastCallMs_{0};
    QElapsedTimer clock_;
    struct TemplateCallQueue;
    std::shared_ptr<TemplateCallQueue> templateCalls_;
    QUrl awaitedUrl_; // the address of our latest navigation; data: for markup
};

// Waits, handling events, until the browser's ready state has reached level
// or the deadline has passed; true when the level was reached.
bool WaitForBrowser(TQuorBrowser &browser, int level = READYSTATE_COMPLETE,
                    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
