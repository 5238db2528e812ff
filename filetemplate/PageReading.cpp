#include "PageReading.h"

#include "PageScripts.h"
#include "PageTexts.h"

#include "PluginKit.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <memory>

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

// The detail pages read from their text (see ReadDetails): the values of
// those read, and how each link ended.
struct FetchedDetails {
    std::vector<QStringList> rows;
    std::vector<Outcome> outcomes;
};

bool SameSite(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

// A page the site keeps for a signed-in browser or refuses to a program
// (HTTP authentication, a check of who asks) may still show in a browser.
bool RefusedThisWay(const PageText &answer)
{
    return answer.outcome == PageText::Outcome::Answered
           && (answer.status == 401 || answer.status == 403 || answer.status == 407);
}

// Most of pages' text read in one script call (one larger page goes alone).
constexpr qsizetype MaxBytesPerRead = 4 << 20;

// Reads the detail columns of pages fetched as text in the list page, which
// parses each without running it. A page whose text cannot be decoded with
// certainty, or lacks a column, stays to be loaded in a browser. The first
// call leaves the reading function in the page (installed), so that the
// calls that follow need not send the whole library again.
void ReadTexts(IHostDocument &listPage, const TemplateSettings &settings, const QString &library,
               const std::vector<PageText> &texts, bool &installed, FetchedDetails &out)
{
    const int width = DetailColumnCount(settings);
    QJsonArray pages;
    for (const PageText &t : texts)
        pages.append(QJsonObject{{QStringLiteral("address"), t.address},
                                 {QStringLiteral("type"), t.contentType},
                                 {QStringLiteral("bytes"), QString::fromLatin1(t.body.toBase64())}});
    QJsonObject cfg = DetailConfig(settings);
    cfg.insert(QStringLiteral("pages"), pages);
    const QString call = QStringLiteral("window.vintraDetailRead(%1);")
                             .arg(QString::fromUtf8(QJsonDocument(cfg).toJson(QJsonDocument::Compact)));
    bool ok = false;
    QString answer;
    if (installed)
        answer = Eval(listPage, call, &ok);
    if (!ok) {
        answer = Eval(listPage, library + QStringLiteral("\nwindow.vintraDetailRead = vintraDetailRead;\n") + call, &ok);
        installed = ok;
    }
    const QJsonArray rows = QJsonDocument::fromJson(answer.toUtf8()).array();
    for (qsizetype k = 0; ok && k < rows.size() && k < qsizetype(texts.size()); ++k) {
        if (!rows.at(k).isArray())
            continue;
        QStringList values;
        for (const QJsonValue &v : rows.at(k).toArray())
            values << v.toString();
        while (values.size() < width)
            values << QString();
        const auto index = std::size_t(texts[std::size_t(k)].ticket);
        out.rows[index] = values;
        out.outcomes[index] = Outcome::Read;
    }
}

FetchedDetails FetchDetails(IHostDocument &listPage, PageTextSource *source, const TemplateSettings &settings,
                            const QString &library, const QStringList &links, int atOnce,
                            const std::function<bool()> &stopRequested)
{
    FetchedDetails out;
    out.rows.assign(std::size_t(links.size()), QStringList(DetailColumnCount(settings)));
    out.outcomes.assign(std::size_t(links.size()), Outcome::InBrowser);
    if (!source)
        return out;
    // Only pages of the records' own site: what it sends its visitors.
    const QString listAddress = QString::fromStdString(vintra::kit::documentText(listPage, listPage.GetURL()));
    const QUrl site(listAddress);
    std::deque<int> toAsk;
    for (qsizetype k = 0; k < links.size(); ++k) {
        if (links[k].isEmpty())
            out.outcomes[std::size_t(k)] = Outcome::Read;
        else if (SameSite(site.resolved(QUrl(links[k])), site))
            toAsk.push_back(int(k));
    }
    const std::unique_ptr<PageTextRequests> requests = source->open();
    const int timeoutMs = std::max(1, settings.detail.timeoutMs);
    std::vector<int> tries(std::size_t(links.size()), 0);
    bool installed = false;
    int asked = 0;
    const auto askMore = [&] {
        while (asked < std::max(1, atOnce) && !toAsk.empty() && !stopRequested()) {
            const int k = toAsk.front();
            toAsk.pop_front();
            ++tries[std::size_t(k)];
            ++asked;
            requests->request(k, site.resolved(QUrl(links[k])).toString(), listAddress, timeoutMs);
        }
    };
    askMore();
    // Every request ends within its deadline, twice at most; the pages are
    // asked for atOnce at a time.
    const qint64 rounds = (links.size() + std::max(1, atOnce) - 1) / std::max(1, atOnce);
    const QDeadlineTimer deadline(2 * (rounds + 1) * qint64(timeoutMs) + 5000);
    QElapsedTimer quiet;
    quiet.start();
    while (asked > 0 && !stopRequested() && !deadline.hasExpired()) {
        std::vector<PageText> answers = requests->answers(100);
        if (answers.empty()) {
            // Slow pages: the list page must still be there to read them,
            // and the host sees the template at work.
            if (quiet.hasExpired(1000)) {
                bool alive = false;
                evalScript(listPage, "1", &alive);
                if (!alive)
                    break;
                quiet.restart();
            }
            continue;
        }
        quiet.restart();
        std::vector<PageText> toRead;
        for (PageText &a : answers) {
            --asked;
            const auto k = std::size_t(a.ticket);
            const bool html = a.contentType.isEmpty() || a.contentType.contains(QLatin1String("html"), Qt::CaseInsensitive);
            const bool answered = a.outcome == PageText::Outcome::Answered && a.status >= 200 && a.status < 300;
            if (a.outcome == PageText::Outcome::Unreachable || (answered && !html) || RefusedThisWay(a))
                continue; // to a browser
            if (answered) {
                toRead.push_back(std::move(a));
                continue;
            }
            // An error status, or no answer in time: once more, then told.
            if (tries[k] < 2)
                toAsk.push_front(a.ticket);
            else
                out.outcomes[k] = Outcome::Failed;
        }
        // The site works on the next pages while these are read.
        askMore();
        while (!toRead.empty() && !stopRequested()) {
            std::vector<PageText> batch;
            qsizetype bytes = 0;
            while (!toRead.empty() && (batch.empty() || bytes + toRead.back().body.size() <= MaxBytesPerRead)) {
                bytes += toRead.back().body.size();
                batch.push_back(std::move(toRead.back()));
                toRead.pop_back();
            }
            ReadTexts(listPage, settings, library, batch, installed, out);
        }
    }
    return out;
}

// Loads the pages of the links that are not empty in browsers, several at
// once, and reads their detail columns into out. A page not read within the
// deadline (the element awaited never came, its script did not answer) is
// loaded once more, then counted as not read, as one that did not load is:
// under load, what such a page gives is not its content, and empty fields
// must not pass for the page's own.
void LoadDetails(IHostBrowser &browser, const TemplateSettings &settings, const QString &library, const QStringList &links,
                 const std::function<bool()> &stopRequested, DetailRows &out)
{
    const int width = DetailColumnCount(settings);
    const std::string script = CallScript(library, "vintraDetail", DetailConfig(settings)).toStdString();
    QStringList toLoad = links;
    for (int round = 0; round < 2 && !stopRequested(); ++round) {
        std::vector<std::string> addresses;
        addresses.reserve(std::size_t(toLoad.size()));
        for (const QString &link : toLoad)
            addresses.push_back(link.toStdString());
        QStringList again(toLoad.size());
        bool anyAgain = false;
        vintra::kit::loadPagesInOrder(browser, addresses, settings.detail.timeoutMs, stopRequested,
                                      [&](std::size_t k, IHostDocument *page) {
            const QString &link = toLoad[qsizetype(k)];
            if (link.isEmpty())
                return;
            bool ok = page != nullptr;
            // Under load a lent browser has been seen to answer with the blank
            // page it waited on: that is not the detail page, whatever it says.
            if (ok) {
                const std::string shown = vintra::kit::documentText(*page, page->GetURL());
                ok = !shown.empty() && shown != "about:blank";
            }
            if (ok && !settings.detail.waitFor.isEmpty() && !stopRequested())
                ok = vintra::kit::waitForSelector(*page, settings.detail.waitFor.toStdString(),
                                                  settings.detail.timeoutMs);
            QStringList values;
            if (ok && !stopRequested()) {
                const std::string answer = evalScript(*page, script, &ok);
                for (const QJsonValue &v : QJsonDocument::fromJson(QByteArray::fromStdString(answer)).array())
                    values << v.toString();
            }
            if (ok) {
                while (values.size() < width)
                    values << QString();
                out.rows[k] = values;
            } else if (stopRequested()) {
                return;
            } else if (!page || round > 0) {
                out.unread << link; // one that did not load was tried twice already
            } else {
                again[qsizetype(k)] = link;
                anyAgain = true;
            }
        });
        if (!anyAgain)
            return;
        toLoad = again;
    }
}
}

DetailRows ReadDetails(IHostDocument &listPage, IHostBrowser &browser, const TemplateSettings &settings,
                       const QString &library, const QStringList &links, PageTextSource *texts, int fetchesAtOnce,
                       const std::function<bool()> &stopRequested)
{
    DetailRows out;
    out.rows.assign(std::size_t(links.size()), QStringList(DetailColumnCount(settings)));
    QStringList toLoad = links;
    if (!settings.detail.inBrowser && settings.detail.waitFor.isEmpty()) {
        const FetchedDetails fetched = FetchDetails(listPage, texts, settings, library, links, fetchesAtOnce, stopRequested);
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
