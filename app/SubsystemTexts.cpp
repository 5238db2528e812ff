/*
 * Fills each subsystem's text struct from the program's message strings, with one factory per
 * struct using designated initialisers. The fields must be named in the order each struct declares
 * them, since designated initialisers in C++ require that order. Several strings feed more than
 * one struct, so changing one changes every subsystem that uses it. For example,
 * sExtractionStarted and sTemplateFailed go to captureTexts and extraDataTexts, and
 * sTemplateFailed to templateTexts too. makerTexts nests draftTexts, so the maker receives the
 * draft's texts inside its own struct.
 */
#include "SubsystemTexts.h"

#include "texts/MessageTexts.h"

// The capture's texts cover a run's endings, page and template failures, and progress lines;
// sLinesInGrid is the text behind the row count that RunView::showLineCount receives.
CaptureTexts captureTexts()
{
    return {
        .runCompleted = sRunCompleted,
        .onePageOnly = sOnePageOnly,
        .runStopped = sRunStopped,
        .runNoRecords = sRunNoRecords,
        .runCutShort = sRunCutShort,
        .runEndedRepeating = sRunEndedRepeating,
        .nextPageNotAccessible = sNextPageNotAccessible,
        .detailPagesNotLoaded = sDetailPagesNotLoaded,
        .applicationProblem = sApplicationProblem,
        .pageNotLoaded = sPageNotLoaded,
        .pageDidNotFinish = sPageDidNotFinish,
        .pageNotRead = sPageNotRead,
        .templateSilent = sTemplateSilent,
        .templateFailed = sTemplateFailed,
        .pageCameBack = sPageCameBack,
        .noNewRowsFor = sNoNewRowsFor,
        .nextPageIsLocalFile = sNextPageIsLocalFile,
        .templateStillRunning = sTemplateStillRunning,
        .applicationProblemExit = sApplicationProblemExit,
        .extractionStarted = sExtractionStarted,
        .slowProcess = sSlowProcess,
        .linesInGrid = sLinesInGrid,
        .noNextPage = sNoNextPage,
        .tryingNextPage = sTryingNextPage,
        .navigatingTo = sNavigatingTo,
        .quorWishes = sQuorWishes,
        .quorSmiles = sQuorSmiles,
    };
}

// sExtractionStarted and sTemplateFailed are the same strings that captureTexts passes, so a
// capture and an extra-data run report those events in the same words.
ExtraDataTexts extraDataTexts()
{
    return {
        .noTemplate = sNoTemplate,
        .browserReady = sBrowserReady,
        .doneCollecting = sDoneCollecting,
        .gettingExtraData = sGettingExtraData,
        .extractionStarted = sExtractionStarted,
        .templateFailed = sTemplateFailed,
    };
}

// sApplicationProblem, sTemplateStillRunning and sTemplateFailed also appear in captureTexts,
// sNoTemplate in extraDataTexts, and sCannotReachPage in pagesTexts.
TemplateTexts templateTexts()
{
    return {
        .noTemplate = sNoTemplate,
        .noValidTemplate = sNoValidTemplate,
        .applicationProblem = sApplicationProblem,
        .templateInUse = sTemplateInUse,
        .templateStillRunning = sTemplateStillRunning,
        .templateFailed = sTemplateFailed,
        .checkingPluginUpdates = sCheckingPluginUpdates,
        .templateCaption = sTemplateCaption,
        .pluginHome = sPluginHome,
        .pluginUpdate = sPluginUpdate,
        .welcome = sWelcome,
        .cannotReachPage = sCannotReachPage,
    };
}

NavigationTexts navigationTexts()
{
    // sBrowserReady is shared with extraDataTexts.
    return {.loadingPage = sLoadingPage, .browserReady = sBrowserReady};
}

UpdateTexts updateTexts()
{
    return {
        .upToDate = sUpToDate,
        .noOnlineUpgrades = sNoOnlineUpgrades,
        .upgradeWarning = sUpgradeWarning,
        .updateCheckFailed = sUpdateCheckFailed,
        .siteNoAnswer = sSiteNoAnswer,
        .siteUnreachable = sSiteUnreachable,
        .siteStatus = sSiteStatus,
        .siteNotADate = sSiteNotADate,
        .downloadUpdate = sDownloadUpdate,
        .cannotDownloadUpdate = sCannotDownloadUpdate,
        .downloadPlugin = sDownloadPlugin,
        .cannotDownloadPlugin = sCannotDownloadPlugin,
        .updateThisPlugin = sUpdateThisPlugin,
    };
}

BugReportTexts bugReportTexts()
{
    // Only one text, shown when no plugin is loaded.
    return {.noPluginLoaded = sNoPluginLoaded};
}

PagesTexts pagesTexts()
{
    // sCannotReachPage is the same string templateTexts uses.
    return {
        .quorListPlaceholder = sQuorListPlaceholder,
        .cannotReachPage = sCannotReachPage,
        .bookmarkSaved = sBookmarkSaved,
        .nothingToBookmark = sNothingToBookmark,
        .titleUnreadable = sTitleUnreadable,
    };
}

// The column captions a draft offers, followed by the errors it reports; this same struct fills
// the draft field of makerTexts.
maker::DraftTexts draftTexts()
{
    return {
        .columnCaption = sMakerColumnCaption,
        .detailCaption = sMakerDetailCaption,
        .emailCaption = sMakerEmailCaption,
        .phoneCaption = sMakerPhoneCaption,
        .textCaption = sMakerTextCaption,
        .titleCaption = sMakerTitleCaption,
        .linkCaption = sMakerLinkCaption,
        .linkTextCaption = sMakerLinkTextCaption,
        .namedLinkCaption = sMakerNamedLinkCaption,
        .noColumn = sMakerNoColumn,
        .badCaption = sMakerBadCaption,
        .noRecordsYet = sMakerNoRecordsYet,
        .notALink = sMakerNotALink,
        .linkNowhere = sMakerLinkNowhere,
        .needDetailLink = sMakerNeedDetailLink,
        .controlNotFound = sMakerControlNotFound,
        .nothingToSave = sMakerNothingToSave,
        .noName = sMakerNoName,
    };
}

maker::MakerTexts makerTexts()
{
    return {
        .draft = draftTexts(),
        .noPage = sMakerNoPage,
        .newTemplate = sMakerNewTemplate,
        .found = sMakerFound,
        .nothingFound = sMakerNothingFound,
        .nextSet = sMakerNextSet,
        .noNext = sMakerNoNext,
        .clickPart = sMakerClickPart,
        .clickNext = sMakerClickNext,
        .clickDetailLink = sMakerClickDetailLink,
        .clickDetailPart = sMakerClickDetailPart,
        .noDetailLink = sMakerNoDetailLink,
        .openingDetail = sMakerOpeningDetail,
        .detailTimeout = sMakerDetailTimeout,
        .detailNotLoaded = sMakerDetailNotLoaded,
        .outside = sMakerOutside,
        .columnAdded = sMakerColumnAdded,
        .fewRecords = sMakerFewRecords,
        .detailLinkSet = sMakerDetailLinkSet,
        .replace = sMakerReplace,
        .kept = sMakerKept,
        .saved = sMakerSaved,
        .savedWithDetails = sMakerSavedWithDetails,
        .cannotSave = sMakerCannotSave,
    };
}

maker::MakerPanelTexts makerPanelTexts()
{
    // The panel's labels and button texts; WireTemplateMaker passes these together with makerTexts
    // when it builds the panel.
    return {
        .title = sMakerTitle,
        .name = sMakerName,
        .columns = sMakerColumns,
        .remove = sMakerRemove,
        .left = sMakerLeft,
        .right = sMakerRight,
        .addColumn = sMakerAddColumn,
        .pickNext = sMakerPickNext,
        .pickDetailLink = sMakerPickDetailLink,
        .addDetailColumn = sMakerAddDetailColumn,
        .preview = sMakerPreview,
        .cancelPick = sMakerCancelPick,
        .save = sMakerSave,
        .close = sMakerClose,
        .key = sMakerKey,
        .keyMark = sMakerKeyMark,
    };
}
