#pragma once

#include <QString>

// How a run ended.
enum class RunEnding {
    None,      // no run yet
    Completed, // the template reported no further page, or automatic turns are off
    Stopped,   // by the user
    NotTurned, // the page showed the same records again, a page came back, or
               // pages brought nothing new for too long; the reason says which
    NoRecords, // not one record in the whole run
    CutShort,  // a page or the template failed; the reason says how
};

// What a run is asked to do.
struct RunRequest {
    // The run goes on with an earlier one: its first page is the page after
    // the last one kept.
    bool resuming = false;
};

// What a run did, told once it ended.
struct RunOutcome {
    RunEnding ending = RunEnding::None;
    QString reason;           // why it was cut short or did not turn; empty otherwise
    QString caption;          // the sentence the window's caption shows for it
    int pages = 0;            // pages whose rows were taken
    int linesRead = 0;        // record lines the template gave in the whole run
    int rowsAdded = 0;        // rows new to the grid
    int rowsInGrid = 0;
    int detailPagesNotLoaded = 0;
};
