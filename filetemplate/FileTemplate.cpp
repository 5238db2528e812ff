/*
 * FileTemplate runs a template file page by page. The host calls extractRecords on each page and
 * then nextPage to move on. The two share endOfRun_ and continuing_: nextPage refuses after a
 * failed read, and the read after a scroll or load-more turn takes only the added records.
 * Selectors are checked once per object, each distinct problem is told once through tell, and
 * detail columns are filled from detail pages when wantsEmail is on and detail columns exist.
 */
#include "FileTemplate.h"

#include "PageScripts.h"

#include <QFileInfo>

namespace filetemplate {

using namespace vintra::kit;

FileTemplate::FileTemplate(TemplateSettings settings, const QString &fileName)
    : settings_(std::move(settings)), fileName_(fileName), library_(PageScriptLibrary()), filters_(settings_)
{
}

std::vector<Column> FileTemplate::columns() const
{
    std::vector<Column> out;
    for (const ColumnSettings &c : settings_.columns)
        out.push_back(Column{c.caption.toStdString(), c.width, c.key});
    return out;
}

void FileTemplate::tell(const QString &message)
{
    // Texts are compared with the file name and page included, so the same problem on another page
    // is told again. The handler hears only new texts.
    const QString text = fileName_ + QStringLiteral(": ") + message;
    if (problems_.contains(text))
        return;
    problems_ << text;
    if (problemHandler_)
        problemHandler_(text);
}

Records FileTemplate::extractRecords(IHostDocument &document)
{
    // The flag is consumed here, so only the read directly after a takeMore turn is partial.
    const bool onlyNew = continuing_;
    continuing_ = false;
    endOfRun_ = false;
    // A failed check is not recorded as done, but it sets endOfRun_, so nextPage ends the run.
    if (!selectorsChecked_) {
        const QString bad = FindBadSelector(document, settings_, library_);
        if (!bad.isEmpty()) {
            tell(QStringLiteral("%1 is not a valid CSS selector. Nothing was captured.").arg(bad));
            endOfRun_ = true;
            return {};
        }
        selectorsChecked_ = true;
    }
    // The wait is skipped for a continued read because the page's records are already there.
    if (!onlyNew)
        WaitForRecords(document, settings_);
    PageRecords page = ReadPageRecords(document, settings_, library_, onlyNew);
    const QString address = QString::fromStdString(toUtf8(document.GetURL()));
    if (!page.ok) {
        tell(QStringLiteral("the page %1 could not be read. Nothing was captured from it.").arg(address));
        endOfRun_ = true;
        return {};
    }
    if (page.total == 0) {
        tell(QStringLiteral("the records selector \"%1\" matches nothing on %2. Nothing was captured from that page.")
                 .arg(settings_.records, address));
        endOfRun_ = true;
        return {};
    }
    // The set keeps a missing column to one message per run; tell alone would repeat it for each
    // address.
    for (int k : page.missing)
        if (columnsToldMissing_.insert(k).second)
            tell(QStringLiteral("the column \"%1\" (selector \"%2\") is found in none of the records on %3; "
                                "it stays empty there.")
                     .arg(settings_.columns[std::size_t(k)].caption, settings_.columns[std::size_t(k)].selector, address));
    if (page.truncated)
        tell(QStringLiteral("%1 records match on %2; only the first %3 were read.")
                 .arg(page.total)
                 .arg(address)
                 .arg(page.rows.size()));
    if (wantsEmail() && settings_.hasDetailColumns())
        fillDetails(document, page);

    Records records;
    records.reserve(page.rows.size());
    for (const QStringList &row : page.rows) {
        Record record;
        for (std::size_t k = 0; k < settings_.columns.size(); ++k)
            record.push_back(filters_.apply(k, row.value(qsizetype(k))).toStdString());
        records.push_back(std::move(record));
    }
    return records;
}

void FileTemplate::fillDetails(IHostDocument &document, PageRecords &page)
{
    IHostBrowser *browser = lentBrowser();
    // Without a browser, or once a stop is asked, the detail columns keep what the page read gave
    // them.
    if (!browser || stopRequested())
        return;
    // The host's default: two pages of one site at once.
    const int atOnce = detailPagesAtOnce_ ? detailPagesAtOnce_() : 2;
    const DetailRows details =
        ReadDetails(document, *browser, settings_, library_, page.links, pageTexts_.get(), atOnce,
                    [this] { return stopRequested(); });
    // A details row holds only the detail columns' values in column order. For example, with
    // columns A, B (detail) and C (detail), value 0 goes to B and value 1 to C. Rows beyond either
    // list are left alone.
    for (std::size_t r = 0; r < page.rows.size() && r < details.rows.size(); ++r) {
        qsizetype next = 0;
        for (std::size_t k = 0; k < settings_.columns.size(); ++k)
            if (settings_.columns[k].detail)
                page.rows[r][qsizetype(k)] = details.rows[r].value(next++);
    }
    // Told in the run's ending as the pages that did not load are.
    countDetailPagesNotLoaded(int(details.unread.size()));
    if (!details.unread.isEmpty())
        tell(QStringLiteral("%1 detail page(s) could not be read within %2 s, the first %3; their detail columns "
                            "stay empty.")
                 .arg(details.unread.size())
                 .arg(settings_.detail.timeoutMs / 1000.0)
                 .arg(details.unread.first()));
}

bool FileTemplate::nextPage(IHostDocument &document, std::string &address)
{
    // endOfRun_ is set by a page that gave nothing, so no turn follows it.
    if (endOfRun_ || stopRequested())
        return false;
    switch (settings_.next.kind) {
    case NextKind::None:
        return false;
    case NextKind::Link:
        address = evalScript(document,
                             CallScript(library_, "vintraNextAddress", ControlConfig(settings_.next)).toStdString());
        // An empty answer from the script means there is no next link and ends the run.
        return !address.empty();
    case NextKind::Button:
        return turnInPlace(document);
    case NextKind::Scroll:
    case NextKind::LoadMore:
        return takeMore(document);
    }
    return false;
}

// A control that redraws the records in place: the turn is over when the
// records differ from those before the click.
bool FileTemplate::turnInPlace(IHostDocument &document)
{
    const std::string records = settings_.records.toStdString();
    // The signature is taken before the click, since the change is judged against the records
    // before it.
    const std::string before = recordsSignature(document, records);
    if (evalScript(document, CallScript(library_, "vintraClickControl", ControlConfig(settings_.next)).toStdString())
        != "clicked")
        return false;
    return waitForChange(document, records, before, settings_.next.timeoutMs) && !stopRequested();
}

// Endless lists and "load more": the turn is over when more records are
// there; the next read takes only those.
bool FileTemplate::takeMore(IHostDocument &document)
{
    const std::string records = settings_.records.toStdString();
    const int before = countOf(document, records);
    // A negative count ends the run without trying to turn.
    if (before < 0)
        return false;
    bool more = false;
    if (settings_.next.kind == NextKind::Scroll) {
        more = scrollToEnd(document, records, before, settings_.next.timeoutMs);
    } else {
        if (evalScript(document, CallScript(library_, "vintraClickControl", ControlConfig(settings_.next)).toStdString())
            != "clicked")
            return false;
        // The selector is quoted by jsString inside the JavaScript condition, which holds once the
        // count exceeds the one before the click.
        more = waitForScript(document,
                             "document.querySelectorAll(" + jsString(records) + ").length>" + std::to_string(before),
                             settings_.next.timeoutMs);
    }
    // continuing_ makes the next extractRecords skip the wait and read only the records added
    // here.
    continuing_ = more && !stopRequested();
    return continuing_;
}

IPlugin *OpenFileTemplate(const QString &path, FileTemplate **made)
{
    // ReadTemplateFile can throw before the object is created. Messages name the file by its name
    // only, without the directory.
    auto *t = new FileTemplate(ReadTemplateFile(path), QFileInfo(path).fileName());
    if (made)
        *made = t;
    return t;
}

} // namespace filetemplate
