#include "CaptureRun.h"

#include "CaptureOptions.h"
#include "ExtraDataCollection.h"
#include "PageThumbnail.h"
#include "RunView.h"
#include "RunWaits.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "grid/GridModel.h"
#include "installation/Globals.h"
#include "plugins/PluginText.h"
#include "plugins/TemplateActivation.h"
#include "texts/CaughtFailure.h"
#include "texts/Notices.h"

#include <QPointer>

#include <memory>

namespace {
const QChar FieldSeparator(0x00A4);

// A failure of the program as a sentence of the run's ending; problem is
// the language file's "Application problem".
QString RunFailure(const QString &problem, const QString &cause)
{
    QString text = problem + QStringLiteral(": ") + cause;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

}

CaptureRun::CaptureRun(RunView &view, Notices &notices, const CaptureOptions &options, BrowserSet browsers,
                       GridModel &lv, TemplateActivation &templates, ExtraDataCollection &extras, CaptureTexts texts)
    : view_(view), notices_(notices), options_(options), browsers_(browsers), lv_(lv), templates_(templates),
      extras_(extras), texts_(texts)
{
    for (TQuorBrowser *b : {&browsers_.WB, &browsers_.wb2, &browsers_.WBassist})
        wait_.watch(*b);
}

CaptureRun::~CaptureRun()
{
    // A run cut off by the program's end: its callbacks must not come.
    wait_.cancel();
    templates_.thread().abandon();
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

void CaptureRun::blockTemplate(bool blocked)
{
    for (TQuorBrowser *b : {&browsers_.WB, &browsers_.wb2, &browsers_.WBassist})
        b->setTemplateAccessBlocked(blocked);
}

void CaptureRun::itiCaptureItemClick()
{
    extras_.AssistNavCount = 0;
    try {
        if (!templates_.PluginIsOK())
            return;
    } catch (...) {
        // Its message could not be shown; the run goes on and may say more.
        view_.setStatusLine(RunFailure(texts_.applicationProblem, CaughtFailureText()));
    }
    if (running_ && stopRequested_) {
        // The run has been asked to stop and has not ended yet; a new run
        // starts only once it has.
        return;
    }
    if (!running_ && templates_.thread().busy()) {
        notices_.showMessage(texts_.templateStillRunning);
        return;
    }
    view_.setIndicator(texts_.quorWishes);
    view_.setWaitAnimation(true);
    if (running_)
        requestStop();
    else
        start(RunRequest{resuming});
}

void CaptureRun::requestStop()
{
    if (!running_ || stopRequested_)
        return;
    stopRequested_ = true;
    view_.setRunBadge(false);
    if (TPlugin *plugin = templates_.active())
        plugin->Instance()->SetStop(1);
    // Whatever the template waits for on the browsers ends now.
    blockTemplate(true);
    view_.setWaitAnimation(false);
    // Seen by the step under way once the caller is done: a stop asked from
    // inside a step (a page's signal) must not end the run under it.
    QMetaObject::invokeMethod(this, [this] {
        if (!running_)
            return;
        ticker_.finish();
        templates_.thread().abandon();
        wait_.poke();
    }, Qt::QueuedConnection);
}

void CaptureRun::start(const RunRequest &request)
{
    if (running_)
        return;
    running_ = true;
    stopRequested_ = false;
    request_ = request;
    view_.setRunBadge(true);
    templates_.setRunGoing(true);
    blockTemplate(false);
    outcome_ = RunOutcome();
    lastPageShown_ = QString();
    pagesMet_.clear();
    turnedByAddress_ = true;
    pagesWithoutNewRows_ = 0;
    lastPageHadNoNext_ = false;
    pagesTurned_ = 0;
    guardBrowsers(true);
    // The two hidden browsers finish what they load before the template
    // gets them.
    wait_.until(
        [this] {
            return (browsers_.wb2.ReadyState() >= READYSTATE_COMPLETE
                    && browsers_.WBassist.ReadyState() >= READYSTATE_COMPLETE)
                   || stopAsked();
        },
        options_.pageDeadlineSeconds * 1000, [this](bool) { begin(); });
}

void CaptureRun::begin()
{
    if (onRunBegins)
        onRunBegins();
    try {
        TPlugin *plugin = templates_.active();
        if (!plugin)
            throw std::runtime_error("the template went away");
        plugin->Instance()->SetStop(0);
        if (plugin->Instance()->IsSlowProcess())
            view_.setStatusPanel(2, texts_.slowProcess);
    } catch (...) {
        failed(CaughtFailureText());
        return;
    }
    WriteDataInColumns();
}

void CaptureRun::failed(const QString &cause)
{
    if (pagesTurned_ > 0) {
        // A page of the run failed: the run ends by it, as by a cut.
        endPass(cutShort(RunFailure(texts_.applicationProblem, cause)));
        return;
    }
    // The run's own failure: its outcome and caption say why.
    cutShort(RunFailure(texts_.applicationProblem, cause));
    showEnding();
    notices_.showMessage(texts_.applicationProblemExit + QLatin1Char('\n') + cause);
    finishRun();
}

void CaptureRun::step(const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        failed(CaughtFailureText());
    }
}

void CaptureRun::finishRun()
{
    guardBrowsers(false);
    if (onRunEnds)
        onRunEnds(outcome_.ending);
    outcome_.rowsInGrid = lv_.rowCount();
    // A template told to stop gets a moment to return from its hook; one that
    // does not keeps the browsers closed to it.
    templates_.thread().whenIdle(500, [this](bool idle) {
        if (idle)
            blockTemplate(false);
        templates_.setRunGoing(false);
        running_ = false;
        stopRequested_ = false;
        emit runEnded();
        emit finished(outcome_);
    });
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
    view_.setRunBadge(false);
    stopRequested_ = running_;
    try {
        if (TPlugin *plugin = templates_.active())
            plugin->Instance()->SetStop(0);
        view_.setStatusLine(texts_.noNextPage);
        PageCounter = 1;
        view_.setWaitAnimation(false);
        view_.restoreLogo();
        view_.restoreControlMemo();
    } catch (...) {
        view_.setStatusLine(RunFailure(texts_.applicationProblem, CaughtFailureText()));
    }
}

void CaptureRun::endSteps()
{
    resetbuttons();
    notices_.playQuestionSound();
    view_.setCaption(CaptionPrefix + texts_.runCompleted);
}

void CaptureRun::WriteDataInColumns()
{
    // Pages follow one another until a pass ends the run; the end steps of
    // every page turned run then, once the last page is done.
    pagesTurned_ = 0;
    pass();
}

void CaptureRun::endPass(PassEnd end)
{
    if (end == PassEnd::WithEndSteps)
        endSteps();
    for (int i = 0; i < pagesTurned_; ++i)
        endSteps();
    showEnding();
    finishRun();
}

void CaptureRun::showEnding()
{
    // The end steps say "completed" for every page turned; the caption must
    // say how the run really ended.
    Ending &ending = outcome_.ending;
    if (ending == Ending::Completed && outcome_.linesRead == 0)
        ending = Ending::NoRecords;
    QString caption;
    switch (ending) {
    case Ending::Completed:
        caption = texts_.runCompleted;
        // A missed next link must not pass for a site of one page.
        if (outcome_.pages == 1 && lastPageHadNoNext_ && options_.autoTurn && !request_.resuming)
            caption += QLatin1Char(' ') + texts_.onePageOnly;
        break;
    case Ending::Stopped:
        caption = texts_.runStopped;
        break;
    case Ending::NoRecords:
        caption = texts_.runNoRecords;
        break;
    case Ending::CutShort:
        caption = texts_.runCutShort.arg(outcome_.reason);
        break;
    case Ending::NotTurned:
        // not "completed": the pages stopped turning
        caption = outcome_.reason.isEmpty() ? texts_.nextPageNotAccessible
                                            : texts_.runEndedRepeating.arg(outcome_.reason);
        break;
    case Ending::None:
        return;
    }
    if (outcome_.detailPagesNotLoaded > 0)
        caption += QLatin1Char(' ') + texts_.detailPagesNotLoaded.arg(outcome_.detailPagesNotLoaded);
    outcome_.caption = caption.trimmed();
    view_.setCaption(CaptionPrefix + caption);
    if (ending == Ending::CutShort || (ending == Ending::NotTurned && !outcome_.reason.isEmpty()))
        view_.setStatusLine(outcome_.reason);
}

CaptureRun::PassEnd CaptureRun::stopped()
{
    outcome_.ending = Ending::Stopped;
    resetbuttons();
    return PassEnd::Quietly;
}

CaptureRun::PassEnd CaptureRun::endedRepeating(const QString &reason)
{
    outcome_.ending = Ending::NotTurned;
    outcome_.reason = reason;
    resetbuttons();
    notices_.playQuestionSound();
    return PassEnd::Quietly;
}

CaptureRun::PassEnd CaptureRun::cutShort(const QString &reason)
{
    outcome_.ending = Ending::CutShort;
    outcome_.reason = reason;
    resetbuttons();
    return PassEnd::Quietly;
}

void CaptureRun::pass()
{
    awaitPage(browsers_.WB.LocationURL(), [this](bool loaded) {
        if (!loaded)
            return endPass(PassEnd::Quietly);
        step([this] { pageLoaded(); });
    });
}

void CaptureRun::pageLoaded()
{
    TQuorBrowser &WB = browsers_.WB;
    if (!templates_.PluginIsOK() || stopAsked())
        return endPass(stopped());
    ++PageCounter;
    page_ = PageCounter - 1;
    view_.setCaption(CaptionPrefix + texts_.extractionStarted);
    // A redirect may lead back to a page of this run; the page before is
    // told by its records below.
    if (turnedByAddress_) {
        const int earlier = pagesMet_.atAddress(WB.LocationURL());
        if (earlier > 0 && earlier < page_ - 1)
            return endPass(endedRepeating(texts_.pageCameBack.arg(page_).arg(WB.LocationURL()).arg(earlier)));
    }
    readPage([this](bool read) {
        if (!read)
            return endPass(PassEnd::Quietly);
        step([this] { pageRead(); });
    });
}

void CaptureRun::pageRead()
{
    TQuorBrowser &WB = browsers_.WB;
    const int page = page_;
    // The page was reached when its text differs from the last page's, as the
    // indicator shows them. The indicator itself cannot tell: the working
    // browser's handler writes into it whenever a detail page is left, and
    // two visits of the same detail page in a row read as a page not turned.
    QString shown = buffer_;
    shown.replace(FieldSeparator, QLatin1Char('\t'));
    view_.setIndicator(shown);
    const bool turned = lastPageShown_.isNull() || view_.indicator() != lastPageShown_;
    lastPageShown_ = view_.indicator();
    browsers_.wb2.Navigate(BlankPage);
    if (!turned) {
        view_.setCaption(CaptionPrefix + texts_.nextPageNotAccessible);
        outcome_.ending = Ending::NotTurned;
        resetbuttons();
        notices_.playQuestionSound();
        notices_.showAlertServer();
        view_.setIndicator(texts_.quorSmiles);
        return endPass(PassEnd::Quietly);
    }
    // Records turned in place that an earlier page showed: the pages go
    // round (the page just before was told above).
    if (!turnedByAddress_) {
        if (const int earlier = pagesMet_.withRecords(buffer_))
            return endPass(endedRepeating(texts_.pageCameBack.arg(page).arg(WB.LocationURL()).arg(earlier)));
    }
    pagesMet_.note(page, turnedByAddress_ ? WB.LocationURL() : QString(), buffer_);

    addRows(pageLines_, pageRowsAdded_);
    outcome_.linesRead += pageLines_;
    outcome_.rowsAdded += pageRowsAdded_;
    ++outcome_.pages;
    pagesWithoutNewRows_ = pageRowsAdded_ > 0 ? 0 : pagesWithoutNewRows_ + 1;
    pageAddress_ = WB.LocationURL();

    browsers_.wb2.Navigate(BlankPage);
    trimMemory_();

    if (!templates_.active()) {
        nextPageKnown(true, false, QString());
        return;
    }
    askNextPage([this](bool asked, bool hasNext, const QString &nextAddress) {
        step([=, this] { nextPageKnown(asked, hasNext, nextAddress); });
    });
}

void CaptureRun::nextPageKnown(bool asked, bool hasNext, const QString &nextAddress)
{
    // The page's line is told once its rows are kept: a line on the screen
    // means the rows are safe.
    const QString next = asked && hasNext ? nextAddress : QString();
    if (onPageKept)
        onPageKept(page_, pageAddress_, next);
    emit pageTaken(page_, pageLines_, pageRowsAdded_, lv_.rowCount(), pageAddress_);
    if (!asked)
        return endPass(PassEnd::Quietly);
    if (!templates_.active()) {
        outcome_.ending = Ending::Completed;
        return endPass(PassEnd::WithEndSteps);
    }
    lastPageHadNoNext_ = !hasNext;
    if (!hasNext || !options_.autoTurn) {
        outcome_.ending = Ending::Completed;
        return endPass(PassEnd::WithEndSteps);
    }
    if (options_.pagesWithoutNewRows > 0 && pagesWithoutNewRows_ >= options_.pagesWithoutNewRows)
        return endPass(endedRepeating(texts_.noNewRowsFor.arg(pagesWithoutNewRows_)));
    if (stopAsked())
        return endPass(stopped());
    const int page = page_;
    TQuorBrowser &WB = browsers_.WB;
    if (!nextAddress.isEmpty()) {
        if (WB.localFilesRefused() && IsLocalFileAddress(nextAddress))
            return endPass(cutShort(texts_.nextPageIsLocalFile.arg(page).arg(nextAddress)));
        // The page itself again is the page not turned, told as always.
        const int earlier = pagesMet_.atAddress(nextAddress);
        if (earlier > 0 && earlier < page)
            return endPass(endedRepeating(texts_.pageCameBack.arg(page + 1).arg(nextAddress).arg(earlier)));
    }
    turnedByAddress_ = !nextAddress.isEmpty();
    const QString message = nextAddress.isEmpty() ? texts_.tryingNextPage : texts_.navigatingTo + nextAddress;
    view_.setStatusLine(message);
    if (!nextAddress.isEmpty())
        WB.Navigate(nextAddress);
    // The chosen delay between pages; a stop ends it at once.
    wait_.pause(options_.delaySeconds * 1000, [this] { return stopAsked(); },
                [this, nextAddress, message] { step([=, this] { turnPage(nextAddress, message); }); });
}

void CaptureRun::turnPage(const QString &nextAddress, const QString &message)
{
    if (stopAsked())
        return endPass(stopped());
    const auto arrive = [this, nextAddress] {
        extras_.AssistNavCount = -1;
        awaitPage(nextAddress, [this](bool loaded) {
            if (!loaded)
                return endPass(PassEnd::Quietly);
            step([this] {
                if (thumbnails_) {
                    const QImage thumbnail = WebBrowserScreenShot(browsers_.WB, QString::number(PageCounter), grabCanvas_);
                    if (!thumbnail.isNull())
                        view_.setThumbnail(thumbnail);
                }
                ++pagesTurned_;
                pass();
            });
        });
    };
    if (captionScrolling_)
        ticker_.start(view_, message, arrive);
    else
        arrive();
}

void CaptureRun::addRows(int &linesRead, int &rowsAdded)
{
    GridModel &grid = lv_;
    const QStringList lines = BufferLines(buffer_);
    const int columns = grid.columnCount();
    linesRead = lines.size();
    rowsAdded = 0;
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

void CaptureRun::updatecount() { view_.showLineCount(lv_.rowCount(), texts_.linesInGrid); }
