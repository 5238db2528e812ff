/*
 * Drives the template maker between the browser, the page picker and the draft. begin() runs a
 * detection on the shown page, seeds the draft with it and starts the picker. The panel's commands
 * set the picker's mode, and each pick arriving in onPicked changes the draft, refreshes the
 * preview and reports through say(), which sets the message and emits changed(). A detail column
 * takes a round trip: pickDetailPart opens the first record's detail page, watchDetailLoad checks
 * the load on a timer until it is complete, failed or timed out, and returnToResults goes back
 * with returning_ set. end() stops both and leaves any detail page.
 */
#include "TemplateMaker.h"

#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "filetemplate/Detection.h"
#include "filetemplate/PageReading.h"
#include "filetemplate/PageScripts.h"

#include <algorithm>
#include <QJsonObject>
#include <QUrl>

namespace maker {

namespace {
// Preview rows read from the page.
constexpr int PreviewRecords = 8;
// Milliseconds between checks of a detail page's load.
constexpr int DetailWatchMs = 100;

// Identifies a detail column by how it reads, so its sample value survives renames and moves; two
// columns that read alike share one value.
QString DetailPartKey(const filetemplate::ColumnSettings &column)
{
    return column.selector + QLatin1Char('\n') + column.attribute + QLatin1Char('\n') + column.regex;
}

// The helper's field names; a missing field gives an empty text or false.
PickedPart PartOf(const QJsonObject &pick)
{
    PickedPart part;
    part.selector = pick.value(QStringLiteral("selector")).toString();
    part.tag = pick.value(QStringLiteral("tag")).toString();
    part.text = pick.value(QStringLiteral("text")).toString();
    part.href = pick.value(QStringLiteral("href")).toString();
    part.rawHref = pick.value(QStringLiteral("rawHref")).toString();
    part.fullTextInTitle = pick.value(QStringLiteral("fullTitle")).toBool();
    return part;
}

// A document of the browser for the kit's readers, on this thread.
struct PageDocument {
    explicit PageDocument(TQuorBrowser *browser) : document(new HostDocument(browser)) {}
    // Released when the wrapper goes out of scope, so each document lives only within the method
    // that made it.
    ~PageDocument() { document->Release(); }
    IHostDocument *document;
};
}

TemplateMaker::TemplateMaker(TQuorBrowser &browser, Host host, MakerTexts texts, QObject *parent)
    : QObject(parent), browser_(&browser), host_(std::move(host)), texts_(texts), picker_(browser),
      draft_(texts.draft)
{
    connect(&picker_, &PagePicker::picked, this, &TemplateMaker::onPicked);
    detailWatch_.setInterval(DetailWatchMs);
    connect(&detailWatch_, &QTimer::timeout, this, &TemplateMaker::watchDetailLoad);
}

TemplateMaker::~TemplateMaker() = default;

void TemplateMaker::say(const QString &text)
{
    message_ = text;
    emit changed();
}

bool TemplateMaker::begin()
{
    // Ending first lets begin() be called again, leaving a detail page and stopping the timers.
    end();
    if (!browser_ || !browser_->hasDocument() || browser_->LocationURL().isEmpty()
        || browser_->LocationURL().startsWith(BlankPage)) {
        say(texts_.noPage);
        return false;
    }
    active_ = true;
    PageDocument page(browser_);
    const filetemplate::Detection found = filetemplate::DetectTemplate(*page.document);
    filetemplate::TemplateSettings settings = found.settings;
    // Without a detection the draft starts empty and the picker in Part mode, so the first click
    // starts the template.
    if (!found.found)
        settings = filetemplate::TemplateSettings{};
    for (filetemplate::ColumnSettings &column : settings.columns)
        column.caption = CaptionInLanguage(column.caption, texts_.draft);
    const QUrl address(browser_->LocationURL());
    settings.start = address.toString();
    if (settings.name.isEmpty())
        settings.name = address.host().isEmpty() ? texts_.newTemplate : address.host();
    draft_.startOver(settings);
    recordsOnPage_ = found.found ? found.recordCount : 0;
    detailValues_.clear();
    picker_.setRecords(draft_.settings().records);
    // With records found the picker waits for a command; otherwise it is ready for a part.
    picker_.setMode(found.found ? PagePicker::Mode::None : PagePicker::Mode::Part);
    picker_.start();
    refreshPreview();
    say(found.found ? texts_.found.arg(recordsOnPage_) + QLatin1Char(' ') + nextDescription() : texts_.nothingFound);
    return true;
}

void TemplateMaker::end()
{
    detailWatch_.stop();
    // Only while on a detail page with a known results address.
    if (onDetailPage_ && browser_ && !resultsAddress_.isEmpty())
        browser_->Navigate(resultsAddress_);
    onDetailPage_ = returning_ = false;
    picker_.stop();
    active_ = false;
}

QString TemplateMaker::nextDescription() const
{
    const filetemplate::NextPageSettings &next = draft_.settings().next;
    if (next.kind == filetemplate::NextKind::None)
        return texts_.noNext;
    // The control's text when it has one, else its selector.
    return texts_.nextSet.arg(next.text.isEmpty() ? next.selector : next.text);
}

void TemplateMaker::refreshPreview()
{
    previewRows_.clear();
    // Rows are cleared first, so with no records, no browser or a detail page showing, the preview
    // is empty.
    if (!draft_.hasRecords() || !browser_ || onDetailPage_)
        return;
    PageDocument page(browser_);
    filetemplate::PageRecords records = filetemplate::ReadPageRecords(
        *page.document, draft_.settings(), filetemplate::PageScriptLibrary(), false, PreviewRecords);
    // The total counts every record on the page, not only the rows read.
    recordsOnPage_ = records.total;
    const filetemplate::ColumnFilters filters(draft_.settings());
    for (std::size_t r = 0; r < records.rows.size(); ++r) {
        QStringList row;
        for (int k = 0; k < draft_.columnCount(); ++k) {
            const filetemplate::ColumnSettings &c = draft_.settings().columns[std::size_t(k)];
            if (c.detail)
                row << (r == 0 ? detailValues_.value(DetailPartKey(c)) : QStringLiteral("\u2026"));
            else
                row << filters.apply(std::size_t(k), records.rows[r].value(k));
        }
        previewRows_.push_back(row);
    }
    // onPicked may have just set the records selector from the helper's guess, so the picker is
    // told again.
    picker_.setRecords(draft_.settings().records);
}

void TemplateMaker::rename(int column, const QString &caption)
{
    // Each edit wrapper turns a refusal into the message instead of letting it leave the maker.
    try {
        draft_.rename(column, caption);
        emit changed();
    } catch (const DraftError &e) {
        say(e.message());
    }
}

void TemplateMaker::remove(int column)
{
    try {
        draft_.remove(column);
        refreshPreview();
        emit changed();
    } catch (const DraftError &e) {
        say(e.message());
    }
}

void TemplateMaker::move(int column, int by)
{
    try {
        draft_.move(column, by);
        refreshPreview();
        emit changed();
    } catch (const DraftError &e) {
        say(e.message());
    }
}

void TemplateMaker::setKey(int column, bool key)
{
    try {
        draft_.setKey(column, key);
        emit changed();
    } catch (const DraftError &e) {
        say(e.message());
    }
}

void TemplateMaker::setName(const QString &name) { draft_.setName(name); }

void TemplateMaker::pickPart()
{
    picker_.setMode(PagePicker::Mode::Part);
    say(texts_.clickPart);
}

void TemplateMaker::pickNext()
{
    picker_.setMode(PagePicker::Mode::Next);
    say(texts_.clickNext);
}

void TemplateMaker::pickDetailLink()
{
    picker_.setMode(PagePicker::Mode::DetailLink);
    say(texts_.clickDetailLink);
}

void TemplateMaker::cancelPick()
{
    // Cancelling while a detail page is shown also goes back to the results.
    if (onDetailPage_)
        returnToResults();
    picker_.setMode(PagePicker::Mode::None);
    say(nextDescription());
}

void TemplateMaker::pickDetailPart()
{
    if (draft_.settings().detail.link.isEmpty()) {
        say(texts_.draft.needDetailLink);
        return;
    }
    PageDocument page(browser_);
    // Records give their detail links only to a template that reads detail pages.
    filetemplate::TemplateSettings probe = draft_.settings();
    filetemplate::ColumnSettings detail;
    detail.detail = true;
    probe.columns.push_back(detail);
    const filetemplate::PageRecords records =
        filetemplate::ReadPageRecords(*page.document, probe, filetemplate::PageScriptLibrary(), false, 1);
    // Only one record is read; its link is the detail page opened.
    const QString link = records.links.value(0);
    if (link.isEmpty()) {
        say(texts_.noDetailLink);
        return;
    }
    // Kept so that returnToResults and end() can go back.
    resultsAddress_ = browser_->LocationURL();
    detailAddress_ = link;
    onDetailPage_ = true;
    // No picks while the page loads; Page mode is set once it has loaded.
    picker_.setMode(PagePicker::Mode::None);
    browser_->Navigate(link);
    detailClock_.start();
    detailWatch_.start();
    say(texts_.openingDetail.arg(link));
}

void TemplateMaker::watchDetailLoad()
{
    if (!browser_)
        return;
    const bool complete = browser_->ReadyState() >= READYSTATE_COMPLETE;
    // On the way back, nothing but the results page finishing its load matters; then the preview
    // is read again.
    if (returning_) {
        if (complete) {
            detailWatch_.stop();
            returning_ = false;
            picker_.setMode(PagePicker::Mode::None);
            refreshPreview();
            emit changed();
        }
        return;
    }
    if (complete && browser_->lastLoadSucceeded()) {
        detailWatch_.stop();
        picker_.setMode(PagePicker::Mode::Page);
        say(texts_.clickDetailPart);
        return;
    }
    const bool failed = complete && !browser_->lastLoadSucceeded();
    // Integer seconds in the message: 15000 ms would read 15.
    if (failed || detailClock_.elapsed() > detailTimeoutMs_) {
        const QString why = failed ? browser_->lastLoadError() : texts_.detailTimeout.arg(detailTimeoutMs_ / 1000);
        const QString text = texts_.detailNotLoaded.arg(detailAddress_, why);
        // The message is shown after the way back has started.
        returnToResults();
        say(text);
    }
}

void TemplateMaker::returnToResults()
{
    onDetailPage_ = false;
    returning_ = true;
    picker_.setMode(PagePicker::Mode::None);
    if (browser_)
        browser_->Navigate(resultsAddress_);
    detailWatch_.start();
}

void TemplateMaker::takeDetailPart(const PickedPart &part)
{
    try {
        // Throws without a detail link, before the page is read.
        const int k = draft_.addDetailColumn(part);
        // The capture reads detail pages from their text where that gives
        // what this page shows.
        PageDocument page(browser_);
        // Once set, reading in browsers stays on for the draft.
        if (filetemplate::CheckDetailText(*page.document, draft_.settings(), filetemplate::PageScriptLibrary())
            == filetemplate::DetailTextCheck::Different)
            draft_.readDetailPagesInBrowsers();
        const filetemplate::ColumnFilters filters(draft_.settings());
        const filetemplate::ColumnSettings &column = draft_.settings().columns[std::size_t(k)];
        // The first preview row's sample: the clicked text, or, when the column reads an
        // attribute, the filtered written address or text, so a mail link shows its address.
        detailValues_.insert(DetailPartKey(column),
                             column.attribute.isEmpty()
                                 ? part.text
                                 : filters.apply(std::size_t(k), part.rawHref.isEmpty() ? part.text : part.rawHref));
        // Every detail column ends by going back to the results.
        returnToResults();
        say(texts_.columnAdded.arg(draft_.settings().columns[std::size_t(k)].caption));
    } catch (const DraftError &e) {
        say(e.message());
    }
}

void TemplateMaker::onPicked(const QJsonObject &pick)
{
    const QString mode = pick.value(QStringLiteral("mode")).toString();
    const PickedPart part = PartOf(pick);
    try {
        // Page picks count only while on the detail page.
        if (mode == PagePicker::modeName(PagePicker::Mode::Page) && onDetailPage_) {
            takeDetailPart(part);
            return;
        }
        if (mode == PagePicker::modeName(PagePicker::Mode::Next)) {
            // The next control needs no records, so it is taken before the records checks.
            draft_.setNextControl(part);
            picker_.setMode(PagePicker::Mode::None);
            say(nextDescription());
            return;
        }
        const bool forPart = mode == PagePicker::modeName(PagePicker::Mode::Part);
        // Picks in any other mode are ignored.
        if (!forPart && mode != PagePicker::modeName(PagePicker::Mode::DetailLink))
            return;
        // A click outside every record cannot give a column or a link.
        if (pick.value(QStringLiteral("outside")).toBool()) {
            say(texts_.outside);
            return;
        }
        const QString guessed = pick.value(QStringLiteral("recordsSelector")).toString();
        // With no records yet, the helper's guess of a records selector becomes the draft's,
        // keeping its other settings.
        if (!draft_.hasRecords() && !guessed.isEmpty()) {
            filetemplate::TemplateSettings settings = draft_.settings();
            settings.records = guessed;
            draft_.startOver(settings);
        }
        if (forPart) {
            const int k = draft_.addRecordColumn(part);
            const int hits = pick.value(QStringLiteral("hits")).toInt();
            const int records = pick.value(QStringLiteral("records")).toInt();
            const QString caption = draft_.settings().columns[std::size_t(k)].caption;
            picker_.setMode(PagePicker::Mode::None);
            refreshPreview();
            // When fewer records hold the part than were outlined (say 6 of 8), the message says
            // so.
            say(hits < records ? texts_.fewRecords.arg(caption).arg(hits).arg(records) : texts_.columnAdded.arg(caption));
        } else {
            draft_.setDetailLink(part);
            picker_.setMode(PagePicker::Mode::None);
            refreshPreview();
            say(texts_.detailLinkSet.arg(part.href));
        }
    } catch (const DraftError &e) {
        say(e.message());
    }
}

QString TemplateMaker::save()
{
    try {
        // Without a templates folder the path is relative to the working directory.
        const QString path = draft_.save(host_.templatesFolder ? host_.templatesFolder() : QString(),
                                         [this](const QString &file) { return host_.ask && host_.ask(texts_.replace.arg(file)); });
        if (path.isEmpty()) {
            // An empty path means the old file was kept.
            say(texts_.kept.arg(TemplateDraft::fileNameFor(draft_.settings().name)));
            return {};
        }
        if (host_.activate)
            host_.activate(path);
        const auto &columns = draft_.settings().columns;
        // Any detail column gives the longer message.
        const bool hasDetail = std::any_of(columns.begin(), columns.end(), [](const auto &c) { return c.detail; });
        // Detail columns stay empty in a run without extra data: say so
        // where the template is made, before the first capture.
        say(hasDetail ? texts_.savedWithDetails.arg(path) : texts_.saved.arg(path));
        return path;
    } catch (const DraftError &e) {
        say(e.message());
    } catch (const filetemplate::TemplateFileError &e) {
        say(texts_.cannotSave.arg(e.message()));
    }
    return {};
}

} // namespace maker
