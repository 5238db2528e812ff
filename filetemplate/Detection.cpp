#include "Detection.h"

#include "PageReading.h"
#include "PageScripts.h"

#include "PluginKit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace filetemplate {

using namespace vintra::kit;

namespace {

NextKind KindNamed(const QString &name)
{
    if (name == QLatin1String("link"))
        return NextKind::Link;
    if (name == QLatin1String("button"))
        return NextKind::Button;
    if (name == QLatin1String("loadMore"))
        return NextKind::LoadMore;
    if (name == QLatin1String("scroll"))
        return NextKind::Scroll;
    return NextKind::None;
}

// A grid width for a column from its caption and the values seen.
int WidthFor(const QString &caption, const std::vector<QStringList> &rows, std::size_t column)
{
    qsizetype longest = caption.size();
    for (const QStringList &row : rows)
        longest = std::max(longest, row.value(qsizetype(column)).size());
    return int(std::clamp<qsizetype>(longest * 7 + 16, 60, 320));
}

QString Shortened(const QString &text, int width)
{
    if (text.size() <= width)
        return text.leftJustified(width, QLatin1Char(' '));
    return text.left(width - 1) + QChar(0x2026);
}

} // namespace

Detection DetectTemplate(IHostDocument &document, const DetectionOptions &options)
{
    Detection d;
    const QString address = QString::fromStdString(toUtf8(document.GetURL()));
    const int before = countOf(document, "*");
    waitForStableCount(document, "*", options.settleMs, options.settleTimeoutMs);
    d.drawnByScript = countOf(document, "*") != before;

    const QJsonObject cfg{{QStringLiteral("budgetMs"), options.budgetMs},
                          {QStringLiteral("maxElements"), options.maxElements},
                          {QStringLiteral("maxChildren"), options.maxChildren},
                          {QStringLiteral("minScore"), 0.3}};
    bool ok = false;
    const std::string answer =
        evalScript(document, CallScript(DetectionScriptLibrary(), "vintraDetect", cfg).toStdString(), &ok);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
    if (!ok || o.isEmpty()) {
        d.reason = QStringLiteral("the page could not be searched (its script did not answer)");
        return d;
    }
    d.capped = o.value(QStringLiteral("capped")).toBool();
    if (!o.value(QStringLiteral("found")).toBool()) {
        d.reason = o.value(QStringLiteral("reason")).toString();
        return d;
    }

    TemplateSettings &settings = d.settings;
    const QString title = QString::fromStdString(toUtf8(document.GetTitle())).simplified();
    settings.name = title.isEmpty() ? QUrl(address).host() : title;
    settings.note = QStringLiteral("found on ") + address;
    settings.start = address;
    settings.records = o.value(QStringLiteral("records")).toString();
    d.recordCount = o.value(QStringLiteral("count")).toInt();
    for (const QJsonValue &v : o.value(QStringLiteral("columns")).toArray()) {
        const QJsonObject c = v.toObject();
        ColumnSettings column;
        column.caption = c.value(QStringLiteral("caption")).toString();
        column.selector = c.value(QStringLiteral("selector")).toString();
        column.attribute = c.value(QStringLiteral("attribute")).toString();
        column.textFallback = c.value(QStringLiteral("fallback")).toString() == QLatin1String("text");
        column.ownText = c.value(QStringLiteral("own")).toBool();
        settings.columns.push_back(column);
    }
    if (settings.columns.empty()) {
        ColumnSettings whole; // the record's whole text
        whole.caption = QStringLiteral("Text");
        settings.columns.push_back(whole);
    }

    const QJsonObject next = o.value(QStringLiteral("next")).toObject();
    if (!next.isEmpty()) {
        settings.next.kind = KindNamed(next.value(QStringLiteral("kind")).toString());
        settings.next.selector = next.value(QStringLiteral("selector")).toString();
        settings.next.text = next.value(QStringLiteral("text")).toString();
        settings.next.pageNumber = next.value(QStringLiteral("pageNumber")).toBool();
        d.nextLabel = o.value(QStringLiteral("nextLabel")).toString();
        d.nextAddress = o.value(QStringLiteral("nextAddress")).toString();
    } else {
        const std::string records = settings.records.toStdString();
        const int shown = countOf(document, records);
        if (shown > 0 && scrollToEnd(document, records, shown, options.scrollProbeMs)) {
            settings.next.kind = NextKind::Scroll;
            settings.next.timeoutMs = 5000;
        }
    }
    settings.wait.stableMs = d.drawnByScript ? 500 : 0;

    // Widths from a few more records than are shown.
    const PageRecords page = ReadPageRecords(document, settings, PageScriptLibrary(), false, 50);
    for (std::size_t r = 0; r < page.rows.size() && int(r) < options.sampleRows; ++r)
        d.sample.push_back(page.rows[r]);
    for (std::size_t k = 0; k < settings.columns.size(); ++k)
        settings.columns[k].width = WidthFor(settings.columns[k].caption, page.rows, k);
    d.found = true;
    return d;
}

QString DescribeDetection(const Detection &d)
{
    if (!d.found)
        return QStringLiteral("No records found: %1.\n").arg(d.reason);
    const TemplateSettings &settings = d.settings;
    QString text = QStringLiteral("Records: %1 on the page, selector \"%2\"%3\n")
                       .arg(d.recordCount)
                       .arg(settings.records, d.capped ? QStringLiteral(" (a very large page: judged on a part of it)")
                                                   : QString());
    const std::size_t columns = settings.columns.size();
    std::vector<int> widths(columns);
    for (std::size_t k = 0; k < columns; ++k) {
        qsizetype w = settings.columns[k].caption.size();
        for (const QStringList &row : d.sample)
            w = std::max(w, row.value(qsizetype(k)).size());
        widths[k] = int(std::clamp<qsizetype>(w, 3, 28));
    }
    auto line = [&](const QStringList &cells) {
        QStringList parts;
        for (std::size_t k = 0; k < columns; ++k)
            parts << Shortened(cells.value(qsizetype(k)), widths[k]);
        return parts.join(QStringLiteral(" | ")).trimmed() + QLatin1Char('\n');
    };
    QStringList captions;
    for (const ColumnSettings &c : settings.columns)
        captions << c.caption;
    text += line(captions);
    QStringList rule;
    for (int w : widths)
        rule << QString(w, QLatin1Char('-'));
    text += rule.join(QStringLiteral("-+-")) + QLatin1Char('\n');
    for (const QStringList &row : d.sample)
        text += line(row);
    switch (settings.next.kind) {
    case NextKind::None:
        text += QStringLiteral("Next page: none found (one page only)\n");
        break;
    case NextKind::Link:
        text += QStringLiteral("Next page: link \"%1\" (%2) to %3\n")
                    .arg(d.nextLabel, settings.next.selector, d.nextAddress.isEmpty() ? QStringLiteral("-") : d.nextAddress);
        break;
    case NextKind::Button:
        text += QStringLiteral("Next page: button \"%1\" (%2), redraws the records in place\n")
                    .arg(d.nextLabel, settings.next.selector);
        break;
    case NextKind::LoadMore:
        text += QStringLiteral("Next page: \"load more\" button \"%1\" (%2)\n").arg(d.nextLabel, settings.next.selector);
        break;
    case NextKind::Scroll:
        text += QStringLiteral("Next page: an endless list, more records come when scrolled to the end\n");
        break;
    }
    return text;
}

} // namespace filetemplate
