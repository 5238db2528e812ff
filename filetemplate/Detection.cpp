/*
 * DetectTemplate waits for the page's element count to settle and runs the detection script with
 * the options as a JSON config. It turns the script's JSON answer into TemplateSettings: the
 * records selector, the columns, and the next-page control, or a scroll probe when no control is
 * named. It then reads records with those settings to size the grid columns and keep a preview
 * sample. DescribeDetection renders a Detection as terminal text, using the helpers in the
 * anonymous namespace to escape, measure and fit cells by display width.
 */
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

// Any name not listed, including the empty one when "kind" is absent, gives None, which the
// description reports as one page only.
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
    // Length is counted in UTF-16 units, and row.value yields an empty string for a short row. For
    // example, a longest text of 12 gives 12*7+16 = 100. An empty column gives 16, which is raised
    // to 60, and 50 gives 366, which is cut to 320.
    return int(std::clamp<qsizetype>(longest * 7 + 16, 60, 320));
}

// How many terminal columns a character takes: none for a combining mark
// or a joiner, two for a wide East Asian character or an emoji.
int CharWidth(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing || category == QChar::Other_Format)
        return 0;
    static const std::pair<char32_t, char32_t> wide[] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}};
    // A linear scan over the ranges; any other code point takes one column.
    for (const auto &[first, last] : wide)
        if (c >= first && c <= last)
            return 2;
    return 1;
}

// A cell as the table shows it: a bar inside a value is written "\|", so
// that it cannot be taken for a column's edge.
QString CellText(const QString &text)
{
    QString cell = text;
    // Cells are escaped before they are measured, so widths include the added backslash.
    cell.replace(QLatin1Char('|'), QStringLiteral("\\|"));
    return cell;
}

int DisplayWidth(const QString &text)
{
    int width = 0;
    // toUcs4 makes a surrogate pair count as one character.
    for (const char32_t c : text.toUcs4())
        width += CharWidth(c);
    return width;
}

// text padded or cut ("…") to take exactly width columns.
QString Fitted(const QString &text, int width)
{
    // A text that fits is padded with spaces. Otherwise characters are kept while they fit in
    // width - 1, leaving one column for the ellipsis. For example, "日本語" at width 4 keeps 日 (2
    // columns), stops at 本 since 4 > 3, and gives "日…" plus one space.
    if (DisplayWidth(text) <= width)
        return text + QString(width - DisplayWidth(text), QLatin1Char(' '));
    QString out;
    int used = 0;
    for (const char32_t c : text.toUcs4()) {
        const int w = CharWidth(c);
        if (used + w > width - 1)
            break;
        out += QString::fromUcs4(&c, 1);
        used += w;
    }
    return out + QChar(0x2026) + QString(width - 1 - used, QLatin1Char(' '));
}

} // namespace

Detection DetectTemplate(IHostDocument &document, const DetectionOptions &options)
{
    Detection d;
    const QString address = QString::fromStdString(toUtf8(document.GetURL()));
    // Only the counts before and after the wait are compared, so a page that ends with the same
    // element count reads as not drawn by script.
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
    // An answer that is not a JSON object parses to an empty object and is reported the same way
    // as no answer.
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
    if (!ok || o.isEmpty()) {
        d.reason = QStringLiteral("the page could not be searched (its script did not answer)");
        return d;
    }
    // capped is set before the found check, so it is kept even when nothing was found.
    d.capped = o.value(QStringLiteral("capped")).toBool();
    if (!o.value(QStringLiteral("found")).toBool()) {
        d.reason = o.value(QStringLiteral("reason")).toString();
        return d;
    }

    TemplateSettings &settings = d.settings;
    const QString title = QString::fromStdString(toUtf8(document.GetTitle())).simplified();
    // A title that is empty after simplifying falls back to the address's host.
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
    // This makes a found detection always carry at least one column; the added column has no
    // selector.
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
        // Scrolling is probed only when the records selector currently matches something.
        // scrollToEnd is given that count, and the page stays scrolled afterwards.
        const std::string records = settings.records.toStdString();
        const int shown = countOf(document, records);
        if (shown > 0 && scrollToEnd(document, records, shown, options.scrollProbeMs)) {
            settings.next.kind = NextKind::Scroll;
            settings.next.timeoutMs = 5000;
        }
    }
    // A 500 ms settle wait is kept in the settings only for pages that changed while settling
    // here.
    settings.wait.stableMs = d.drawnByScript ? 500 : 0;

    // Widths from a few more records than are shown.
    const PageRecords page = ReadPageRecords(document, settings, PageScriptLibrary(), false, 50);
    // The sample keeps only the first sampleRows rows, while the widths below use every row read.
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
    // The two-argument arg fills %2 and %3 in one pass, so a "%3" inside the selector is not
    // substituted again.
    QString text = QStringLiteral("Records: %1 on the page, selector \"%2\"%3\n")
                       .arg(d.recordCount)
                       .arg(settings.records, d.capped ? QStringLiteral(" (a very large page: judged on a part of it)")
                                                   : QString());
    const std::size_t columns = settings.columns.size();
    std::vector<int> widths(columns);
    for (std::size_t k = 0; k < columns; ++k) {
        int w = DisplayWidth(CellText(settings.columns[k].caption));
        for (const QStringList &row : d.sample)
            w = std::max(w, DisplayWidth(CellText(row.value(qsizetype(k)))));
        // For example, a column whose widest cell is 40 gets 28 columns, and its longer cells are
        // cut with "…".
        widths[k] = std::clamp(w, 3, 28);
    }
    auto line = [&](const QStringList &cells) {
        QStringList parts;
        for (std::size_t k = 0; k < columns; ++k)
            parts << Fitted(CellText(cells.value(qsizetype(k))), widths[k]);
        QString text = parts.join(QStringLiteral(" | "));
        // Trailing padding of the last column is trimmed so lines do not end in spaces.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text + QLatin1Char('\n');
    };
    QStringList captions;
    for (const ColumnSettings &c : settings.columns)
        captions << c.caption;
    text += line(captions);
    QStringList rule;
    for (int w : widths)
        rule << QString(w, QLatin1Char('-'));
    // "-+-" is three characters wide, like the " | " between cells, so the rule lines up with the
    // columns.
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
