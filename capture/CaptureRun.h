#pragma once

#include "CaptureTexts.h"
#include "PagesMet.h"
#include "RunOutcome.h"
#include "RunWaits.h"
#include "browser/BrowserSet.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class ExtraDataCollection;
class GridModel;
class Notices;
class RunView;
class TemplateActivation;
struct CaptureOptions;

// A capture run: it takes the records of the page in the main browser into
// the grid, turns to the next page and goes on until the template reports
// no further page or it is asked to stop. It never waits in place: each
// step ends by asking for an event (a page loaded, the template's hook
// returned, a timer) and the next step runs when it comes. Every wait has a
// deadline and gives way to a stop; a page that does not load is tried
// again, then the run ends saying why.
class CaptureRun : public QObject {
    Q_OBJECT
public:
    using Ending = RunEnding;

    // options are read at each page; templates holds the template the run
    // uses and the thread its hooks run on.
    CaptureRun(RunView &view, Notices &notices, const CaptureOptions &options, BrowserSet browsers, GridModel &lv,
               TemplateActivation &templates, ExtraDataCollection &extras, CaptureTexts texts);
    ~CaptureRun() override;

    // Starts a run with the active template and returns; finished() tells
    // how it ended. Nothing happens while a run goes on.
    void start(const RunRequest &request);
    // Asks the run under way to stop: seen at its next step, whatever it
    // waits for.
    void requestStop();

    // The Capture toggle of the side bar and the toolbar: starts a run, or
    // asks the one under way to stop.
    void itiCaptureItemClick();
    void acCaptureExecute() { itiCaptureItemClick(); }

    // Ends a run: the flag, the template, the counters and the pictures.
    void resetbuttons();
    // The body of a run: one page after another, from the page WB shows.
    void WriteDataInColumns();

    bool isRunning() const { return running_; }
    // Set while the toggle starts a run that goes on with an earlier one.
    bool resuming = false;
    // The number the next page read gets, plus one; 1 at rest. A resumed
    // run starts from the journal's page.
    int pageCounter() const { return PageCounter; }
    void setPageCounter(int page) { PageCounter = page; }
    // The caption ticker between pages; a front end without a caption turns
    // it off.
    void setCaptionScrolling(bool on) { captionScrolling_ = on; }
    // The page thumbnail after each turn; without a window nobody sees it,
    // and grabbing a view that is not on screen makes the engine draw the
    // page just for it.
    void setThumbnails(bool on) { thumbnails_ = on; }

    // How the last run ended.
    const RunOutcome &outcome() const { return outcome_; }
    Ending ending() const { return outcome_.ending; }
    QString endingReason() const { return outcome_.reason; }
    // Detail pages of the last run that the template could not load.
    int detailPagesNotLoaded() const { return outcome_.detailPagesNotLoaded; }

    // Where a record goes once it is known to be new; straight into the
    // grid when unset. The journal takes the rows this way.
    std::function<void(const QStringList &items)> addRow;
    // Called with each page's number and address once its rows are in the
    // grid and the next page's address is known (empty: a click, or none),
    // before the next page is asked for: what is kept there survives a
    // crash during the next page.
    std::function<void(int page, const QString &address, const QString &nextAddress)> onPageKept;
    // Called as a run begins, before the first page is read, and as it ends.
    std::function<void()> onRunBegins;
    std::function<void(Ending ending)> onRunEnds;

    // Splits a record line into one slot per grid column; surplus fields
    // are dropped.
    static QStringList SplitRecordLine(const QString &line, int columns);
    // The lines of ExtractData's text at CR LF, CR or LF, whatever else the
    // text holds: a line break at the very end makes no further line, an
    // empty line in the middle is a line.
    static QStringList BufferLines(const QString &text);

signals:
    // After the rows of a page went into the grid and were kept (onPageKept).
    void pageTaken(int page, int linesRead, int rowsAdded, int rowsInGrid, const QString &address);
    // After each page read: the detail pages of that page the template
    // could not load.
    void detailPagesRead(int page, int notLoaded);
    // Once a run has ended and let go of the template.
    void finished(const RunOutcome &outcome);
    void runEnded();

private:
    enum class PassEnd { Quietly, WithEndSteps };
    using Then = std::function<void(bool goOn)>;

    void begin();
    void pass();
    void pageLoaded();
    void pageRead();
    void nextPageKnown(bool asked, bool hasNext, const QString &nextAddress);
    void turnPage(const QString &nextAddress, const QString &message);
    void endPass(PassEnd end);
    void finishRun();
    // Runs a step; a failure it throws ends the run saying so.
    void step(const std::function<void()> &body);
    void failed(const QString &reason);

    void endSteps();
    void showEnding();
    void addRows(int &linesRead, int &rowsAdded);
    void updatecount();
    bool stopAsked() const { return stopRequested_; }
    void blockTemplate(bool blocked);
    PassEnd cutShort(const QString &reason);
    PassEnd stopped();
    // Ends a run whose pages bring nothing new.
    PassEnd endedRepeating(const QString &reason);
    // Sets up what a run begins with: its deadlines and what it may open.
    void guardBrowsers(bool running);

    // The template's hooks, on its own thread; then(false) when the run
    // must end (the ending says why).
    void readPage(Then then);
    void askNextPage(std::function<void(bool asked, bool hasNext, const QString &address)> then);
    void callTemplate(const char *hook, std::function<void()> call, Then then);
    // The same on the page WB shows; a page whose renderer died meanwhile is
    // loaded again and the hook called again. A page that gives no answer to
    // the template's scripts within the read deadline is loaded again, then
    // the run ends.
    void callOnLivePage(const char *hook, std::function<void()> call, Then then);
    void callOnLivePageAgain(const char *hook, std::function<void()> call, Then then, int restarts, int unanswered);
    // Waits for WB to finish the page it loads, trying again as the options
    // say.
    void awaitPage(const QString &address, Then then, int failures = 0, int restarts = 0);

    RunView &view_;
    Notices &notices_;
    const CaptureOptions &options_;
    BrowserSet browsers_;
    GridModel &lv_;
    TemplateActivation &templates_;
    ExtraDataCollection &extras_;
    CaptureTexts texts_;
    RunWait wait_;
    CaptionTicker ticker_;
    int PageCounter = 1;
    QString buffer_;   // what the template gave for the last page it read
    bool running_ = false;
    bool stopRequested_ = false;
    bool captionScrolling_ = true;
    bool thumbnails_ = true;
    QImage grabCanvas_;     // the page's picture for its thumbnail, reused from page to page
    MemoryTrim trimMemory_;
    RunRequest request_;
    RunOutcome outcome_;
    int pagesTurned_ = 0;
    QString lastPageShown_; // the last page's text as the indicator showed it
    PagesMet pagesMet_;
    bool turnedByAddress_ = true;          // the page now shown was reached by an address
    int pagesWithoutNewRows_ = 0;
    bool lastPageHadNoNext_ = false;       // the template found no next page on the last page
    // The page being taken.
    int page_ = 0;
    int pageLines_ = 0;
    int pageRowsAdded_ = 0;
    QString pageAddress_;
};
