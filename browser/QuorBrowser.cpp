#include "QuorBrowser.h"

#include "EventWait.h"
#include "QuorPage.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>
#include <vector>

#include <csignal>
#include <sys/types.h>

namespace {
// Why a load failed, in words for the user.
QString LoadErrorText(const QWebEngineLoadingInfo &info)
{
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return QStringLiteral("HTTP error %1").arg(info.errorCode());
    const QString text = info.errorString().trimmed();
    return text.isEmpty() ? QStringLiteral("error %1").arg(info.errorCode()) : text;
}

// Reports the moment a document becomes interactive; load signals only tell
// when everything, images included, has arrived.
const char *const InteractiveHook =
    "document.addEventListener('readystatechange', function () {"
    "  if (document.readyState === 'interactive') console.log('__vintra_ready__ interactive');"
    "});";
}

bool IsLocalFileAddress(const QString &address)
{
    const QUrl url = QUrl::fromUserInput(address);
    const QString scheme = url.scheme().toLower();
    if (url.isLocalFile() || scheme == QLatin1String("file"))
        return true;
    // view-source:file:///... shows a local file as well.
    return scheme == QLatin1String("view-source") && IsLocalFileAddress(url.path());
}

// Work asked for by a template's thread, waiting for the browser's thread.
struct TQuorBrowser::TemplateCallQueue {
    struct Call {
        TQuorBrowser::LaterWork work;
        bool finished = false;
        bool done = false;
    };
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<std::shared_ptr<Call>> waiting;
    std::vector<std::shared_ptr<Call>> underway; // begun, their end to come
};

TQuorBrowser::TQuorBrowser(const QString &name, QWidget *parent, QWebEngineProfile *profile)
    : templateCalls_(std::make_shared<TemplateCallQueue>())
{
    clock_.start();
    setObjectName(name);
    view_ = new QWebEngineView(parent);
    view_->setObjectName(name);
    if (!profile)
        profile = QWebEngineProfile::defaultProfile();
    // The engine's memory cache of a profile without storage takes up to 2%
    // of the machine's memory (50 MB here, a bounded size was not honoured)
    // and keeps every page of a capture: the program grew by 2.5 MB per
    // 1,000 small pages. A capture reads each page once; a site's shared
    // scripts and pictures still come from the renderer's own cache.
    if (profile->isOffTheRecord() && profile->httpCacheType() == QWebEngineProfile::MemoryHttpCache)
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
    page_ = new QuorPage(profile, this, view_);
    policy_ = new RequestPolicy(page_);
    page_->setUrlRequestInterceptor(policy_);
    view_->setPage(page_);

    QWebEngineScript hook;
    hook.setName(QStringLiteral("vintra-ready-state"));
    hook.setWorldId(QWebEngineScript::ApplicationWorld);
    hook.setInjectionPoint(QWebEngineScript::DocumentCreation);
    hook.setRunsOnSubFrames(false);
    hook.setSourceCode(QString::fromLatin1(InteractiveHook));
    page_->scripts().insert(hook);

    connect(page_, &QWebEnginePage::loadStarted, this, &TQuorBrowser::onLoadStarted);
    connect(page_, &QWebEnginePage::loadFinished, this, &TQuorBrowser::onLoadFinished);
    connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            lastLoadError_ = LoadErrorText(info);
    });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, &TQuorBrowser::onRenderProcessTerminated);
    // A blank page replacing a load under way is neither offered nor started:
    // only its address and a finish tell that it arrived.
    connect(page_, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (awaitingStart_ && url == awaitedUrl_)
            arrivedUnannounced();
    });
    connect(page_, &QWebEnginePage::loadProgress, this, [this](int progress) {
        if (OnProgressChange)
            OnProgressChange(*this, progress, 100);
    });
    connect(page_, &QuorPage::scriptWake, this, [this] { ++scriptWakes_; });
    connect(page_, &QuorPage::documentInteractive, this, [this] {
        if (!awaitingStart_ && loadsUnderway_ > 0 && readyState_ < READYSTATE_INTERACTIVE)
            setReadyState(READYSTATE_INTERACTIVE);
    });
    applyOptions();
}

TQuorBrowser::~TQuorBrowser()
{
    // The page goes with its view; both before the profile and the application.
    delete view_.data();
}

void TQuorBrowser::SetDownloadOptions(TDownloadControlOptions options)
{
    options_ = options;
    optionValue_ = DownloadOptionValueOf(options);
    applyOptions();
}

void TQuorBrowser::applyOptions()
{
    ++optionApplications_;
    if (!page_)
        return;
    const bool objectsAllowed = !options_.contains(DLCTL_NO_JAVA) && !options_.contains(DLCTL_NO_RUNACTIVEXCTLS)
                                && !options_.contains(DLCTL_NO_DLACTIVEXCTLS);
    QWebEngineSettings *s = page_->settings();
    s->setAttribute(QWebEngineSettings::AutoLoadImages, options_.contains(DLCTL_DLIMAGES));
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, !options_.contains(DLCTL_NO_SCRIPTS));
    s->setAttribute(QWebEngineSettings::PluginsEnabled, objectsAllowed);
    policy_->blockImages = !options_.contains(DLCTL_DLIMAGES);
    policy_->blockVideos = !options_.contains(DLCTL_VIDEOS);
    policy_->blockSounds = !options_.contains(DLCTL_BGSOUNDS);
    policy_->blockObjects = !objectsAllowed;
    policy_->blockFrames = options_.contains(DLCTL_NO_FRAMEDOWNLOAD);
    policy_->noCache = options_.contains(DLCTL_PRAGMA_NO_CACHE);
    policy_->revalidate = options_.contains(DLCTL_RESYNCHRONIZE);
}

void TQuorBrowser::setReadyState(int state)
{
    if (readyState_ == state)
        return;
    readyState_ = state;
    emit readyStateChanged(state);
}

void TQuorBrowser::expectNewDocument()
{
    awaitingStart_ = true;
    setReadyState(READYSTATE_LOADING);
}

void TQuorBrowser::Navigate(const QString &url, const QString &headers)
{
    bool cancel = false;
    if (OnBeforeNavigate2)
        OnBeforeNavigate2(*this, url, cancel);
    if (cancel || !page_)
        return;

    const QUrl target = QUrl::fromUserInput(url);
    if (!target.isValid() || target.isEmpty())
        return;
    if (localFilesRefused_ && IsLocalFileAddress(url)) {
        // As a load that failed: whoever waits for it learns why at once.
        awaitedUrl_ = target;
        awaitingStart_ = false;
        lastLoadOk_ = false;
        lastLoadError_ = QStringLiteral("%1 is a local file: a capture that began on a web site opens none")
                             .arg(target.toString());
        setReadyState(READYSTATE_COMPLETE);
        return;
    }
    const QUrl current = page_->url();
    // The blank page asked for again while it is shown, complete, after our
    // own navigation to it: the engine would only make the same empty
    // document anew. The handler above has run as for any navigation.
    if (headers.isEmpty() && target == current && awaitedUrl_ == target && current.toString() == BlankPage
        && readyState_ >= READYSTATE_COMPLETE && loadsUnderway_ == 0 && !awaitingStart_)
        return;
    const bool sameDocument = target.hasFragment() && !current.isEmpty()
                              && target.adjusted(QUrl::RemoveFragment) == current.adjusted(QUrl::RemoveFragment);
    awaitedUrl_ = target;
    expectNewDocument();
    if (sameDocument) {
        // Only the address changes; no load events will come.
        awaitingStart_ = false;
        page_->load(target);
        setReadyState(READYSTATE_COMPLETE);
        return;
    }
    if (headers.isEmpty()) {
        page_->load(target);
        return;
    }
    QWebEngineHttpRequest request(target);
    for (const QString &line : headers.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            request.setHeader(line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).toUtf8());
    }
    page_->load(request);
}

void TQuorBrowser::LoadHtml(const QString &html, const QUrl &base)
{
    if (!page_)
        return;
    awaitedUrl_ = QUrl(QStringLiteral("data:"));
    expectNewDocument();
    page_->setHtml(html, base);
}

void TQuorBrowser::GoBack()
{
    if (page_)
        page_->triggerAction(QWebEnginePage::Back);
}

void TQuorBrowser::GoForward()
{
    if (page_)
        page_->triggerAction(QWebEnginePage::Forward);
}

void TQuorBrowser::Refresh()
{
    if (!page_)
        return;
    // A wait that follows is for the reloaded document, not the one shown.
    awaitedUrl_ = page_->url();
    expectNewDocument();
    page_->triggerAction(QWebEnginePage::Reload);
}

void TQuorBrowser::Stop()
{
    if (!page_)
        return;
    page_->triggerAction(QWebEnginePage::Stop);
    if (awaitingStart_) {
        // The navigation we waited for will not start now.
        awaitingStart_ = false;
        if (loadsUnderway_ == 0)
            setReadyState(READYSTATE_COMPLETE);
    }
}

QString TQuorBrowser::LocationURL() const
{
    return page_ ? page_->url().toString() : QString();
}

bool TQuorBrowser::hasDocument() const
{
    return page_ && !page_->url().isEmpty();
}

bool TQuorBrowser::pageNavigationRequested(const QUrl &url)
{
    bool cancel = false;
    if (OnBeforeNavigate2)
        OnBeforeNavigate2(*this, url.toString(), cancel);
    return !cancel;
}

void TQuorBrowser::programNavigationAccepted(const QUrl &url)
{
    // Our latest navigation is under way. When it replaces a load underway,
    // the engine reports one finish for both, the new page's. An earlier
    // navigation of ours taken up now must not end a wait for the latest.
    const bool latest = awaitedUrl_.scheme() == QLatin1String("data") ? url.scheme() == QLatin1String("data")
                                                                        : url == awaitedUrl_;
    if (latest)
        arrivedUnannounced();
}

void TQuorBrowser::arrivedUnannounced()
{
    awaitingStart_ = false;
    // On a busy machine the one finish reported for a replaced load and its
    // replacement can come before the replacement's address: no finish
    // follows then, and the page is complete already.
    if (loadsUnderway_ == 0 && page_ && !page_->isLoading())
        setReadyState(READYSTATE_COMPLETE);
}

void TQuorBrowser::onLoadStarted()
{
    renderAlive_ = true;
    pageSilent_ = false;
    lastLoadError_.clear();
    ++loadsUnderway_;
    awaitingStart_ = false;
    setReadyState(READYSTATE_LOADING);
}

void TQuorBrowser::onLoadFinished(bool ok)
{
    lastLoadOk_ = ok;
    if (ok)
        lastLoadError_.clear();
    else if (lastLoadError_.isEmpty())
        lastLoadError_ = QStringLiteral("the page did not load");
    if (awaitingStart_ && page_ && page_->url() == awaitedUrl_)
        awaitingStart_ = false; // arrived without being offered or started
    loadsUnderway_ = qMax(0, loadsUnderway_ - 1);
    if (!awaitingStart_ && loadsUnderway_ == 0)
        setReadyState(READYSTATE_COMPLETE);
    if (OnDownloadComplete)
        OnDownloadComplete(*this);
}

void TQuorBrowser::onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status)
{
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    // Nothing of the page will come any more: the load under way has failed.
    ++renderCrashes_;
    renderAlive_ = false;
    pageSilent_ = false;
    lastLoadOk_ = false;
    lastLoadError_ = QStringLiteral("the page's renderer process stopped");
    awaitingStart_ = false;
    loadsUnderway_ = 0;
    setReadyState(READYSTATE_COMPLETE);
    emit renderProcessDied();
}

void TQuorBrowser::stopOverdueLoad(std::function<void()> then)
{
    Stop();
    if (!page_ || !renderAlive_) {
        then();
        return;
    }
    QPointer<TQuorBrowser> self(this);
    evaluateLater(QStringLiteral("1"), 1000, [self, then = std::move(then)](bool answered, const QVariant &) {
        const qint64 pid = self && self->page_ ? self->page_->renderProcessPid() : 0;
        if (!self || answered || pid <= 0 || !self->renderAlive_) {
            then();
            return;
        }
        // A renderer that does not answer is ended: the next load gets a
        // new one. The run goes on once the engine has noticed, or after a
        // while without it.
        auto once = std::make_shared<std::function<void()>>(then);
        auto goOn = [once] {
            if (auto next = std::exchange(*once, nullptr))
                next();
        };
        // Once the engine's own handling of the death is over: a load asked
        // for inside it is lost.
        QObject::connect(self.data(), &TQuorBrowser::renderProcessDied, self.data(), goOn,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        QTimer::singleShot(5000, self.data(), goOn);
        ::kill(pid_t(pid), SIGKILL);
    });
}

void TQuorBrowser::setTemplateAccessBlocked(bool blocked)
{
    templateAccessBlocked_ = blocked;
    if (!blocked)
        return;
    // Calls not yet begun are refused, and calls under way let go, so their
    // threads go on.
    std::lock_guard lock(templateCalls_->mutex);
    for (const auto &call : templateCalls_->waiting)
        call->finished = true;
    templateCalls_->waiting.clear();
    for (const auto &call : templateCalls_->underway)
        call->finished = true;
    templateCalls_->underway.clear();
    templateCalls_->finished.notify_all();
}

bool TQuorBrowser::callFromTemplateThread(const std::function<void()> &work)
{
    return callFromTemplateThreadLater([&work](const std::function<void()> &finish) {
        work();
        finish();
    });
}

bool TQuorBrowser::callFromTemplateThreadLater(LaterWork work)
{
    auto queue = templateCalls_;
    auto call = std::make_shared<TemplateCallQueue::Call>();
    call->work = std::move(work);
    {
        std::lock_guard lock(queue->mutex);
        if (templateAccessBlocked_)
            return false;
        queue->waiting.push_back(call);
    }
    // Served by the window's event loop as soon as it can; the work itself
    // never waits there, so the engine's answers keep coming.
    QMetaObject::invokeMethod(this, &TQuorBrowser::runTemplateCalls, Qt::QueuedConnection);
    std::unique_lock lock(queue->mutex);
    queue->finished.wait(lock, [&] { return call->finished; });
    return call->done;
}

void TQuorBrowser::runTemplateCalls()
{
    for (;;) {
        std::shared_ptr<TemplateCallQueue::Call> call;
        {
            std::lock_guard lock(templateCalls_->mutex);
            if (templateCalls_->waiting.empty())
                return;
            call = templateCalls_->waiting.front();
            templateCalls_->waiting.pop_front();
            templateCalls_->underway.push_back(call);
        }
        std::weak_ptr<TemplateCallQueue> queue = templateCalls_;
        call->work([queue, call] {
            const auto calls = queue.lock();
            if (!calls)
                return;
            std::lock_guard lock(calls->mutex);
            std::erase(calls->underway, call);
            if (call->finished)
                return; // let go meanwhile
            call->finished = true;
            call->done = true;
            calls->finished.notify_all();
        });
    }
}

void TQuorBrowser::noteTemplateCall(bool inside)
{
    templateCallsInside_ += inside ? 1 : -1;
    templateLastCallMs_ = clock_.elapsed();
}

qint64 TQuorBrowser::msSinceTemplateCall() const { return clock_.elapsed() - templateLastCallMs_; }

QVariant TQuorBrowser::evaluate(const QString &script, bool *ok, int timeoutMs,
                                const std::function<bool()> &abandon)
{
    struct Outcome {
        bool done = false;
        QVariant value;
    };
    auto outcome = std::make_shared<Outcome>();
    if (ok)
        *ok = false;
    if (!page_ || !renderAlive_ || pageSilent_)
        return {};
    const bool wholeDeadline = timeoutMs < 0 || timeoutMs >= scriptDeadlineMs_;
    if (timeoutMs < 0)
        timeoutMs = scriptDeadlineMs_;
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld, [outcome](const QVariant &value) {
        outcome->done = true;
        outcome->value = value;
    });
    // A dead renderer never answers.
    const int crashes = renderCrashes_;
    const bool ended = WaitUntil([&] { return outcome->done || renderCrashes_ != crashes || (abandon && abandon()); },
                                 QDeadlineTimer(timeoutMs));
    // A short budget running out says nothing of the page; the whole
    // deadline does.
    if (!ended && wholeDeadline && renderCrashes_ == crashes) {
        ++scriptTimeouts_;
        pageSilent_ = true;
    }
    if (ok)
        *ok = outcome->done && outcome->value.isValid();
    return outcome->value;
}

void TQuorBrowser::evaluateLater(const QString &script, int timeoutMs,
                                 std::function<void(bool ok, const QVariant &value)> done)
{
    if (!page_ || !renderAlive_ || pageSilent_) {
        done(false, QVariant());
        return;
    }
    const bool wholeDeadline = timeoutMs < 0 || timeoutMs >= scriptDeadlineMs_;
    if (timeoutMs < 0)
        timeoutMs = scriptDeadlineMs_;
    struct Pending {
        std::function<void(bool, const QVariant &)> done;
        QMetaObject::Connection died;
        QTimer deadline;
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    QPointer<TQuorBrowser> self(this);
    // Whichever comes first ends the evaluation: the answer, the renderer's
    // death (a dead renderer never answers) or the deadline.
    auto finish = [pending](bool ok, const QVariant &value) {
        QObject::disconnect(pending->died);
        pending->deadline.stop();
        if (auto done = std::exchange(pending->done, nullptr))
            done(ok, value);
    };
    pending->died = connect(this, &TQuorBrowser::renderProcessDied, this, [finish] { finish(false, QVariant()); });
    pending->deadline.setSingleShot(true);
    connect(&pending->deadline, &QTimer::timeout, this, [self, finish, wholeDeadline] {
        // A short budget running out says nothing of the page; the whole
        // deadline does.
        if (self && wholeDeadline) {
            ++self->scriptTimeouts_;
            self->pageSilent_ = true;
        }
        finish(false, QVariant());
    });
    pending->deadline.start(timeoutMs);
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [finish](const QVariant &value) { finish(value.isValid(), value); });
}

bool WaitForBrowser(TQuorBrowser &browser, int level, QDeadlineTimer deadline)
{
    QPointer<TQuorBrowser> guard(&browser);
    return WaitUntil([&] { return !guard || guard->ReadyState() >= level; }, deadline) && guard;
}
