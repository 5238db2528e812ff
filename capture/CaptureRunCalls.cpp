/*
 * Links the run's steps to the template's hooks and to page loads in WB, and never blocks: each
 * call ends by handing a continuation that gets true to go on or false when the run must end.
 * readPage and askNextPage wrap a hook call in a closure and pass it to callOnLivePage. That runs
 * it through callTemplate, then checks whether WB's renderer crashed or its scripts stopped
 * answering meanwhile, and if so reloads the page through awaitPage and calls the hook again.
 * callTemplate runs the closure on the template thread under the page deadline and turns a thrown
 * exception, a reported failure, silence or abandonment into the run's ending.
 */
#include "CaptureRun.h"

#include "CaptureOptions.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "plugins/PluginText.h"
#include "plugins/TemplateActivation.h"
#include "texts/CaughtFailure.h"

#include <QPointer>

#include <memory>

// The run's calls into the template and its waits for the page in WB.

namespace {
// A document handed to the template for one call.
class LentDocument {
public:
    // The document is released when the LentDocument leaves scope, so it lasts for one hook call
    // only, also when the hook throws.
    explicit LentDocument(TQuorBrowser *browser) : document_(new HostDocument(browser)) {}
    ~LentDocument() { document_->Release(); }
    IHostDocument *get() const { return document_; }

private:
    IHostDocument *document_;
};

// How often a page whose renderer died is loaded again before the run ends.
constexpr int RendererRestartsPerPage = 3;
}

// The deadline is given in milliseconds: pageDeadlineSeconds 30 gives 30000.
void CaptureRun::callTemplate(const char *hook, std::function<void()> call, Then then)
{
    TPlugin *plugin = templates_.active();
    // Read on the calling side before the hook runs, for the messages below; empty when no
    // template is active.
    const QString name = plugin ? PluginText(plugin->Instance()->GetTemplateName()) : QString();
    const QString hookName = QString::fromLatin1(hook);
    templates_.thread().start(
        std::move(call), options_.pageDeadlineSeconds * 1000, {&browsers_.WB, &browsers_.wb2, &browsers_.WBassist},
        [this, name, hookName, then = std::move(then)](TemplateThread::Outcome outcome, std::exception_ptr thrown) {
            QString failure;
            if (thrown) {
                try {
                    std::rethrow_exception(thrown);
                } catch (const std::exception &e) {
                    failure = hookName + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
                } catch (...) {
                    failure = hookName;
                }
            } else if (outcome == TemplateThread::Outcome::Returned) {
                // A hook that returned normally may still have reported a failure; if reading it
                // throws, the hook's name and the caught text stand in its place.
                try {
                    if (TPlugin *active = templates_.active())
                        failure = PluginFailure(*active);
                } catch (...) {
                    failure = hookName + QStringLiteral(": ") + CaughtFailureText();
                }
            }
            // Abandonment is checked before any failure, so a call that was abandoned ends the run
            // as stopped even if it threw.
            if (outcome == TemplateThread::Outcome::Abandoned) {
                stopped();
                then(false);
                return;
            }
            if (outcome == TemplateThread::Outcome::Silent) {
                // A silent template is blocked before the run is cut short.
                blockTemplate(true);
                cutShort(texts_.templateSilent.arg(name, hookName));
                then(false);
                return;
            }
            if (!failure.isEmpty()) {
                cutShort(texts_.templateFailed.arg(name, failure));
                then(false);
                return;
            }
            then(true);
        });
}

void CaptureRun::callOnLivePage(const char *hook, std::function<void()> call, Then then)
{
    callOnLivePageAgain(hook, std::move(call), std::move(then), 0, 0);
}

// restarts counts renderer crashes and unanswered counts pages that gave no answer; both are
// carried from try to try for the same page.
void CaptureRun::callOnLivePageAgain(const char *hook, std::function<void()> call, Then then, int restarts,
                                     int unanswered)
{
    TQuorBrowser &WB = browsers_.WB;
    // The counts are taken before the call, so a crash or script timeout during the hook shows as
    // a change afterwards, even if the renderer has already recovered.
    const int crashes = WB.renderCrashes();
    const int timeouts = WB.scriptTimeouts();
    // Captured by value and mutable, so the increments below change this closure's own copies,
    // which loadAgain then carries on.
    auto check = [=, this, &WB](bool goOn) mutable {
        if (!goOn)
            return then(false);
        const bool silent = !WB.pageAnswers() || WB.scriptTimeouts() != timeouts;
        const bool crashed = !WB.renderProcessAlive() || WB.renderCrashes() != crashes;
        if (!silent && !crashed)
            return then(true);
        // What the template gave is not the page's: a page that does not
        // answer (its own script holds it) or died under the template.
        if (silent)
            ++unanswered;
        else
            ++restarts;
        // With pageRetries 2, the third unanswered try ends the run; crashes end it at the fourth,
        // past RendererRestartsPerPage. PageCounter - 1 is the page being read, since PageCounter
        // is already one ahead.
        if (silent && unanswered > options_.pageRetries) {
            cutShort(texts_.pageNotRead.arg(PageCounter - 1).arg(WB.LocationURL()).arg(options_.pageDeadlineSeconds));
            return then(false);
        }
        if (!silent && restarts > RendererRestartsPerPage) {
            cutShort(texts_.pageNotLoaded.arg(PageCounter - 1).arg(WB.LocationURL(), WB.lastLoadError()));
            return then(false);
        }
        // Made after the counts changed: it carries them to the next try.
        auto loadAgain = [=, this, &WB]() mutable {
            WB.Refresh();
            awaitPage(WB.LocationURL(), [=, this](bool loaded) mutable {
                if (!loaded)
                    return then(false);
                callOnLivePageAgain(hook, call, then, restarts, unanswered);
            });
        };
        // A page that does not answer still has its load under way, so that load is stopped first,
        // with the reload as its continuation; a crashed page is reloaded at once.
        if (silent)
            WB.stopOverdueLoad(loadAgain);
        else
            loadAgain();
    };
    // On a page that is already dead or not answering, the hook is not called; check(true) goes
    // straight to counting the try and reloading.
    if (WB.renderProcessAlive() && WB.pageAnswers())
        callTemplate(hook, call, check);
    else
        check(true);
}

void CaptureRun::readPage(Then then)
{
    struct Read {
        QString text;
        int notLoaded = 0;
    };
    // Shared, because the worker closure fills it and the continuation reads it after this method
    // has returned.
    auto read = std::make_shared<Read>();
    QPointer<TQuorBrowser> browser(&browsers_.WB);
    TPlugin *plugin = templates_.active();
    callOnLivePage(
        "ExtractData",
        [read, browser, plugin] {
            LentDocument document(browser.data());
            read->text = PluginText(plugin->Instance()->ExtractData(document.get()), *plugin);
            if (IPluginDetails *details = plugin->Details())
                read->notLoaded = details->DetailPagesNotLoaded();
        },
        [this, read, then = std::move(then)](bool goOn) {
            // buffer_ and the detail page count change only when the read went through; a failed
            // read leaves the previous page's text in buffer_.
            if (goOn) {
                buffer_ = read->text;
                outcome_.detailPagesNotLoaded += read->notLoaded;
                emit detailPagesRead(page_, read->notLoaded);
            }
            then(goOn);
        });
}

// When asked is false, exists and address keep their defaults unless the hook had set them before
// the run ended.
void CaptureRun::askNextPage(std::function<void(bool asked, bool hasNext, const QString &address)> then)
{
    struct Next {
        bool exists = false;
        QString address;
    };
    auto next = std::make_shared<Next>();
    QPointer<TQuorBrowser> browser(&browsers_.WB);
    TPlugin *plugin = templates_.active();
    callOnLivePage(
        "GetNextPage",
        [next, browser, plugin] {
            LentDocument document(browser.data());
            const char16_t *address = nullptr;
            next->exists = plugin->Instance()->GetNextPage(document.get(), &address);
            next->address = PluginText(address);
        },
        [next, then = std::move(then)](bool asked) { then(asked, next->exists, next->address); });
}

void CaptureRun::awaitPage(const QString &address, Then then, int failures, int restarts)
{
    TQuorBrowser &WB = browsers_.WB;
    // The crash count is taken before waiting, so a renderer that died and came back during the
    // load still counts as a crash.
    const int crashes = WB.renderCrashes();
    wait_.until([this, &WB] { return WB.ReadyState() >= READYSTATE_COMPLETE || stopAsked(); },
                options_.pageDeadlineSeconds * 1000,
                [=, this, &WB](bool met) mutable {
                    // met alone is not enough: the wait also ends as met when a stop is asked.
                    const bool complete = met && WB.ReadyState() >= READYSTATE_COMPLETE;
                    if (stopAsked()) {
                        stopped();
                        return then(false);
                    }
                    const bool crashed = WB.renderCrashes() != crashes;
                    if (complete && !crashed && WB.lastLoadSucceeded())
                        return then(true);
                    // A load that finished but failed gives WB's own error; an unfinished one
                    // gives the deadline text.
                    const QString reason = complete ? WB.lastLoadError()
                                                    : texts_.pageDidNotFinish.arg(options_.pageDeadlineSeconds);
                    // Crashes and load failures are counted apart: with pageRetries 2, failures 1
                    // and 2 are tried again and the third gives up.
                    const bool giveUp = crashed ? ++restarts > RendererRestartsPerPage
                                                : ++failures > options_.pageRetries;
                    // A longer pause before each new try; a stop ends it.
                    auto pauseThenTry = [=, this, &WB]() mutable {
                        if (giveUp) {
                            cutShort(texts_.pageNotLoaded.arg(PageCounter).arg(
                                address.isEmpty() ? WB.LocationURL() : address, reason));
                            return then(false);
                        }
                        // The pause grows with the tries: the first retry waits 2000 ms, the
                        // second 4000 ms; a stop cuts it short.
                        wait_.pause(2000 * (failures + restarts), [this] { return stopAsked(); },
                                [=, this, &WB]() mutable {
                                    if (stopAsked()) {
                                        stopped();
                                        return then(false);
                                    }
                                    // An empty address means the page WB shows is loaded again;
                                    // otherwise the address is opened again.
                                    if (address.isEmpty())
                                        WB.Refresh();
                                    else
                                        WB.Navigate(address);
                                    awaitPage(address, then, failures, restarts);
                                });
                    };
                    // A load still under way is stopped before the pause, with the retry as its
                    // continuation.
                    if (!complete)
                        WB.stopOverdueLoad(pauseThenTry);
                    else
                        pauseThenTry();
                });
}

