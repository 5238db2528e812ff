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
