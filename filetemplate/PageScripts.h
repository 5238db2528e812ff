#pragma once

// The scripts a template file runs in pages, made from its settings.

#include "TemplateFile.h"

#include <QJsonObject>
#include <QString>

namespace filetemplate {

// The functions the scripts call: the kit's text helper and page.js.
QString PageScriptLibrary();
// The functions of detect.js, with those of PageScriptLibrary.
QString DetectionScriptLibrary();

// library followed by a call of function with cfg as its argument.
QString CallScript(const QString &library, const char *function, const QJsonObject &cfg);

// Settings of vintraRecords: the record and column selectors. At most
// maxRecords records are read in one call, and the call stops after about
// budgetMs; the rest of the page is then reported as left out.
QJsonObject RecordsConfig(const TemplateSettings &settings, bool onlyNew, int maxRecords, int budgetMs);
// Settings of vintraDetail: the detail columns only.
QJsonObject DetailConfig(const TemplateSettings &settings);
// Settings of vintraControl and the calls on it.
QJsonObject ControlConfig(const NextPageSettings &next);

// Every selector of settings with where it is written, for a check before use.
struct NamedSelector {
    QString selector;
    QString field;   // e.g. "columns[2].selector"
};
std::vector<NamedSelector> SelectorsOf(const TemplateSettings &settings);

} // namespace filetemplate
