/*
 * Defines the global message texts and a table, Additional, that pairs most of them with two name
 * strings (such as "inStrings" and "sUpToDate") and an English text. While the program's static
 * objects are built, a one-time initializer sets each listed text to its English text.
 * AdditionalMessageTexts hands that table to its callers. UnescapeLineBreaks turns the two
 * characters backslash and n into a real line break. The globals must stay above the table and its
 * initializer, because static objects within one source file are built in the order they are
 * written.
 */
#include "MessageTexts.h"

// These seven have no entry in the Additional table, so the start-up loop leaves them as
// default-constructed null QStrings, and AdditionalMessageTexts does not offer them.
QString sNoTemplate;
QString sNoValidTemplate;
QString sSlowProcess;
QString sLinesInGrid;
QString sBrowserReady;
QString sNosaveExcel1;
QString sNosaveExcel2;

// Every global from here on is constructed before EnglishTextsSet runs, because it is defined
// earlier in this file; one defined after the initializer would be constructed after the loop and
// lose its English text.
QString sUpToDate;
QString sNoOnlineUpgrades;
// The English sUpgradeWarning opens with a line break, is split by further \n breaks and takes
// three markers, %1 to %3, the last two on either side of "f-w".
QString sUpgradeWarning;
// sUpdateCheckFailed takes a cause as %1; the sSite texts are such causes, e.g. sSiteNoAnswer with
// a host and 30 gives "<host> did not answer within 30 seconds."
QString sUpdateCheckFailed;
QString sSiteNoAnswer;
QString sSiteUnreachable;
QString sSiteStatus;
QString sSiteNotADate;
QString sDownloadUpdate;
QString sCannotDownloadUpdate;
QString sDownloadPlugin;
QString sCannotDownloadPlugin;
QString sUpdateThisPlugin;
QString sDownloadTitle;
QString sNoPluginLoaded;
QString sBugReportTitle;
// sNoMailProgram ends with a colon, so whatever follows it is read as the report to send to %1.
QString sNoMailProgram;
// sCopy, sCopied and sClose are shared dialog words under the "Dialogs" name rather than under one
// dialog's own.
QString sCopy;
QString sCopied;
QString sClose;
// The English sQuorListPlaceholder names the file QUOR.QIDX, a name that has to stay unchanged in
// any other wording.
QString sQuorListPlaceholder;
QString sCannotReachPage;
QString sBookmarkSaved;
QString sNothingToBookmark;
QString sTitleUnreadable;
QString sWelcome;
// sCannotLoadFile has no marker and ends in a space, ready for text placed right after it.
QString sCannotLoadFile;
// sUnexpectedFailure is what CaughtFailureText returns when the exception being handled is not a
// std::exception.
QString sUnexpectedFailure;
// The English sLanguageFileFault names the file as %1 and the fault as %2, and says that later
// texts keep their built-in wording, which is the English text the start-up loop gives them.
QString sLanguageFileFault;
// sWorkbookAvailable and sWorkbookUnavailable are two wordings under the same "mmControl" stem,
// each broken into short lines with \n.
QString sExtraDataMemo;
QString sWorkbookAvailable;
QString sWorkbookUnavailable;
// The filters are a description followed by a wildcard pattern in parentheses, the form Qt file
// dialogs read, e.g. "Text CSV file (*.csv)".
QString sOpenTemplateTitle;
QString sTemplateFilter;
QString sSaveTitle;
QString sCsvFilter;
QString sWorkbookFilter;
// sReplaceFile and sMakerReplace both put the file as %1, then a line break, then the question.
QString sReplaceFile;
QString sRowsSaved;
QString sCellsWithNul;
QString sFormulasProtected;
QString sSaving;
QString sCancel;
QString sAddressPrompt;
QString sCannotOpenAddress;
// sOneOfMany counts as "%1 of %2", e.g. 2 and 5 give "2 of 5"; its name string sets it beside the
// AlertServer texts.
QString sOneOfMany;
// sAlertServerProblem and sAlertAlreadyPresent are HTML fragments with <B> and <BR> tags, so they
// read right only where rich text is rendered.
QString sAlertServerProblem;
QString sAlertAlreadyPresent;
QString sReadyToStart;
// By its English wording, duplicates are rows that share a value in a ticked key column;
// sDuplicatesRemoved and sRowsRemoved take the number of rows removed as %1.
QString sNoKeyColumn;
QString sDuplicatesRemoved;
QString sRowsRemoved;
QString sNoRowSelected;
QString sEmptyGridNotSaved;
QString sTemplateInUse;
QString sTemplateStillRunning;
// sMakerTitle and sMakerNewTemplate hold the same English words under different name strings, so
// another language can word them apart.
QString sMakerTitle;
QString sMakerNewTemplate;
QString sMakerNewTemplateHint;
QString sMakerName;
QString sMakerColumns;
// sMakerColumnCaption numbers a column, e.g. 3 gives "Column 3"; by sMakerBadCaption, a caption
// may be neither empty nor hold "|", so any other wording of these default captions has to avoid
// "|" as well.
QString sMakerEmailCaption;
QString sMakerPhoneCaption;
QString sMakerColumnCaption;
QString sMakerDetailCaption;
QString sMakerPreview;
QString sMakerRename;
QString sMakerRemove;
QString sMakerLeft;
QString sMakerRight;
QString sMakerKey;
QString sMakerAddColumn;
// The Pick and Add texts name the picking steps; each step's prompt, such as sMakerClickNext for
// sMakerPickNext, comes further down.
QString sMakerPickNext;
QString sMakerPickDetailLink;
QString sMakerAddDetailColumn;
QString sMakerCancelPick;
QString sMakerSave;
QString sMakerClose;
// sMakerFound takes the record count; sMakerFewRecords takes a column, the count of records
// holding it and the total, e.g. "Price", 7 and 20 give "...found in 7 of the 20 records only."
QString sMakerFound;
QString sMakerNothingFound;
QString sMakerClickPart;
QString sMakerClickNext;
QString sMakerClickDetailLink;
QString sMakerClickDetailPart;
QString sMakerOutside;
QString sMakerColumnAdded;
QString sMakerFewRecords;
QString sMakerNextSet;
QString sMakerNoNext;
QString sMakerDetailLinkSet;
QString sMakerNoDetailLink;
QString sMakerOpeningDetail;
// sMakerDetailTimeout has no full stop and fits the %2 of sMakerDetailNotLoaded, e.g. 15 gives
// "(no answer within 15 s)".
QString sMakerDetailNotLoaded;
QString sMakerDetailTimeout;
// Both take the saved path as %1; the longer one also asks for the "@" option to be turned on
// before capturing.
QString sMakerSaved;
QString sMakerSavedWithDetails;
QString sMakerReplace;
QString sMakerKept;
QString sMakerCannotSave;
QString sMakerNoColumn;
// The "|" rule in this text is what the default captions above have to keep to as well.
QString sMakerBadCaption;
QString sMakerNoRecordsYet;
QString sMakerNotALink;
QString sMakerLinkNowhere;
QString sMakerNeedDetailLink;
QString sMakerControlNotFound;
QString sMakerNothingToSave;
QString sMakerNoName;
QString sMakerNoPage;
QString sMakerBusy;
QString sMakerTextCaption;
QString sMakerTitleCaption;
QString sMakerLinkCaption;
QString sMakerLinkTextCaption;
QString sMakerNamedLinkCaption;
// sMakerKeyMark wraps a caption, so "Price" becomes "Price (key)".
QString sMakerKeyMark;
// The leading space of the sRun texts is part of the English text itself and comes through the
// start-up loop unchanged.
QString sRunCompleted;
QString sRunStopped;
QString sRunNoRecords;
QString sRunCutShort;
// sPageNotLoaded ends in "%3.", so its cause comes without a full stop, as sPageDidNotFinish does:
// page 2, an address and 30 give "Page 2 (<address>) could not be loaded: it did not finish
// loading within 30 s."
QString sPageNotLoaded;
QString sPageDidNotFinish;
QString sTemplateSilent;
QString sTemplateFailed;
QString sDetailPagesNotLoaded;
QString sRunEndedRepeating;
// These three begin in lower case and end with a full stop, which fits the "%1 The rows..." of
// sRunEndedRepeating and sRunCutShort.
QString sPageCameBack;
QString sNoNewRowsFor;
QString sNextPageIsLocalFile;
QString sPageNotRead;
QString sOnePageOnly;
// Several status texts carry leading or trailing spaces and dots, such as " loading page... " and
// "Navigating to... "; fromUtf8 keeps them as written.
QString sExtractionStarted;
QString sLoadingPage;
QString sNextPageNotAccessible;
QString sNoNextPage;
QString sTryingNextPage;
QString sNavigatingTo;
QString sApplicationProblemExit;
QString sQuorWishes;
QString sQuorSmiles;
QString sDoneCollecting;
QString sGettingExtraData;
QString sApplicationProblem;
QString sCheckingPluginUpdates;
// sTemplateCaption takes three values, the last one in square brackets; sPluginUpdate puts %1 on a
// line of its own between \n breaks and ends with the same "f-w" pair as sUpgradeWarning.
QString sTemplateCaption;
QString sPluginHome;
QString sPluginUpdate;
QString sJournalInUse;
// sJournalInUseCommandLine names the --journal and --no-journal options, words that have to stay
// unchanged in any other wording.
QString sJournalInUseCommandLine;
QString sJournalDropped;
// sJournalDamaged takes the journal, the cause and the place the file was moved to, in that order.
QString sJournalDamaged;
QString sRestoreTitle;
// sRestoreQuestion takes rows, pages, the time of the last change and the template, e.g. 120 rows
// of 6 pages.
QString sRestoreQuestion;
QString sRestoreButton;
QString sDiscardButton;
QString sRowsKeptForNextStart;
QString sUndone;
QString sNothingToUndo;
QString sNothingToResume;
QString sUndoCommand;
QString sResumeCommand;
QString sResumeOtherTemplate;
QString sResumingAt;
// The Jobs texts cover the job list's dialog, its table captions and its job states, all under the
// "Jobs" name string.
QString sJobListCommand;
QString sJobListTitle;
QString sJobListFile;
QString sJobListChoose;
QString sJobListPerJobFiles;
QString sJobListDatabase;
QString sJobListAtOnce;
QString sJobListStart;
QString sJobListStop;
QString sJobListDetails;
QString sJobColumnJob;
QString sJobColumnState;
QString sJobColumnPages;
QString sJobColumnRows;
// The state words are bare lower-case words that sit beneath the sJobColumnState caption.
QString sJobWaiting;
QString sJobRunning;
QString sJobDone;
QString sJobDoneBefore;
QString sJobNothingFound;
QString sJobToRetry;
// sJobListProgress counts ended jobs out of all, e.g. 3 and 10 give "3 of 10 jobs ended...";
// sJobListEndedRetry takes the same pair when not all jobs ended complete.
QString sJobListProgress;
QString sJobListEnded;
QString sJobListEndedRetry;
// sJobListRefused takes the reason as %1, after a colon.
QString sJobListRefused;
QString sJobListNoFile;
QString sJobListNoDatabase;
QString sJobListStopping;
QString sJobListStillRunning;

namespace {
// English texts are in C++ notation; a language file writes a line break as "\n".
const LanguageText Additional[] = {
    {&sUpToDate, "inStrings", "sUpToDate", "Your software is up to date!"},
    {&sNoOnlineUpgrades, "inStrings", "sNoOnlineUpgrades", " - No online upgrades detected..."},
    {&sUpgradeWarning, "inStrings", "sUpgradeWarning", "\nUPGRADE WARNING\nThis software has been updated.\nPlease download the newer file at your earliest\nconvenience from: %1...\n\nOr click on the button on my left...\n\n%2 f-w %3"},
    {&sUpdateCheckFailed, "inStrings", "sUpdateCheckFailed", "Could not check for updates: %1"},
    {&sSiteNoAnswer, "inStrings", "sSiteNoAnswer", "%1 did not answer within %2 seconds."},
    {&sSiteUnreachable, "inStrings", "sSiteUnreachable", "%1 cannot be reached (%2)."},
    {&sSiteStatus, "inStrings", "sSiteStatus", "%1 answered with the HTTP status %2."},
    {&sSiteNotADate, "inStrings", "sSiteNotADate", "the answer of %1 is not a date: \"%2\"."},
    {&sDownloadUpdate, "inStrings", "sDownloadUpdate", "Attempting to download your update: \n%1\nPlease save the file to a temporary folder..."},
    {&sCannotDownloadUpdate, "inStrings", "sCannotDownloadUpdate", "Can't download! Please do it manually\nfrom our web site, file:%1"},
    {&sDownloadPlugin, "inStrings", "sDownloadPlugin", "Attempting to download plugin: \n%1\nPlease save this file to the Vintra folder,\nor to a folder where you may easily find it again..."},
    {&sCannotDownloadPlugin, "inStrings", "sCannotDownloadPlugin", "Can't download this plugin!"},
    {&sUpdateThisPlugin, "LeftBar", "btnUpdateplugin.Caption", "Update this plugin?"},
    {&sDownloadTitle, "Dialogs", "dl.Caption", "Save the downloaded file"},
    {&sNoPluginLoaded, "inStrings", "sNoPluginLoaded", "No plug-in has been loaded."},
    {&sBugReportTitle, "Dialogs", "bug.Caption", "Bug report"},
    {&sNoMailProgram, "Dialogs", "bug.NoMailProgram", "No mail program could be started. Please send this report to %1 yourself:"},
    {&sCopy, "Dialogs", "Copy", "Copy"},
    {&sCopied, "Dialogs", "Copied", "Copied to the clipboard."},
    {&sClose, "Dialogs", "Close", "Close"},
    {&sQuorListPlaceholder, "inStrings", "sQuorListPlaceholder", "No file named QUOR.QIDX found in current Vintra folder!"},
    {&sCannotReachPage, "inStrings", "sCannotReachPage", "Cannot reach this page!"},
    {&sBookmarkSaved, "inStrings", "sBookmarkSaved", "QuorBookMark Saved"},
    {&sNothingToBookmark, "inStrings", "sNothingToBookmark", "The browser shows no document to bookmark."},
    {&sTitleUnreadable, "inStrings", "sTitleUnreadable", "The page's title cannot be read."},
    {&sWelcome, "inStrings", "sWelcome", "Welcome!"},
    {&sCannotLoadFile, "inStrings", "sCannotLoadFile", "Can't load file "},
    {&sUnexpectedFailure, "inStrings", "sUnexpectedFailure", "Unexpected failure"},
    {&sLanguageFileFault, "inStrings", "sLanguageFileFault", "The language file %1 has a fault: %2. The texts after it are the built-in ones."},
    {&sExtraDataMemo, "LeftBar", "mmControl.text", "EXTRA DATA..."},
    {&sWorkbookAvailable, "LeftBar", "mmControl.Workbook", "Workbook (.xlsx)\nexport available"},
    {&sWorkbookUnavailable, "LeftBar", "mmControl.NoWorkbook", "Workbooks cannot be\nsaved by this build:\nsave as CSV instead..."},
    {&sOpenTemplateTitle, "Dialogs", "od.Caption", "Open extraction template"},
    {&sTemplateFilter, "Dialogs", "od.Filter", "QuorPage Library (*.qtp*)"},
    {&sSaveTitle, "Dialogs", "sd.Caption", "Save as..."},
    {&sCsvFilter, "Dialogs", "sd.CsvFilter", "Text CSV file (*.csv)"},
    {&sWorkbookFilter, "Dialogs", "sd.WorkbookFilter", "Excel workbook (*.xlsx)"},
    {&sReplaceFile, "Dialogs", "sd.Replace", "%1 already exists.\nDo you want to replace it?"},
    {&sRowsSaved, "inStrings", "sRowsSaved", "%1 rows saved to %2"},
    {&sCellsWithNul, "inStrings", "sCellsWithNul", "%1 cells held U+0000, written as \u2400"},
    {&sFormulasProtected, "inStrings", "sFormulasProtected", "%1 cells that would run as formulas got a leading apostrophe"},
    {&sSaving, "Dialogs", "sd.Saving", "Saving %1..."},
    {&sCancel, "Dialogs", "Cancel", "Cancel"},
    {&sAddressPrompt, "Buttons", "edAddress.Prompt", "Type an address and press Enter (Ctrl+L)"},
    {&sCannotOpenAddress, "inStrings", "sCannotOpenAddress", "\"%1\" is not an address the browser can open."},
    {&sOneOfMany, "Dialogs", "AlertServer.Position", "%1 of %2"},
    {&sAlertServerProblem, "inStrings", "sAlertServerProblem", "<B>SERVER PROBLEM?</B><BR><BR>The next page is not accessible. There might be a problem with <BR>the server at the other end, or with your own connection to the web. <BR>Please check your <B>internet connection </B>and retry later...<BR><BR>Vintra -- information"},
    {&sAlertAlreadyPresent, "inStrings", "sAlertAlreadyPresent", "<BR>Vintra -- information (cnt'd)<BR><BR>This data is <B>already present</B> in the grid! <BR>Turn to the next page <B>manually</B> if necessary...<BR>"},
    {&sReadyToStart, "inStrings", "sReadyToStart", "Ready to Start"},
    {&sNoKeyColumn, "inStrings", "sNoKeyColumn", "No key column is ticked: rows are duplicates when a key column holds the same value. Mark the key columns in the template, then delete the duplicates."},
    {&sDuplicatesRemoved, "inStrings", "sDuplicatesRemoved", "%1 duplicate rows removed."},
    {&sRowsRemoved, "inStrings", "sRowsRemoved", "%1 rows removed."},
    {&sNoRowSelected, "inStrings", "sNoRowSelected", "No row is selected: select the rows to remove first."},
    {&sEmptyGridNotSaved, "inStrings", "sEmptyGridNotSaved", "The grid is empty: there is nothing to save."},
    {&sExtractionStarted, "inStrings", "sExtractionStarted", "Extraction process started... Please wait! "},
    {&sTemplateInUse, "inStrings", "sTemplateInUse", "A capture is running with this template. Stop it before opening another."},
    {&sMakerTitle, "Maker", "Title", "New template"},
    {&sMakerNewTemplate, "Maker", "NewTemplate", "New template"},
    {&sMakerNewTemplateHint, "Maker", "NewTemplate.Hint", "Make a template from the page shown, by pointing at it"},
    {&sMakerName, "Maker", "Name", "Name:"},
    {&sMakerColumns, "Maker", "Columns", "Columns"},
    {&sMakerEmailCaption, "Maker", "EmailCaption", "E-mail"},
    {&sMakerPhoneCaption, "Maker", "PhoneCaption", "Phone"},
    {&sMakerColumnCaption, "Maker", "ColumnCaption", "Column %1"},
    {&sMakerDetailCaption, "Maker", "DetailCaption", "Detail"},
    {&sMakerPreview, "Maker", "Preview", "The first records"},
    {&sMakerRename, "Maker", "Rename", "Rename"},
    {&sMakerRemove, "Maker", "Remove", "Remove"},
    {&sMakerLeft, "Maker", "Left", "Move left"},
    {&sMakerRight, "Maker", "Right", "Move right"},
    {&sMakerKey, "Maker", "Key", "Key column"},
    {&sMakerAddColumn, "Maker", "AddColumn", "Add a column (click in a record)"},
    {&sMakerPickNext, "Maker", "PickNext", "Pick the next-page control"},
    {&sMakerPickDetailLink, "Maker", "PickDetailLink", "Pick the detail link"},
    {&sMakerAddDetailColumn, "Maker", "AddDetailColumn", "Add a column from the detail page"},
    {&sMakerCancelPick, "Maker", "CancelPick", "Cancel the click"},
    {&sMakerSave, "Maker", "Save", "Save and open"},
    {&sMakerClose, "Maker", "Close", "Close"},
    {&sMakerFound, "Maker", "Found", "%1 records found on the page (outlined in blue). Rename, remove or move the columns, mark the key columns, or add a column by clicking in a record."},
    {&sMakerNothingFound, "Maker", "NothingFound", "No records were found on this page. Click a part of one record (a name, a price...) to start."},
    {&sMakerClickPart, "Maker", "ClickPart", "Click the part of a record to read in a new column."},
    {&sMakerClickNext, "Maker", "ClickNext", "Click the control that turns to the next page."},
    {&sMakerClickDetailLink, "Maker", "ClickDetailLink", "Click the link that opens a record's own page."},
    {&sMakerClickDetailPart, "Maker", "ClickDetailPart", "This is the first record's detail page: click the part to read in a new column."},
    {&sMakerOutside, "Maker", "Outside", "That click was outside the records (outlined in blue). Click inside a record."},
    {&sMakerColumnAdded, "Maker", "ColumnAdded", "Column \"%1\" added."},
    {&sMakerFewRecords, "Maker", "FewRecords", "Column \"%1\" added; it is found in %2 of the %3 records only."},
    {&sMakerNextSet, "Maker", "NextSet", "Next page: %1"},
    {&sMakerNoNext, "Maker", "NoNext", "No next-page control: the capture takes this page only. Pick one if the site has more pages."},
    {&sMakerDetailLinkSet, "Maker", "DetailLinkSet", "Detail link: %1. Now add a column from the detail page."},
    {&sMakerNoDetailLink, "Maker", "NoDetailLink", "The first record has no detail link to follow."},
    {&sMakerOpeningDetail, "Maker", "OpeningDetail", "Opening the detail page %1..."},
    {&sMakerDetailNotLoaded, "Maker", "DetailNotLoaded", "The detail page %1 did not load (%2). The template can be saved without a column from it."},
    {&sMakerDetailTimeout, "Maker", "DetailTimeout", "no answer within %1 s"},
    {&sMakerSaved, "Maker", "Saved", "Saved to %1 and opened: press Capture."},
    {&sMakerSavedWithDetails, "Maker", "SavedWithDetails", "Saved to %1 and opened. Its detail columns are read only when \"Collect email and other data\" (@) is on: turn it on, then press Capture."},
    {&sMakerReplace, "Maker", "Replace", "%1 exists already.\nReplace it?"},
    {&sMakerKept, "Maker", "Kept", "Nothing saved: %1 was kept."},
    {&sMakerCannotSave, "Maker", "CannotSave", "The template could not be saved: %1"},
    {&sMakerNoColumn, "Maker", "NoColumn", "There is no column %1."},
    {&sMakerBadCaption, "Maker", "BadCaption", "A column name may not be empty or hold \"|\"."},
    {&sMakerNoRecordsYet, "Maker", "NoRecordsYet", "Click a record first: no records are known on this page yet."},
    {&sMakerNotALink, "Maker", "NotALink", "This part of the record is no link; pick the link that opens the record's own page."},
    {&sMakerLinkNowhere, "Maker", "LinkNowhere", "This link (%1) leads to no page; pick the link that opens the record's own page."},
    {&sMakerNeedDetailLink, "Maker", "NeedDetailLink", "Pick the link to the records' detail pages first."},
    {&sMakerControlNotFound, "Maker", "ControlNotFound", "This part of the page cannot be found again; pick the next-page control itself."},
    {&sMakerNothingToSave, "Maker", "NothingToSave", "There is nothing to save yet: click a record in the page."},
    {&sMakerNoName, "Maker", "NoName", "Give the template a name first."},
    {&sMakerNoPage, "Maker", "NoPage", "Open the page to make a template for first: the browser shows none."},
    {&sMakerBusy, "Maker", "Busy", "A capture is running: stop it before making a template."},
    {&sMakerTextCaption, "Maker", "TextCaption", "Text"},
    {&sMakerTitleCaption, "Maker", "TitleCaption", "Title"},
    {&sMakerLinkCaption, "Maker", "LinkCaption", "Link"},
    {&sMakerLinkTextCaption, "Maker", "LinkTextCaption", "Link text"},
    {&sMakerNamedLinkCaption, "Maker", "NamedLinkCaption", "%1 link"},
    {&sMakerKeyMark, "Maker", "KeyMark", "%1 (key)"},
    {&sTemplateStillRunning, "inStrings", "sTemplateStillRunning", "The template has not finished its last step yet. Try again in a moment, or restart Vintra."},
    {&sRunCompleted, "inStrings", "sRunCompleted", " Your extraction has been completed."},
    {&sRunStopped, "inStrings", "sRunStopped", " Capture stopped. The rows captured so far are in the grid."},
    {&sRunNoRecords, "inStrings", "sRunNoRecords", " No records on this page - open a results page first."},
    {&sRunCutShort, "inStrings", "sRunCutShort", " Capture cut short: %1 The rows captured so far are in the grid."},
    {&sPageNotLoaded, "inStrings", "sPageNotLoaded", "Page %1 (%2) could not be loaded: %3."},
    {&sPageDidNotFinish, "inStrings", "sPageDidNotFinish", "it did not finish loading within %1 s"},
    {&sTemplateSilent, "inStrings", "sTemplateSilent", "The template %1 did not answer (%2)."},
    {&sTemplateFailed, "inStrings", "sTemplateFailed", "The template %1 failed in %2."},
    {&sDetailPagesNotLoaded, "inStrings", "sDetailPagesNotLoaded", "%1 detail pages did not load."},
    {&sRunEndedRepeating, "inStrings", "sRunEndedRepeating", " Capture ended: %1 The rows captured so far are in the grid."},
    {&sPageCameBack, "inStrings", "sPageCameBack", "page %1 (%2) is page %3 again: the pages go round in a loop."},
    {&sNoNewRowsFor, "inStrings", "sNoNewRowsFor", "no new row in the last %1 pages."},
    {&sNextPageIsLocalFile, "inStrings", "sNextPageIsLocalFile", "the next page after page %1 is a local file (%2); a capture that began on a web site opens none."},
    {&sPageNotRead, "inStrings", "sPageNotRead", "Page %1 (%2) could not be read: it did not answer within %3 s."},
    {&sOnePageOnly, "inStrings", "sOnePageOnly", "One page only: the template found no next page."},
    {&sLoadingPage, "inStrings", "sLoadingPage", " loading page... "},
    {&sNextPageNotAccessible, "inStrings", "sNextPageNotAccessible", " Next page not accessible. Please check your internet connection and retry later..."},
    {&sNoNextPage, "inStrings", "sNoNextPage", "No next page accessible..."},
    {&sTryingNextPage, "inStrings", "sTryingNextPage", "Trying to reach the Next Page..."},
    {&sNavigatingTo, "inStrings", "sNavigatingTo", "Navigating to... "},
    {&sApplicationProblemExit, "inStrings", "sApplicationProblemExit", "Application Problem. Exit!"},
    {&sQuorWishes, "inStrings", "sQuorWishes", "Quor Wishes you a great day... B-}"},
    {&sQuorSmiles, "inStrings", "sQuorSmiles", "Quor Smiles... B-}"},
    {&sDoneCollecting, "inStrings", "sDoneCollecting", "Done collecting data from: "},
    {&sGettingExtraData, "inStrings", "sGettingExtraData", "Getting extra data from: "},
    {&sApplicationProblem, "inStrings", "sApplicationProblem", "Application Problem"},
    {&sCheckingPluginUpdates, "inStrings", "sCheckingPluginUpdates", " Checking for updates on this plugin..."},
    {&sTemplateCaption, "inStrings", "sTemplateCaption", " Template: %1 created by %2 [%3]"},
    {&sPluginHome, "inStrings", "sPluginHome", "Plugin: "},
    {&sPluginUpdate, "inStrings", "sPluginUpdate", "There is an update for this plugin:\n%1\nDatestamps: %2 f-w %3"},
    {&sJournalInUse, "Journal", "sJournalInUse", "The capture journal %1 is in use by another Vintra: this one keeps no journal. Save the grid to keep its rows."},
    {&sJournalInUseCommandLine, "Journal", "sJournalInUseCommandLine", "The capture journal %1 is in use by another Vintra: give this capture a journal of its own with --journal FILE, or none with --no-journal."},
    {&sJournalDropped, "Journal", "sJournalDropped", "The capture journal %1 cannot be kept: %2 Vintra goes on without it; save the grid to keep its rows."},
    {&sJournalDamaged, "Journal", "sJournalDamaged", "The capture journal %1 could not be read (%2). It was moved to %3 and a new journal started."},
    {&sRestoreTitle, "Journal", "sRestoreTitle", "Unsaved rows"},
    {&sRestoreQuestion, "Journal", "sRestoreQuestion", "Vintra kept %1 rows of %2 pages that were not saved, last changed %3 (template: %4). Restore them into the grid?"},
    {&sRestoreButton, "Journal", "sRestoreButton", "Restore"},
    {&sDiscardButton, "Journal", "sDiscardButton", "Discard"},
    {&sRowsKeptForNextStart, "Journal", "sRowsKeptForNextStart", "%1 unsaved rows are kept for the next start (%2)."},
    {&sUndone, "Journal", "sUndone", "Undone: the grid has %1 rows again."},
    {&sNothingToUndo, "Journal", "sNothingToUndo", "Nothing to undo."},
    {&sNothingToResume, "Journal", "sNothingToResume", "There is no capture to resume: the journal holds no page of a run that did not finish."},
    {&sUndoCommand, "Journal", "sUndoCommand", "Undo"},
    {&sResumeCommand, "Journal", "sResumeCommand", "Resume last capture"},
    {&sResumeOtherTemplate, "Journal", "sResumeOtherTemplate", "The last capture was made with %1, not %2."},
    {&sResumingAt, "Journal", "sResumingAt", "Resuming the last capture at page %1: %2"},
    {&sJobListCommand, "Jobs", "sJobListCommand", "Run a job list..."},
    {&sJobListTitle, "Jobs", "sJobListTitle", "Job list - %1"},
    {&sJobListFile, "Jobs", "sJobListFile", "Job list:"},
    {&sJobListChoose, "Jobs", "sJobListChoose", "Choose..."},
    {&sJobListPerJobFiles, "Jobs", "sJobListPerJobFiles", "A file per job in the folder:"},
    {&sJobListDatabase, "Jobs", "sJobListDatabase", "A PostgreSQL database:"},
    {&sJobListAtOnce, "Jobs", "sJobListAtOnce", "Jobs at once:"},
    {&sJobListStart, "Jobs", "sJobListStart", "Start"},
    {&sJobListStop, "Jobs", "sJobListStop", "Stop"},
    {&sJobListDetails, "Jobs", "sJobListDetails", "Details"},
    {&sJobColumnJob, "Jobs", "sJobColumnJob", "Job"},
    {&sJobColumnState, "Jobs", "sJobColumnState", "State"},
    {&sJobColumnPages, "Jobs", "sJobColumnPages", "Pages"},
    {&sJobColumnRows, "Jobs", "sJobColumnRows", "Rows"},
    {&sJobWaiting, "Jobs", "sJobWaiting", "waiting"},
    {&sJobRunning, "Jobs", "sJobRunning", "running"},
    {&sJobDone, "Jobs", "sJobDone", "done"},
    {&sJobDoneBefore, "Jobs", "sJobDoneBefore", "done before"},
    {&sJobNothingFound, "Jobs", "sJobNothingFound", "nothing found"},
    {&sJobToRetry, "Jobs", "sJobToRetry", "to run again"},
    {&sJobListProgress, "Jobs", "sJobListProgress", "%1 of %2 jobs ended..."},
    {&sJobListEnded, "Jobs", "sJobListEnded", "All %1 jobs ended complete."},
    {&sJobListEndedRetry, "Jobs", "sJobListEndedRetry", "%1 of %2 jobs ended complete: start the list again to go on with the others."},
    {&sJobListRefused, "Jobs", "sJobListRefused", "The job list cannot run: %1"},
    {&sJobListNoFile, "Jobs", "sJobListNoFile", "Choose the job list first."},
    {&sJobListNoDatabase, "Jobs", "sJobListNoDatabase", "Give the address of the PostgreSQL database (postgresql://...)."},
    {&sJobListStopping, "Jobs", "sJobListStopping", "Stopping at the next page..."},
    {&sJobListStillRunning, "Jobs", "sJobListStillRunning", "Jobs are still running: stop them first."},
};

// Every text starts as its English one.
const bool EnglishTextsSet = [] {
    // Runs once during static initialization of this file, after every global above is
    // constructed, and writes through each entry's text pointer; if two entries pointed at one
    // global, the later entry's English text would win.
    for (const LanguageText &t : Additional)
        *t.text = QString::fromUtf8(t.english);
    // The value itself is not used; the variable exists so that the lambda runs once while it is
    // initialized.
    return true;
}();
}

// Returns the whole table in its written order; the reference to EnglishTextsSet ties this
// function to that initializer, so a caller running after static initialization gets texts that
// hold their English defaults.
std::span<const LanguageText> AdditionalMessageTexts()
{
    (void)EnglishTextsSet;
    return Additional;
}

// Only the two characters backslash and n are replaced: a text such as a\nb, with a backslash and
// an n between a and b, becomes a, a line break, b. A doubled backslash before the n becomes a
// backslash and a line break, since the scan runs left to right and no other escape is read.
QString UnescapeLineBreaks(const QString &value)
{
    // Works on a copy, so the caller's value stays unchanged.
    QString text = value;
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return text;
}
