/*
 * Builds the script text a template runs in pages. The script libraries are the kit's text helper
 * joined to Qt resource scripts, the config objects are JSON made from template settings, and
 * CallScript appends a call of one library function to a library. SelectorsOf lists every selector
 * that is set, each with the name of the field it came from.
 */
#include "PageScripts.h"

#include "PluginKit.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace filetemplate {

namespace {
QString Resource(const QString &path)
{
    QFile file(path);
    // An unopenable resource throws std::runtime_error rather than returning an empty script.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing resource " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}
}

QString PageScriptLibrary()
{
    // The kit's text helper comes first, then page.js. DetectionScriptLibrary appends captions.js
    // and detect.js after both.
    return QString::fromUtf8(vintra::kit::TextScript.data(), qsizetype(vintra::kit::TextScript.size()))
           + Resource(QStringLiteral(":/filetemplate/page.js"));
}

QString DetectionScriptLibrary()
{
    return PageScriptLibrary() + Resource(QStringLiteral(":/filetemplate/captions.js"))
           + Resource(QStringLiteral(":/filetemplate/detect.js"));
}

QString CallScript(const QString &library, const char *function, const QJsonObject &cfg)
{
    // Compact JSON is a valid script object literal. For example, function "vintraDetail" with
    // {"columns":[]} gives the library, a newline, then vintraDetail({"columns":[]});
    return library + QLatin1Char('\n') + QLatin1String(function) + QLatin1Char('(')
           + QString::fromUtf8(QJsonDocument(cfg).toJson(QJsonDocument::Compact)) + QStringLiteral(");");
}

namespace {
QJsonObject ColumnConfig(const ColumnSettings &c)
{
    // fallback is the string "text" when textFallback is set, otherwise an empty string.
    return QJsonObject{{QStringLiteral("selector"), c.selector},
                       {QStringLiteral("attribute"), c.attribute},
                       {QStringLiteral("fallback"), c.textFallback ? QStringLiteral("text") : QString()},
                       {QStringLiteral("own"), c.ownText},
                       {QStringLiteral("detail"), c.detail}};
}
}

QJsonObject RecordsConfig(const TemplateSettings &settings, bool onlyNew, int maxRecords, int budgetMs)
{
    QJsonArray columns;
    for (const ColumnSettings &c : settings.columns)
        columns.append(ColumnConfig(c));
    // detailLink stays empty when no column is a detail column.
    return QJsonObject{{QStringLiteral("records"), settings.records},
                       {QStringLiteral("columns"), columns},
                       {QStringLiteral("detailLink"), settings.hasDetailColumns() ? settings.detail.link : QString()},
                       {QStringLiteral("onlyNew"), onlyNew},
                       {QStringLiteral("maxRecords"), maxRecords},
                       {QStringLiteral("budgetMs"), budgetMs}};
}

QJsonObject DetailConfig(const TemplateSettings &settings)
{
    // Only detail columns are sent, in column order, so the script's values line up with the
    // detail columns alone.
    QJsonArray columns;
    for (const ColumnSettings &c : settings.columns)
        if (c.detail)
            columns.append(ColumnConfig(c));
    return QJsonObject{{QStringLiteral("columns"), columns}};
}

QJsonObject ControlConfig(const NextPageSettings &next)
{
    return QJsonObject{{QStringLiteral("kind"), NextKindName(next.kind)},
                       {QStringLiteral("selector"), next.selector},
                       {QStringLiteral("text"), next.text},
                       {QStringLiteral("pageNumber"), next.pageNumber}};
}

std::vector<NamedSelector> SelectorsOf(const TemplateSettings &settings)
{
    // records comes first, then each column's selector named by its index, for example
    // "columns[2].selector".
    std::vector<NamedSelector> all{{settings.records, QStringLiteral("records")}};
    for (std::size_t k = 0; k < settings.columns.size(); ++k)
        all.push_back({settings.columns[k].selector, QStringLiteral("columns[%1].selector").arg(k)});
    // The detail link and wait selectors are listed only when some column is a detail column.
    if (settings.hasDetailColumns()) {
        all.push_back({settings.detail.link, QStringLiteral("detail.link")});
        all.push_back({settings.detail.waitFor, QStringLiteral("detail.wait")});
    }
    all.push_back({settings.next.selector, QStringLiteral("next.selector")});
    all.push_back({settings.wait.selector, QStringLiteral("wait.selector")});
    std::vector<NamedSelector> given;
    // Empty selectors are dropped, so only the ones that are set get checked.
    for (const NamedSelector &s : all)
        if (!s.selector.isEmpty())
            given.push_back(s);
    return given;
}

} // namespace filetemplate
