/*
 * Storage for the message texts the header declares; each stays empty until the language file sets
 * it.
 */
#include "MessageTexts.h"

QString sNoTemplate;
QString sNoValidTemplate;
QString sSlowProcess;
QString sLinesInGrid;
QString sBrowserReady;
QString sNosaveExcel1;
QString sNosaveExcel2;
