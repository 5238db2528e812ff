#include "MessageTexts.h"

QString sNoTemplate;
QString sNoValidTemplate;
QString sSlowProcess;
QString sLinesInGrid;
QString sBrowserReady;
QString sNosaveExcel1;
QString sNosaveExcel2;

QString sTemplateInUse = QStringLiteral("A capture is running with this template. Stop it before opening another.");
QString sTemplateStillRunning =
    QStringLiteral("The template has not finished its last step yet. Try again in a moment, or restart Vintra.");
QString sRunCompleted = QStringLiteral(" Your extraction has been completed.");
QString sRunStopped = QStringLiteral(" Capture stopped. The rows captured so far are in the grid.");
QString sRunNoRecords = QStringLiteral(" No records on this page - open a results page first.");
QString sRunCutShort = QStringLiteral(" Capture cut short: %1 The rows captured so far are in the grid.");
QString sPageNotLoaded = QStringLiteral("Page %1 (%2) could not be loaded: %3.");
QString sTemplateSilent = QStringLiteral("The template %1 did not answer (%2).");
QString sTemplateFailed = QStringLiteral("The template %1 failed in %2.");
QString sDetailPagesNotLoaded = QStringLiteral("%1 detail pages did not load.");
