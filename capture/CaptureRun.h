#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "browser/BrowserSet.h"

class FormState;
class GridModel;
class Notices;
class TemplateActivation;
struct CaptureOptions;

// A capture run: started and stopped by one toggle, it takes the records of
// the page in the main browser into the grid, turns to the next page and
// goes on until the template reports no further page or the user stops.
class CaptureRun : public QObject {
    Q_OBJECT
public:
    // options are read at each page; templates says whether a template is
    // active.
    CaptureRun(FormState &state, Notices &notices, const CaptureOptions &options, BrowserSet browsers,
               GridModel &lv, TemplateActivation &templates);

    // The Capture toggle of the side bar and the toolbar.
    void itiCaptureItemClick();
    void acCaptureExecute() { itiCaptureItemClick(); }

    // Ends a run: the flag, the template, the counters and the pictures.
    void resetbuttons();
    // Waits the chosen delay between pages.
    void spinwait();
    // The body of a run: one page after another.
    void WriteDataInColumns();

    bool isRunning() const { return running_; }
    // The caption ticker between pages; a front end without a caption turns
    // it off.
    void setCaptionScrolling(bool on) { captionScrolling_ = on; }

    // Splits a record line into one slot per grid column; surplus fields
    // are dropped.
    static QStringList SplitRecordLine(const QString &line, int columns);
    // The lines of ExtractData's text: a line break at the very end makes no
    // further line, an empty line in the middle is a line.
    static QStringList BufferLines(const QString &text);

signals:
    // After the rows of a page went into the grid.
    void pageTaken(int page, int linesRead, int rowsAdded, int rowsInGrid);
    void runEnded();

private:
    enum class PassEnd { Quietly, WithEndSteps, TurnedPage };
    PassEnd runPass();
    void endSteps();
    void addRows(int &linesRead, int &rowsAdded);
    void updatecount();

    FormState &state_;
    Notices &notices_;
    const CaptureOptions &options_;
    BrowserSet browsers_;
    GridModel &lv_;
    TemplateActivation &templates_;
    QString buffer_;   // what the template gave for the last page it read
    bool running_ = false;
    bool captionScrolling_ = true;
};
