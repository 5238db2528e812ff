#pragma once

#include "PagesMet.h"
#include "RunWaits.h"
#include "browser/BrowserSet.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class FormState;
class GridModel;
class Notices;
class TemplateActivation;
struct CaptureOptions;

// A capture run: started and stopped by one toggle, it takes the records of
// the page in the main browser into the grid, turns to the next page and
// goes on until the template reports no further page or the user stops.
// Every wait has a deadline and gives way to a stop at once; a page that
// does not load is tried again, then the run ends saying why.
class CaptureRun : public QObject {
    Q_OBJECT
public:
    // How the last run ended.
    enum class Ending {
        None,      // no run yet
        Completed, // the template reported no further page, or automatic turns are off
        Stopped,   // by the user
        NotTurned, // the page showed the same records again, a page came back, or
                   // pages brought nothing new for too long; endingReason() says which
        NoRecords, // not one record in the whole run
        CutShort,  // a page or the template failed; endingReason() says how
    };

    // options are read at each page; templates says whether a template is
    // active and runs its hooks.
    CaptureRun(FormState &state, Notices &notices, const CaptureOptions &options, BrowserSet browsers,
               GridModel &lv, TemplateActivation &templates);

    // The Capture toggle of the side bar and the toolbar.
    void itiCaptureItemClick();
    void acCaptureExecute() { itiCaptureItemClick(); }

    // Ends a run: the flag, the template, the counters and the pictures.
    void resetbuttons();
    // Waits the chosen delay between pages; a stop ends it at once.
    void spinwait();
    // The body of a run: one page after another.
    void WriteDataInColumns();

    bool isRunning() const { return running_; }
    // Set while a run that goes on with an earlier one starts.
    bool resuming = false;
    // The caption ticker between pages; a front end without a caption turns
    // it off.
    void setCaptionScrolling(bool on) { captionScrolling_ = on; }
    // The page thumbnail after each turn; without a window nobody sees it,
    // and grabbing a view that is not on screen makes the engine draw the
    // page just for it.
    void setThumbnails(bool on) { thumbnails_ = on; }

    Ending ending() const { return ending_; }
    QString endingReason() const { return endingReason_; }
    // Detail pages of the last run that the template could not load.
    int detailPagesNotLoaded() const { return detailPagesNotLoaded_; }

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
    void pageTaken(int page, int linesRead, int rowsAdded, int rowsInGrid);
    void runEnded();

private:
    enum class PassEnd { Quietly, WithEndSteps, TurnedPage };
    PassEnd runPass();
    void endSteps();
    void showEnding();
    void addRows(int &linesRead, int &rowsAdded);
    void updatecount();
    bool stopAsked() const;
    void blockTemplate(bool blocked);
    PassEnd cutShort(const QString &reason);
    PassEnd stopped();
    // Ends a run whose pages bring nothing new.
    PassEnd endedRepeating(const QString &reason);
    // Where the page WB shows now was met before in this run: its number,
    // or 0. Pages reached by an address are known by it; pages turned in
    // place by their records.
    // Sets up what a run begins with: its deadlines and what it may open.
    void guardBrowsers(bool running);

    // The template's hooks, on its own thread; false when the run must end
    // (ending_ says why).
    bool readPage();
    bool askNextPage(bool &hasNext, QString &nextAddress);
    bool callTemplate(const char *hook, const std::function<void()> &call);
    // The same on the page WB shows; a page whose renderer died meanwhile is
    // loaded again and the hook called again.
    // A page that gives no answer to the template's scripts within the read
    // deadline is loaded again, then the run ends.
    bool callOnLivePage(const char *hook, const std::function<void()> &call);
    // Waits for WB to finish the page it loads, trying again as the options
    // say; false when the run must end.
    bool waitForPage(const QString &address);

    FormState &state_;
    Notices &notices_;
    const CaptureOptions &options_;
    BrowserSet browsers_;
    GridModel &lv_;
    TemplateActivation &templates_;
    QString buffer_;   // what the template gave for the last page it read
    bool running_ = false;
    bool captionScrolling_ = true;
    bool thumbnails_ = true;
    QImage grabCanvas_;     // the page's picture for its thumbnail, reused from page to page
    MemoryTrim trimMemory_;
    Ending ending_ = Ending::None;
    QString endingReason_;
    int detailPagesNotLoaded_ = 0;
    int linesInRun_ = 0;
    QString lastPageShown_; // the last page's text as the indicator showed it
    PagesMet pagesMet_;
    bool turnedByAddress_ = true;          // the page now shown was reached by an address
    int pagesWithoutNewRows_ = 0;
    int pagesInRun_ = 0;
    bool lastPageHadNoNext_ = false;       // the template found no next page on the last page
};
