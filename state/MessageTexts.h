#pragma once

#include <QString>

// Message texts set from the language file; empty until it is applied.
extern QString sNoTemplate;
extern QString sNoValidTemplate;
extern QString sSlowProcess;
extern QString sLinesInGrid;
extern QString sBrowserReady;
extern QString sNosaveExcel1;
extern QString sNosaveExcel2;

// Texts of the capture and the templates beyond those above; English until
// the language file says otherwise.
extern QString sTemplateInUse;        // opening a template during a run
extern QString sTemplateStillRunning; // a template's hook has not returned
extern QString sRunCompleted;         // " Your extraction has been completed."
extern QString sRunStopped;           // the user stopped the run
extern QString sRunNoRecords;         // a run that found no record at all
extern QString sRunCutShort;          // a run ended by a failure: %1 the reason
extern QString sPageNotLoaded;        // %1 page number, %2 address, %3 reason
extern QString sTemplateSilent;       // %1 template, %2 hook
extern QString sTemplateFailed;       // %1 template, %2 "Hook: message"
extern QString sDetailPagesNotLoaded; // %1 how many
