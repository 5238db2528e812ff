#include "PageReading.h"

#include "PageScripts.h"

#include "PluginKit.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>

namespace filetemplate {

using vintra::kit::evalScript;
using vintra::kit::HostRef;

namespace {
QString Eval(IHostDocument &document, const QString &script, bool *ok)
{
    return QString::fromStdString(evalScript(document, script.toStdString(), ok));
}

int DetailColumnCount(const TemplateSettings &settings)
{
    int n = 0;
    for (const ColumnSettings &c : settings.columns)
        n += c.detail ? 1 : 0;
    return n;
}
}

PageRecords ReadPageRecords(IHostDocument &document, const TemplateSettings &settings, const QString &library, bool onlyNew,
                            int maxRecords)
{
    PageRecords page;
    bool ok = false;
    const QString answer = Eval(
        document, CallScript(library, "vintraRecords", RecordsConfig(settings, onlyNew, maxRecords, ReadBudgetMs)), &ok);
    const QJsonObject o = QJsonDocument::fromJson(answer.toUtf8()).object();
    if (!ok || o.isEmpty())
        return page;
    page.ok = true;
    page.total = o.value(QStringLiteral("total")).toInt();
    page.truncated = o.value(QStringLiteral("truncated")).toBool();
    const QJsonArray rows = o.value(QStringLiteral("rows")).toArray();
    const QJsonArray links = o.value(QStringLiteral("links")).toArray();
    page.rows.reserve(rows.size());
    for (const QJsonValue &row : rows) {
        QStringList values;
        for (const QJsonValue &v : row.toArray())
            values << v.toString();
        while (values.size() < qsizetype(settings.columns.size()))
            values << QString();
        page.rows.push_back(values);
    }
    for (const QJsonValue &link : links)
        page.links << link.toString();
    for (const QJsonValue &m : o.value(QStringLiteral("missing")).toArray())
        page.missing.push_back(m.toInt());
    return page;
}

QString FindBadSelector(IHostDocument &document, const TemplateSettings &settings, const QString &library)
{
    QJsonArray selectors;
    const std::vector<NamedSelector> named = SelectorsOf(settings);
    for (const NamedSelector &s : named)
        selectors.append(s.selector);
    bool ok = false;
    const QString bad = Eval(document,
                             library + QStringLiteral("\nvintraBadSelector(")
                                 + QString::fromUtf8(QJsonDocument(selectors).toJson(QJsonDocument::Compact))
                                 + QStringLiteral(");"),
                             &ok);
    if (!ok || bad.isEmpty())
        return {};
    for (const NamedSelector &s : named)
        if (s.selector == bad)
            return s.field + QStringLiteral(": ") + s.selector;
    return bad;
}

bool WaitForRecords(IHostDocument &document, const TemplateSettings &settings)
{
    const QString awaited = settings.wait.selector.isEmpty() ? settings.records : settings.wait.selector;
    if (!vintra::kit::waitForSelector(document, awaited.toStdString(), settings.wait.timeoutMs))
        return false;
    if (settings.wait.stableMs > 0)
        vintra::kit::waitForStableCount(document, settings.records.toStdString(), settings.wait.stableMs, settings.wait.timeoutMs);
    return true;
}

namespace {
enum class Outcome { Read, InBrowser, Failed };

// The detail pages read from their text by the list page (see
// ReadDetails): the values of those read, and how each link ended.
struct FetchedDetails {
    std::vector<QStringList> rows;
    std::vector<Outcome> outcomes;
};

FetchedDetails FetchDetails(IHostDocument &listPage, const TemplateSettings &settings, const QString &library,
                            const QStringList &links, int atOnce, const std::function<bool()> &stopRequested)
{
    const int width = DetailColumnCount(settings);
    FetchedDetails out;
    out.rows.assign(std::size_t(links.size()), QStringList(width));
    out.outcomes.assign(std::size_t(links.size()), Outcome::InBrowser);
    static std::atomic<unsigned> runs{0};
    const QString token = QStringLiteral("d%1").arg(++runs);
    QJsonObject cfg = DetailConfig(settings);
    cfg.insert(QStringLiteral("token"), token);
    cfg.insert(QStringLiteral("links"), QJsonArray::fromStringList(links));
    cfg.insert(QStringLiteral("atOnce"), std::max(1, atOnce));
    cfg.insert(QStringLiteral("timeoutMs"), std::max(1, settings.detail.timeoutMs));
    bool ok = false;
    if (Eval(listPage, CallScript(library, "vintraDetailFetch", cfg), &ok) != QLatin1String("started") || !ok)
        return out; // all to the browsers
    const std::string quoted = vintra::kit::jsString(token.toStdString());
    const std::string poll = "typeof vintraDetailPoll !== 'function' || vintraDetailPoll(" + quoted + ")";
    // The page settles every link within two deadlines a request; the
    // requests run atOnce at a time. The slices let a stop end the wait.
    const qint64 rounds = (links.size() + std::max(1, atOnce) - 1) / std::max(1, atOnce);
    QDeadlineTimer deadline(2 * (rounds + 1) * qint64(std::max(1, settings.detail.timeoutMs)) + 5000);
    while (!stopRequested() && !deadline.hasExpired()) {
        if (vintra::kit::waitForScript(listPage, poll, 500))
            break;
        bool answers = false;
        evalScript(listPage, "1", &answers);
        if (!answers)
            break; // the page is gone or closed to the template
    }
    const std::string taken =
        evalScript(listPage, "typeof vintraDetailTaken === 'function' ? vintraDetailTaken(" + quoted + ") : ''", &ok);
    if (stopRequested() || !ok)
        return out;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(taken)).object();
    const QJsonArray how = o.value(QStringLiteral("how")).toArray();
    const QJsonArray rows = o.value(QStringLiteral("rows")).toArray();
    for (qsizetype k = 0; k < links.size() && k < how.size(); ++k) {
        const QString outcome = how.at(k).toString();
        if (outcome == QLatin1String("empty")) {
            out.outcomes[std::size_t(k)] = Outcome::Read;
        } else if (outcome == QLatin1String("failed")) {
            out.outcomes[std::size_t(k)] = Outcome::Failed;
        } else if (outcome == QLatin1String("read")) {
            QStringList values;
            for (const QJsonValue &v : rows.at(k).toArray())
                values << v.toString();
            while (values.size() < width)
                values << QString();
            out.rows[std::size_t(k)] = values;
            out.outcomes[std::size_t(k)] = Outcome::Read;
        }
    }
    return out;
}

// Loads the pages of the links that are not empty in browsers, several at
// once, and reads their detail columns into out.
void LoadDetails(IHostBrowser &browser, const TemplateSettings &settings, const QString &library, const QStringList &links,
                 const std::function<bool()> &stopRequested, DetailRows &out)
{
    const int width = DetailColumnCount(settings);
    const std::string script = CallScript(library, "vintraDetail", DetailConfig(settings)).toStdString();
    std::vector<std::string> addresses;
    addresses.reserve(std::size_t(links.size()));
    for (const QString &link : links)
        addresses.push_back(link.toStdString());
    vintra::kit::loadPagesInOrder(browser, addresses, settings.detail.timeoutMs, stopRequested,
                                  [&](std::size_t k, IHostDocument *page) {
        const QString &link = links[qsizetype(k)];
        if (link.isEmpty())
            return;
        bool ok = false;
        if (page && !settings.detail.waitFor.isEmpty() && !stopRequested())
            vintra::kit::waitForSelector(*page, settings.detail.waitFor.toStdString(), settings.detail.timeoutMs);
        if (page && !stopRequested()) {
            const std::string answer = evalScript(*page, script, &ok);
            QStringList values;
            for (const QJsonValue &v : QJsonDocument::fromJson(QByteArray::fromStdString(answer)).array())
                values << v.toString();
            while (values.size() < width)
                values << QString();
            out.rows[k] = values;
        }
        if (!ok && !stopRequested())
            out.unread << link;
    });
}
}

DetailRows ReadDetails(IHostDocument &listPage, IHostBrowser &browser, const TemplateSettings &settings,
                       const QString &library, const QStringList &links, int fetchesAtOnce,
                       const std::function<bool()> &stopRequested)
{
    DetailRows out;
    out.rows.assign(std::size_t(links.size()), QStringList(DetailColumnCount(settings)));
    QStringList toLoad = links;
    if (!settings.detail.inBrowser && settings.detail.waitFor.isEmpty()) {
        const FetchedDetails fetched = FetchDetails(listPage, settings, library, links, fetchesAtOnce, stopRequested);
        for (qsizetype k = 0; k < links.size(); ++k) {
            const Outcome outcome = fetched.outcomes[std::size_t(k)];
            if (outcome == Outcome::InBrowser)
                continue;
            out.rows[std::size_t(k)] = fetched.rows[std::size_t(k)];
            if (outcome == Outcome::Failed && !links[k].isEmpty())
                out.unread << links[k];
            toLoad[k].clear();
        }
    }
    if (!stopRequested())
        LoadDetails(browser, settings, library, toLoad, stopRequested, out);
    return out;
}

DetailTextCheck CheckDetailText(IHostDocument &document, const TemplateSettings &settings, const QString &library)
{
    bool ok = false;
    if (Eval(document, CallScript(library, "vintraDetailTextCheck", DetailConfig(settings)), &ok)
            != QLatin1String("started")
        || !ok)
        return DetailTextCheck::Unknown;
    const char *answered = "window.__vintraTextCheck !== ''";
    if (!vintra::kit::waitForScript(document, answered, std::max(1, settings.detail.timeoutMs)))
        return DetailTextCheck::Unknown;
    const QString answer = Eval(document, QStringLiteral("window.__vintraTextCheck"), &ok);
    if (answer == QLatin1String("same"))
        return DetailTextCheck::Same;
    if (answer == QLatin1String("different"))
        return DetailTextCheck::Different;
    if (answer == QLatin1String("missing"))
        return DetailTextCheck::Missing;
    return DetailTextCheck::Unknown;
}

ColumnFilters::ColumnFilters(const TemplateSettings &settings)
{
    for (const ColumnSettings &c : settings.columns) {
        expressions_.emplace_back(c.regex);
        expressions_.back().optimize();
    }
}

QString ColumnFilters::apply(std::size_t column, const QString &value) const
{
    if (column >= expressions_.size() || expressions_[column].pattern().isEmpty())
        return value;
    const QRegularExpressionMatch m = expressions_[column].match(value);
    if (!m.hasMatch())
        return QString();
    const QString kept = expressions_[column].captureCount() > 0 ? m.captured(1) : m.captured(0);
    return kept.simplified();
}

} // namespace filetemplate
