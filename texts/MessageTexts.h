#pragma once

#include <QString>

#include <span>

// Message texts set from the language file; empty until it is applied.
extern QString sNoTemplate;
extern QString sNoValidTemplate;
extern QString sSlowProcess;
extern QString sLinesInGrid;
extern QString sBrowserReady;
extern QString sNosaveExcel1;
extern QString sNosaveExcel2;

// The other texts the program shows, each with its language-file key beside
// the seven above. These hold their English text from the start, so that a
// missing or broken language file never leaves a message empty. "%1", "%2"...
// stand for what the message names.

// Update checks and downloads.
extern QString sUpToDate;              // "Your software is up to date!"
extern QString sNoOnlineUpgrades;      // caption end " - No online upgrades detected..."
extern QString sUpgradeWarning;        // %1 the maker's site, %2 local date, %3 the site's date
extern QString sUpdateCheckFailed;     // "Could not check for updates: %1"
extern QString sSiteNoAnswer;          // %1 address, %2 seconds
extern QString sSiteUnreachable;       // %1 address, %2 the engine's reason
extern QString sSiteStatus;            // %1 address, %2 HTTP status
extern QString sSiteNotADate;          // %1 address, %2 the answer
extern QString sDownloadUpdate;        // %1 address
extern QString sCannotDownloadUpdate;  // %1 address
extern QString sDownloadPlugin;        // %1 address
extern QString sCannotDownloadPlugin;
extern QString sUpdateThisPlugin;      // btnUpdateplugin's caption at rest
extern QString sDownloadTitle;         // the downloaded file's save dialog

// Bug report.
extern QString sNoPluginLoaded;
extern QString sBugReportTitle;
extern QString sNoMailProgram;         // %1 the support address
extern QString sCopy;
extern QString sCopied;
extern QString sClose;

// Quick list and bookmark.
extern QString sQuorListPlaceholder;
extern QString sCannotReachPage;
extern QString sBookmarkSaved;
extern QString sNothingToBookmark;
extern QString sTitleUnreadable;

// The window, its dialogs and the save command.
extern QString sWelcome;               // the caption's end at start-up
extern QString sCannotLoadFile;        // followed by the path
extern QString sUnexpectedFailure;
extern QString sLanguageFileFault;     // %1 the language file, %2 what is wrong in it
extern QString sExtraDataMemo;         // mmControl at rest
extern QString sWorkbookAvailable;     // mmControl after the writer probe
extern QString sWorkbookUnavailable;
extern QString sOpenTemplateTitle;
extern QString sTemplateFilter;
extern QString sSaveTitle;
extern QString sCsvFilter;
extern QString sWorkbookFilter;
extern QString sReplaceFile;           // %1 the file
extern QString sRowsSaved;             // %1 rows, %2 the file
extern QString sCellsWithNul;          // %1 cells of a workbook whose U+0000 was replaced
extern QString sFormulasProtected;     // %1 CSV cells given an apostrophe
extern QString sSaving;                // %1 the file name
extern QString sCancel;
extern QString sAddressPrompt;         // the address box, empty
extern QString sCannotOpenAddress;     // %1 what was typed
extern QString sOneOfMany;             // the alert window's "%1 of %2"
extern QString sAlertServerProblem;    // markup
extern QString sAlertAlreadyPresent;   // markup
extern QString sReadyToStart;          // the empty grid's only column
extern QString sNoKeyColumn;           // "Delete duplicates" without a key column
extern QString sDuplicatesRemoved;     // %1 rows
extern QString sRowsRemoved;           // %1 rows
extern QString sNoRowSelected;
extern QString sEmptyGridNotSaved;

// Capture runs (captions, the status line, the progress memo).
extern QString sTemplateInUse;        // opening a template during a run
extern QString sTemplateStillRunning; // a template's hook has not returned
extern QString sRunCompleted;         // " Your extraction has been completed."
extern QString sRunStopped;           // the user stopped the run
extern QString sRunNoRecords;         // a run that found no record at all
extern QString sRunCutShort;          // a run ended by a failure: %1 the reason
extern QString sPageNotLoaded;        // %1 page number, %2 address, %3 reason
extern QString sPageDidNotFinish;     // the reason: %1 seconds
extern QString sTemplateSilent;       // %1 template, %2 hook
extern QString sTemplateFailed;       // %1 template, %2 "Hook: message"
extern QString sDetailPagesNotLoaded; // %1 how many
extern QString sRunEndedRepeating;    // a run whose pages stopped bringing anything new: %1 why
extern QString sPageCameBack;         // %1 page number, %2 address, %3 the earlier page's number
extern QString sNoNewRowsFor;         // %1 pages in a row without a new row
extern QString sNextPageIsLocalFile;  // %1 page number, %2 the next page's address
extern QString sPageNotRead;          // %1 page number, %2 address, %3 seconds
extern QString sOnePageOnly;          // after the completion caption of a one-page run
extern QString sExtractionStarted;
extern QString sLoadingPage;           // caption: followed by the address
extern QString sNextPageNotAccessible;
extern QString sNoNextPage;
extern QString sTryingNextPage;
extern QString sNavigatingTo;          // followed by the address
extern QString sApplicationProblemExit;
extern QString sQuorWishes;
extern QString sQuorSmiles;
extern QString sDoneCollecting;        // followed by the address
extern QString sGettingExtraData;      // followed by the address

// The template maker.
extern QString sMakerTitle;
extern QString sMakerNewTemplate;
extern QString sMakerNewTemplateHint;
extern QString sMakerName;
extern QString sMakerColumns;
extern QString sMakerEmailCaption;
extern QString sMakerPhoneCaption;
extern QString sMakerColumnCaption;   // %1 the column's number
extern QString sMakerDetailCaption;
extern QString sMakerPreview;
extern QString sMakerRename;
extern QString sMakerRemove;
extern QString sMakerLeft;
extern QString sMakerRight;
extern QString sMakerKey;
extern QString sMakerAddColumn;
extern QString sMakerPickNext;
extern QString sMakerPickDetailLink;
extern QString sMakerAddDetailColumn;
extern QString sMakerCancelPick;
extern QString sMakerSave;
extern QString sMakerClose;
extern QString sMakerFound;
extern QString sMakerNothingFound;
extern QString sMakerClickPart;
extern QString sMakerClickNext;
extern QString sMakerClickDetailLink;
extern QString sMakerClickDetailPart;
extern QString sMakerOutside;
extern QString sMakerColumnAdded;
extern QString sMakerFewRecords;
extern QString sMakerNextSet;
extern QString sMakerNoNext;
extern QString sMakerDetailLinkSet;
extern QString sMakerNoDetailLink;
extern QString sMakerOpeningDetail;
extern QString sMakerDetailNotLoaded;
extern QString sMakerDetailTimeout;
extern QString sMakerSaved;
extern QString sMakerSavedWithDetails;
extern QString sMakerReplace;
extern QString sMakerKept;
extern QString sMakerCannotSave;
extern QString sMakerNoColumn;
extern QString sMakerBadCaption;
extern QString sMakerNoRecordsYet;
extern QString sMakerNotALink;
extern QString sMakerLinkNowhere;
extern QString sMakerNeedDetailLink;
extern QString sMakerControlNotFound;
extern QString sMakerNothingToSave;
extern QString sMakerNoName;
extern QString sMakerNoPage;
extern QString sMakerBusy;
// Captions the maker gives to the columns it finds.
extern QString sMakerTextCaption;
extern QString sMakerTitleCaption;
extern QString sMakerLinkCaption;
extern QString sMakerLinkTextCaption;
extern QString sMakerNamedLinkCaption; // %1 what the link is of
extern QString sMakerKeyMark;          // %1 a key column's caption in the preview

// Template activation.
extern QString sApplicationProblem;
extern QString sCheckingPluginUpdates;
extern QString sTemplateCaption;       // %1 name, %2 author, %3 note
extern QString sPluginHome;            // followed by the start page
extern QString sPluginUpdate;          // %1 address, %2 local date, %3 the site's date

// The capture journal.
extern QString sJournalInUse;          // %1 the journal file
extern QString sJournalInUseCommandLine; // the same, for a capture from the command line
extern QString sJournalDropped;        // %1 the journal file, %2 the cause
extern QString sJournalDamaged;        // %1 the journal file, %2 the cause, %3 where it was moved
extern QString sRestoreTitle;
extern QString sRestoreQuestion;       // %1 rows, %2 pages, %3 when, %4 template
extern QString sRestoreButton;
extern QString sDiscardButton;
extern QString sRowsKeptForNextStart;  // %1 rows, %2 the journal file
extern QString sUndone;                // %1 rows back
extern QString sNothingToUndo;
extern QString sNothingToResume;
extern QString sUndoCommand;
extern QString sResumeCommand;
extern QString sResumeOtherTemplate;   // %1 the journal's template, %2 the one given
extern QString sResumingAt;            // %1 page number, %2 address

// Job lists run from the window.
extern QString sJobListCommand;
extern QString sJobListTitle;  // %1 the template's name
extern QString sJobListFile;
extern QString sJobListChoose;
extern QString sJobListPerJobFiles;
extern QString sJobListDatabase;
extern QString sJobListAtOnce;
extern QString sJobListStart;
extern QString sJobListStop;
extern QString sJobListDetails;
extern QString sJobColumnJob;
extern QString sJobColumnState;
extern QString sJobColumnPages;
extern QString sJobColumnRows;
extern QString sJobWaiting;
extern QString sJobRunning;
extern QString sJobDone;
extern QString sJobDoneBefore;
extern QString sJobNothingFound;
extern QString sJobToRetry;
extern QString sJobListProgress; // %1 ended, %2 in all
extern QString sJobListEnded;  // %1 jobs
extern QString sJobListEndedRetry; // %1 complete, %2 in all
extern QString sJobListRefused; // %1 the cause
extern QString sJobListNoFile;
extern QString sJobListNoDatabase;
extern QString sJobListStopping;
extern QString sJobListStillRunning;

// One of the texts above with its place in the language file.
struct LanguageText {
    QString *text;
    const char *section;
    const char *key;
    const char *english;
};
std::span<const LanguageText> AdditionalMessageTexts();

// Language files write a line break inside a value as "\n".
QString UnescapeLineBreaks(const QString &value);
