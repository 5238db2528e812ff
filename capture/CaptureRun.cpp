#include "CaptureRun.h"

#include "PageThumbnail.h"
#include "RunWaits.h"
#include "browser/EventWait.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "grid/GridModel.h"
#include "plugins/ActivePlugin.h"
#include "plugins/TemplateActivation.h"
#include "state/CaptureOptions.h"
#include "state/CaughtFailure.h"
#include "state/FormState.h"
#include "state/Globals.h"
#include "state/MessageTexts.h"
#include "state/Notices.h"

#include <QPointer>

#include <memory>

namespace {
const QChar FieldSeparator(0x00A4);

// A document handed to the template for one call.
class LentDocument {
public:
    explicit LentDocument(TQuorBrowser *browser) : document_(new HostDocument(browser)) {}
    ~LentDocument() { document_->Release(); }
    IHostDocument *get() const { return document_; }

private:
    IHostDocument *document_;
};

// The exception being handled as a sentence of the run's ending. Only
// inside a catch block.
QString CaughtRunFailure()
{
    QString text = sApplicationProblem + QStringLiteral(": ") + CaughtFailureText();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

// How often a page whose renderer died is loaded again before the run ends.
constexpr int RendererRestartsPerPage = 3;
}

CaptureRun::CaptureRun(FormState &state, Notices &notices, const CaptureOptions &options, BrowserSet browsers,
                       GridModel &lv, TemplateActivation &templates)
    : state_(state), notices_(notices), options_(options), browsers_(browsers), lv_(lv), templates_(templates)
{
}

QStringList CaptureRun::BufferLines(const QString &text)
{
    // By hand: a regular expression does not match in text that is not
    // valid UTF-16 (a lone surrogate), and would take the page as one line.
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\n' && c != u'\r')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << text.mid(start);
    return lines;
}

QStringList CaptureRun::SplitRecordLine(const QString &line, int columns)
{
    QStringList fields(qMax(columns, 1));
    int slot = 0;
    QString collected;
    for (const QChar c : line) {
        if (c == FieldSeparator) {
            if (slot < fields.size())
                fields[slot] = collected;
            collected.clear();
            ++slot;
        } else {
            collected += c;
        }
    }
    if (slot < fields.size())
        fields[slot] = collected;
    return fields;
}

bool CaptureRun::stopAsked() const { return !state_.runBadge(); }

void CaptureRun::blockTemplate(bool blocked)
{
    for (TQuorBrowser *b : {&browsers_.WB, &browsers_.wb2, &browsers_.WBassist})
        b->setTemplateAccessBlocked(blocked);
}

void CaptureRun::itiCaptureItemClick()
{
    FormState &state = state_;
    AssistNavCount = 0;
    try {
        if (!templates_.PluginIsOK())
            return;
    } catch (...) {
        // Its message could not be shown; the run goes on and may say more.
        state.setStatusLine(CaughtRunFailure());
    }
    if (!state.runBadge() && running_) {
        // The previous run has been asked to stop and has not noticed yet;
        // a new run starts only once it has ended.
        return;
    }
    if (!state.runBadge() && templates_.thread().busy()) {
        notices_.showMessage(sTemplateStillRunning);
        return;
    }
    state.setIndicator(sQuorWishes);
    state.setWaitAnimation(true);
    state.setRunBadge(!state.runBadge());
    if (!state.runBadge()) {
        if (ActivePlugin)
            ActivePlugin->Instance()->SetStop(1);
        // Whatever the template waits for on the browsers ends now.
        blockTemplate(true);
        state.setWaitAnimation(false);
        return;
    }

    running_ = true;
    templates_.setRunGoing(true);
    blockTemplate(false);
    ending_ = Ending::None;
    endingReason_.clear();
    detailPagesNotLoaded_ = 0;
    linesInRun_ = 0;
    lastPageShown_ = QString();
    pagesMet_.clear();
    turnedByAddress_ = true;
    pagesWithoutNewRows_ = 0;
    pagesInRun_ = 0;
    lastPageHadNoNext_ = false;
    guardBrowsers(true);
    const QDeadlineTimer settle(options_.pageDeadlineSeconds * 1000);
    WaitUntil([&] { return browsers_.wb2.ReadyState() >= READYSTATE_COMPLETE || stopAsked(); }, settle);
    WaitUntil([&] { return browsers_.WBassist.ReadyState() >= READYSTATE_COMPLETE || stopAsked(); }, settle);
    if (onRunBegins)
        onRunBegins();
    try {
        if (!ActivePlugin)
            throw std::runtime_error("the template went away");
        ActivePlugin->Instance()->SetStop(0);
        if (ActivePlugin->Instance()->IsSlowProcess())
            state.setStatusPanel(2, sSlowProcess);
        WriteDataInColumns();
    } catch (...) {
        // The run ends by this failure: its outcome and caption say why.
        cutShort(CaughtRunFailure());
        showEnding();
        notices_.showMessage(sApplicationProblemExit + QLatin1Char('\n') + CaughtFailureText());
    }
    guardBrowsers(false);
    if (onRunEnds)
        onRunEnds(ending_);
    // A template told to stop gets a moment to return from its hook; one that
    // does not keeps the browsers closed to it.
    if (templates_.thread().waitUntilIdle(500))
        blockTemplate(false);
    templates_.setRunGoing(false);
    running_ = false;
    emit runEnded();
}

void CaptureRun::guardBrowsers(bool running)
{
    // Only a start page the user gives may be a local file: from a web site
    // on, nothing of the run opens one (a next link, a template's browser, a
    // detail page).
    const bool refuse = running && !IsLocalFileAddress(browsers_.WB.LocationURL());
    for (TQuorBrowser *b : {&browsers_.WB, &browsers_.wb2, &browsers_.WBassist})
        b->setLocalFilesRefused(refuse);
    browsers_.WB.setScriptDeadline(running ? options_.pageDeadlineSeconds * 1000 : TQuorBrowser::DefaultScriptDeadlineMs);
}

void CaptureRun::resetbuttons()
{
    FormState &state = state_;
    state.setRunBadge(false);
    try {
        if (ActivePlugin)
            ActivePlugin->Instance()->SetStop(0);
        state.setStatusLine(sNoNextPage);
        PageCounter = 1;
        state.setWaitAnimation(false);
        state.restoreLogo();
        state.restoreControlMemo();
    } catch (...) {
        state.setStatusLine(CaughtRunFailure());
    }
}

void CaptureRun::spinwait()
{
    WaitUntil([this] { return stopAsked(); }, QDeadlineTimer(options_.delaySeconds * 1000));
}

void CaptureRun::endSteps()
{
    resetbuttons();
    notices_.playQuestionSound();
    state_.setCaption(CaptionPrefix + sRunCompleted);
}

void CaptureRun::WriteDataInColumns()
{
    // Each page turned would be a pass nested in the previous one; a loop
    // does the same, and the end steps of every page turned still run, the
    // innermost first, once the last page is done.
    int pagesTurned = 0;
    for (;;) {
        PassEnd end;
        try {
            end = runPass();
        } catch (...) {
            if (pagesTurned == 0)
                throw; // the run's own failure: the toggle reports it
            end = cutShort(CaughtRunFailure()); // the enclosing page ends it
        }
        if (end == PassEnd::TurnedPage) {
            ++pagesTurned;
            continue;
        }
        if (end == PassEnd::WithEndSteps)
            endSteps();
        for (int i = 0; i < pagesTurned; ++i)
            endSteps();
        showEnding();
        return;
    }
}

void CaptureRun::showEnding()
{
    // The end steps say "completed" for every page turned; the caption must
    // say how the run really ended.
    if (ending_ == Ending::Completed && linesInRun_ == 0)
        ending_ = Ending::NoRecords;
    QString caption;
    switch (ending_) {
    case Ending::Completed:
        caption = sRunCompleted;
        // A missed next link must not pass for a site of one page.
        if (pagesInRun_ == 1 && lastPageHadNoNext_ && options_.autoTurn && !resuming)
            caption += QLatin1Char(' ') + sOnePageOnly;
        break;
    case Ending::Stopped:
        caption = sRunStopped;
        break;
    case Ending::NoRecords:
        caption = sRunNoRecords;
        break;
    case Ending::CutShort:
        caption = sRunCutShort.arg(endingReason_);
        break;
    case Ending::NotTurned:
        // not "completed": the pages stopped turning
        caption = endingReason_.isEmpty() ? sNextPageNotAccessible : sRunEndedRepeating.arg(endingReason_);
        break;
    case Ending::None:
        return;
    }
    if (detailPagesNotLoaded_ > 0)
        caption += QLatin1Char(' ') + sDetailPagesNotLoaded.arg(detailPagesNotLoaded_);
    state_.setCaption(CaptionPrefix + caption);
    if (ending_ == Ending::CutShort || (ending_ == Ending::NotTurned && !endingReason_.isEmpty()))
        state_.setStatusLine(endingReason_);
}

CaptureRun::PassEnd CaptureRun::stopped()
{
    ending_ = Ending::Stopped;
    resetbuttons();
    return PassEnd::Quietly;
}

CaptureRun::PassEnd CaptureRun::endedRepeating(const QString &reason)
{
    ending_ = Ending::NotTurned;
    endingReason_ = reason;
    resetbuttons();
    notices_.playQuestionSound();
    return PassEnd::Quietly;
}

CaptureRun::PassEnd CaptureRun::cutShort(const QString &reason)
{
    ending_ = Ending::CutShort;
    endingReason_ = reason;
    resetbuttons();
    return PassEnd::Quietly;
}

bool CaptureRun::callTemplate(const char *hook, const std::function<void()> &call)
{
    const QString name = ActivePlugin ? PluginText(ActivePlugin->Instance()->GetTemplateName()) : QString();
    TemplateThread::Outcome outcome = TemplateThread::Outcome::Returned;
    QString failure;
    try {
        outcome = templates_.thread().run(call, [this] { return stopAsked(); }, options_.pageDeadlineSeconds * 1000,
                                          {&browsers_.WB, &browsers_.wb2, &browsers_.WBassist});
        if (outcome == TemplateThread::Outcome::Returned && ActivePlugin)
            failure = PluginFailure(*ActivePlugin);
    } catch (const std::exception &e) {
        failure = QString::fromLatin1(hook) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QString::fromLatin1(hook);
    }
    if (outcome == TemplateThread::Outcome::Abandoned) {
        stopped();
        return false;
    }
    if (outcome == TemplateThread::Outcome::Silent) {
        blockTemplate(true);
        cutShort(sTemplateSilent.arg(name, QLatin1String(hook)));
        return false;
    }
    if (!failure.isEmpty()) {
        cutShort(sTemplateFailed.arg(name, failure));
        return false;
    }
    return true;
}

bool CaptureRun::callOnLivePage(const char *hook, const std::function<void()> &call)
{
    TQuorBrowser &WB = browsers_.WB;
    int restarts = 0;
    int unanswered = 0;
    for (;;) {
        const int crashes = WB.renderCrashes();
        const int timeouts = WB.scriptTimeouts();
        if (WB.renderProcessAlive() && WB.pageAnswers() && !callTemplate(hook, call))
            return false;
        const bool silent = !WB.pageAnswers() || WB.scriptTimeouts() != timeouts;
        const bool crashed = !WB.renderProcessAlive() || WB.renderCrashes() != crashes;
        if (!silent && !crashed)
            return true;
        // What the template gave is not the page's: a page that does not
        // answer (its own script holds it) or died under the template.
        if (silent) {
            if (++unanswered > options_.pageRetries) {
                cutShort(sPageNotRead.arg(PageCounter - 1).arg(WB.LocationURL()).arg(options_.pageDeadlineSeconds));
                return false;
            }
            WB.stopOverdueLoad();
        } else if (++restarts > RendererRestartsPerPage) {
            cutShort(sPageNotLoaded.arg(PageCounter - 1).arg(WB.LocationURL(), WB.lastLoadError()));
            return false;
        }
        WB.Refresh();
        if (!waitForPage(WB.LocationURL()))
            return false;
    }
}

bool CaptureRun::readPage()
{
    struct Read {
        QString text;
        int notLoaded = 0;
    };
    auto read = std::make_shared<Read>();
    QPointer<TQuorBrowser> browser(&browsers_.WB);
    if (!callOnLivePage("ExtractData", [read, browser] {
            LentDocument document(browser.data());
            const TPlugin &plugin = *ActivePlugin;
            read->text = PluginText(plugin.Instance()->ExtractData(document.get()), plugin);
            if (IPluginDetails *details = plugin.Details())
                read->notLoaded = details->DetailPagesNotLoaded();
        }))
        return false;
    buffer_ = read->text;
    detailPagesNotLoaded_ += read->notLoaded;
    return true;
}

bool CaptureRun::askNextPage(bool &hasNext, QString &nextAddress)
{
    struct Next {
        bool exists = false;
        QString address;
    };
    auto next = std::make_shared<Next>();
    QPointer<TQuorBrowser> browser(&browsers_.WB);
    if (!callOnLivePage("GetNextPage", [next, browser] {
            LentDocument document(browser.data());
            const char16_t *address = nullptr;
            next->exists = ActivePlugin->Instance()->GetNextPage(document.get(), &address);
            next->address = PluginText(address);
        }))
        return false;
    hasNext = next->exists;
    nextAddress = next->address;
    return true;
}

bool CaptureRun::waitForPage(const QString &address)
{
    TQuorBrowser &WB = browsers_.WB;
    const int deadlineMs = options_.pageDeadlineSeconds * 1000;
    int failures = 0;
    int restarts = 0;
    for (;;) {
        const int crashes = WB.renderCrashes();
        const bool complete =
            WaitUntil([&] { return WB.ReadyState() >= READYSTATE_COMPLETE || stopAsked(); }, QDeadlineTimer(deadlineMs))
            && WB.ReadyState() >= READYSTATE_COMPLETE;
        if (stopAsked()) {
            stopped();
            return false;
        }
        const bool crashed = WB.renderCrashes() != crashes;
        if (complete && !crashed && WB.lastLoadSucceeded())
            return true;
        const QString reason = complete ? WB.lastLoadError()
                                        : sPageDidNotFinish.arg(options_.pageDeadlineSeconds);
        if (!complete)
            WB.stopOverdueLoad();
        const bool giveUp = crashed ? ++restarts > RendererRestartsPerPage : ++failures > options_.pageRetries;
        if (giveUp) {
            cutShort(sPageNotLoaded.arg(PageCounter).arg(address.isEmpty() ? WB.LocationURL() : address, reason));
            return false;
        }
        // A longer pause before each new try; a stop ends it.
        WaitUntil([this] { return stopAsked(); }, QDeadlineTimer(2000 * (failures + restarts)));
        if (stopAsked()) {
            stopped();
            return false;
        }
        if (address.isEmpty())
            WB.Refresh();
        else
            WB.Navigate(address);
    }
}

CaptureRun::PassEnd CaptureRun::runPass()
{
    FormState &state = state_;
    TQuorBrowser &WB = browsers_.WB;
    if (!waitForPage(WB.LocationURL()))
        return PassEnd::Quietly;
    if (!templates_.PluginIsOK() || !state.runBadge())
        return stopped();
    ++PageCounter;
    const int page = PageCounter - 1;
    state.setCaption(CaptionPrefix + sExtractionStarted);
    // A redirect may lead back to a page of this run; the page before is
    // told by its records below.
    if (turnedByAddress_) {
        const int earlier = pagesMet_.atAddress(WB.LocationURL());
        if (earlier > 0 && earlier < page - 1)
            return endedRepeating(sPageCameBack.arg(page).arg(WB.LocationURL()).arg(earlier));
    }

    if (!readPage())
        return PassEnd::Quietly;

    // The page was reached when its text differs from the last page's, as the
    // indicator shows them. The indicator itself cannot tell: the working
    // browser's handler writes into it whenever a detail page is left, and
    // two visits of the same detail page in a row read as a page not turned.
    QString shown = buffer_;
    shown.replace(FieldSeparator, QLatin1Char('\t'));
    state.setIndicator(shown);
    const bool turned = lastPageShown_.isNull() || state.indicator() != lastPageShown_;
    lastPageShown_ = state.indicator();
    browsers_.wb2.Navigate(BlankPage);
    if (!turned) {
        state.setCaption(CaptionPrefix + sNextPageNotAccessible);
        ending_ = Ending::NotTurned;
        resetbuttons();
        notices_.playQuestionSound();
        notices_.showAlertServer();
        state.setIndicator(sQuorSmiles);
        return PassEnd::Quietly;
    }
    // Records turned in place that an earlier page showed: the pages go
    // round (the page just before was told above).
    if (!turnedByAddress_) {
        if (const int earlier = pagesMet_.withRecords(buffer_))
            return endedRepeating(sPageCameBack.arg(page).arg(WB.LocationURL()).arg(earlier));
    }
    pagesMet_.note(page, turnedByAddress_ ? WB.LocationURL() : QString(), buffer_);

    int linesRead = 0;
    int rowsAdded = 0;
    addRows(linesRead, rowsAdded);
    linesInRun_ += linesRead;
    ++pagesInRun_;
    pagesWithoutNewRows_ = rowsAdded > 0 ? 0 : pagesWithoutNewRows_ + 1;
    const QString pageAddress = WB.LocationURL();

    browsers_.wb2.Navigate(BlankPage);
    trimMemory_();

    // The page's line is told once its rows are kept: a line on the screen
    // means the rows are safe.
    const auto kept = [&](const QString &next) {
        if (onPageKept)
            onPageKept(page, pageAddress, next);
        emit pageTaken(page, linesRead, rowsAdded, lv_.rowCount());
    };
    if (!ActivePlugin) {
        kept(QString());
        ending_ = Ending::Completed;
        return PassEnd::WithEndSteps;
    }
    bool hasNext = false;
    QString nextAddress;
    const bool asked = askNextPage(hasNext, nextAddress);
    kept(asked && hasNext ? nextAddress : QString());
    if (!asked)
        return PassEnd::Quietly;
    lastPageHadNoNext_ = !hasNext;
    if (!hasNext || !options_.autoTurn) {
        ending_ = Ending::Completed;
        return PassEnd::WithEndSteps;
    }
    if (options_.pagesWithoutNewRows > 0 && pagesWithoutNewRows_ >= options_.pagesWithoutNewRows)
        return endedRepeating(sNoNewRowsFor.arg(pagesWithoutNewRows_));
    ProcessPendingEvents();
    if (!state.runBadge())
        return stopped();
    if (!nextAddress.isEmpty()) {
        if (WB.localFilesRefused() && IsLocalFileAddress(nextAddress))
            return cutShort(sNextPageIsLocalFile.arg(page).arg(nextAddress));
        // The page itself again is the page not turned, told as always.
        const int earlier = pagesMet_.atAddress(nextAddress);
        if (earlier > 0 && earlier < page)
            return endedRepeating(sPageCameBack.arg(page + 1).arg(nextAddress).arg(earlier));
    }
    turnedByAddress_ = !nextAddress.isEmpty();
    const QString message = nextAddress.isEmpty() ? sTryingNextPage
                                                  : sNavigatingTo + nextAddress;
    state.setStatusLine(message);
    if (!nextAddress.isEmpty())
        WB.Navigate(nextAddress);
    spinwait();
    if (stopAsked())
        return stopped();
    if (captionScrolling_)
        scrollcaption(state, message);
    AssistNavCount = -1;
    if (!waitForPage(nextAddress))
        return PassEnd::Quietly;
    if (thumbnails_) {
        const QImage thumbnail = WebBrowserScreenShot(WB, QString::number(PageCounter), grabCanvas_);
        if (!thumbnail.isNull())
            state.setThumbnail(thumbnail);
    }
    return PassEnd::TurnedPage;
}

void CaptureRun::addRows(int &linesRead, int &rowsAdded)
{
    GridModel &grid = lv_;
    const QStringList lines = BufferLines(buffer_);
    const int columns = grid.columnCount();
    linesRead = lines.size();
    for (const QString &line : lines) {
        if (!grid.FlatLineIsAlreadyInGrid(line)) {
            const QStringList items = SplitRecordLine(line, columns);
            if (addRow)
                addRow(items);
            else
                grid.addRow(items);
            ++rowsAdded;
        }
        updatecount();
    }
}

void CaptureRun::updatecount() { state_.showLineCount(lv_.rowCount(), sLinesInGrid); }
