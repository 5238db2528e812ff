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
#include "state/FormState.h"
#include "state/Globals.h"
#include "state/MessageTexts.h"
#include "state/Notices.h"

#include <QRegularExpression>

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
}

CaptureRun::CaptureRun(FormState &state, Notices &notices, const CaptureOptions &options, BrowserSet browsers,
                       GridModel &lv, TemplateActivation &templates)
    : state_(state), notices_(notices), options_(options), browsers_(browsers), lv_(lv), templates_(templates)
{
}

QStringList CaptureRun::BufferLines(const QString &text)
{
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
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

void CaptureRun::itiCaptureItemClick()
{
    FormState &state = state_;
    AssistNavCount = 0;
    try {
        if (!templates_.PluginIsOK())
            return;
    } catch (...) {
    }
    if (!state.runBadge() && running_) {
        // The previous run has been asked to stop and has not noticed yet;
        // a new run starts only once it has ended.
        return;
    }
    state.setIndicator(QStringLiteral("Quor Wishes you a great day... B-}"));
    state.setWaitAnimation(true);
    state.setRunBadge(!state.runBadge());
    if (!state.runBadge()) {
        if (ActivePlugin)
            ActivePlugin->Instance()->SetStop(1);
        state.setWaitAnimation(false);
        return;
    }

    running_ = true;
    WaitForBrowser(browsers_.wb2);
    WaitForBrowser(browsers_.WBassist);
    try {
        if (!ActivePlugin)
            throw std::runtime_error("the template went away");
        ActivePlugin->Instance()->SetStop(0);
        if (ActivePlugin->Instance()->IsSlowProcess())
            state.setStatusPanel(2, sSlowProcess);
        WriteDataInColumns();
    } catch (...) {
        notices_.showMessage(QStringLiteral("Application Problem. Exit!"));
    }
    running_ = false;
    emit runEnded();
}

void CaptureRun::resetbuttons()
{
    FormState &state = state_;
    state.setRunBadge(false);
    try {
        if (ActivePlugin)
            ActivePlugin->Instance()->SetStop(0);
        state.setStatusLine(QStringLiteral("No next page accessible..."));
        PageCounter = 1;
        state.setWaitAnimation(false);
        state.restoreLogo();
        state.restoreControlMemo();
    } catch (...) {
    }
}

void CaptureRun::spinwait() { PumpWait(options_.delaySeconds * 1000); }

void CaptureRun::endSteps()
{
    resetbuttons();
    notices_.playQuestionSound();
    state_.setCaption(CaptionPrefix + QStringLiteral(" Your extraction has been completed."));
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
            end = PassEnd::Quietly; // the enclosing page ends it
        }
        if (end == PassEnd::TurnedPage) {
            ++pagesTurned;
            continue;
        }
        if (end == PassEnd::WithEndSteps)
            endSteps();
        for (int i = 0; i < pagesTurned; ++i)
            endSteps();
        return;
    }
}

CaptureRun::PassEnd CaptureRun::runPass()
{
    FormState &state = state_;
    WaitForBrowser(browsers_.WB);
    if (!templates_.PluginIsOK() || !state.runBadge()) {
        resetbuttons();
        return PassEnd::Quietly;
    }
    ++PageCounter;
    state.setCaption(CaptionPrefix + QStringLiteral("Extraction process started... Please wait! "));

    try {
        LentDocument document(&browsers_.WB);
        buffer_ = PluginText(ActivePlugin->Instance()->ExtractData(document.get()));
    } catch (...) {
        browsers_.wb2.Navigate(BlankPage);
    }

    // The page was reached when what the indicator shows changes. The working
    // browser's handler may write into it during the blank navigation.
    const QString before = state.indicator();
    QString shown = buffer_;
    shown.replace(FieldSeparator, QLatin1Char('\t'));
    state.setIndicator(shown);
    browsers_.wb2.Navigate(BlankPage);
    const QString after = state.indicator();
    if (after == before) {
        state.setCaption(CaptionPrefix
                         + QStringLiteral(" Next page not accessible. Please check your internet connection and "
                                          "retry later..."));
        resetbuttons();
        notices_.playQuestionSound();
        notices_.showAlertServer();
        state.setIndicator(QStringLiteral("Quor Smiles... B-}"));
        return PassEnd::Quietly;
    }

    int linesRead = 0;
    int rowsAdded = 0;
    addRows(linesRead, rowsAdded);
    emit pageTaken(PageCounter - 1, linesRead, rowsAdded, lv_.rowCount());

    browsers_.wb2.Navigate(BlankPage);
    TrimMemory();

    try {
        if (!ActivePlugin)
            return PassEnd::WithEndSteps;
        LentDocument document(&browsers_.WB);
        const char16_t *address = nullptr;
        const bool hasNext = ActivePlugin->Instance()->GetNextPage(document.get(), &address);
        const QString nextAddress = PluginText(address);
        if (!hasNext || !options_.autoTurn)
            return PassEnd::WithEndSteps;
        ProcessPendingEvents();
        if (!state.runBadge()) {
            resetbuttons();
            return PassEnd::Quietly;
        }
        const QString message = nextAddress.isEmpty() ? QStringLiteral("Trying to reach the Next Page...")
                                                      : QStringLiteral("Navigating to... ") + nextAddress;
        state.setStatusLine(message);
        if (!nextAddress.isEmpty())
            browsers_.WB.Navigate(nextAddress);
        spinwait();
        if (captionScrolling_)
            scrollcaption(state, message);
        AssistNavCount = -1;
        WaitForBrowser(browsers_.WB);
        const QImage thumbnail = WebBrowserScreenShot(browsers_.WB, QString::number(PageCounter));
        if (!thumbnail.isNull())
            state.setThumbnail(thumbnail);
        return PassEnd::TurnedPage;
    } catch (...) {
        return PassEnd::WithEndSteps;
    }
}

void CaptureRun::addRows(int &linesRead, int &rowsAdded)
{
    GridModel &grid = lv_;
    const QStringList lines = BufferLines(buffer_);
    const int columns = grid.columnCount();
    linesRead = lines.size();
    for (const QString &line : lines) {
        if (!grid.FlatLineIsAlreadyInGrid(line)) {
            grid.addRow(SplitRecordLine(line, columns));
            ++rowsAdded;
        }
        updatecount();
    }
}

void CaptureRun::updatecount() { state_.showLineCount(lv_.rowCount(), sLinesInGrid); }
