#pragma once

#include <QString>

// The language file's texts of capture runs; held by reference, so that a
// language file applied later is used. "%1", "%2"... stand for what the
// message names.
struct CaptureTexts {
    // How a run ended, in the caption.
    const QString &runCompleted;
    const QString &onePageOnly;          // after the completion caption of a one-page run
    const QString &runStopped;
    const QString &runNoRecords;
    const QString &runCutShort;          // %1 the reason
    const QString &runEndedRepeating;    // %1 why
    const QString &nextPageNotAccessible;
    const QString &detailPagesNotLoaded; // %1 how many

    // Why a run was cut short or ended repeating.
    const QString &applicationProblem;   // followed by the cause
    const QString &pageNotLoaded;        // %1 page number, %2 address, %3 reason
    const QString &pageDidNotFinish;     // the reason: %1 seconds
    const QString &pageNotRead;          // %1 page number, %2 address, %3 seconds
    const QString &templateSilent;       // %1 template, %2 hook
    const QString &templateFailed;       // %1 template, %2 "Hook: message"
    const QString &pageCameBack;         // %1 page number, %2 address, %3 the earlier page's number
    const QString &noNewRowsFor;         // %1 pages in a row without a new row
    const QString &nextPageIsLocalFile;  // %1 page number, %2 the next page's address

    // What a run shows as it goes.
    const QString &templateStillRunning;
    const QString &applicationProblemExit; // followed by the cause on a line of its own
    const QString &extractionStarted;
    const QString &slowProcess;
    const QString &linesInGrid;
    const QString &noNextPage;
    const QString &tryingNextPage;
    const QString &navigatingTo;         // followed by the address
    const QString &quorWishes;
    const QString &quorSmiles;
};

// The texts of collecting extra data from detail pages, held the same way.
struct ExtraDataTexts {
    const QString &noTemplate;
    const QString &browserReady;
    const QString &doneCollecting;       // followed by the address
    const QString &gettingExtraData;     // followed by the address
    const QString &extractionStarted;
    const QString &templateFailed;       // %1 template, %2 "Hook: message"
};
