#pragma once

#include "browser/NavigationTexts.h"
#include "capture/CaptureTexts.h"
#include "maker/MakerTexts.h"
#include "online/OnlineTexts.h"
#include "pages/PagesTexts.h"
#include "plugins/TemplateTexts.h"

// The subsystems' texts bound to the message texts the language file sets:
// a language applied later reaches them too.
CaptureTexts captureTexts();
ExtraDataTexts extraDataTexts();
TemplateTexts templateTexts();
NavigationTexts navigationTexts();
UpdateTexts updateTexts();
BugReportTexts bugReportTexts();
PagesTexts pagesTexts();
maker::DraftTexts draftTexts();
maker::MakerTexts makerTexts();
maker::MakerPanelTexts makerPanelTexts();
