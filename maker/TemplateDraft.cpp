/*
 * Holds the template settings being made and applies the user's edits to them, throwing DraftError
 * with a text for the user when an edit cannot be taken. Every column edit goes through column(k),
 * which checks the index first. Columns for a clicked part are built by ColumnFor, with a caption
 * from CaptionFor made unique by freeCaption. save() derives the file name from the template's
 * name and writes the settings through WriteTemplateFile.
 */
#include "TemplateDraft.h"


#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace maker {

using filetemplate::ColumnSettings;
using filetemplate::NextKind;

namespace {
const QString MailPrefix = QStringLiteral("mailto:");
const QString PhonePrefix = QStringLiteral("tel:");

// Leading spaces are ignored and case is not, so " MailTo:x" counts as a mail link.
bool StartsWith(const QString &text, const QString &prefix) { return text.trimmed().startsWith(prefix, Qt::CaseInsensitive); }

// How a picked part is read: a mail or phone link gives its address.
ColumnSettings ColumnFor(const PickedPart &part, const QString &caption)
{
    ColumnSettings c;
    c.caption = caption;
    c.selector = part.selector;
    // Default width; mail columns get 230.
    c.width = 150;
    // Only an anchor with a written address is treated as a link here.
    const bool isLink = part.tag == QLatin1String("a") && !part.rawHref.isEmpty();
    if (isLink && StartsWith(part.rawHref, MailPrefix)) {
        c.selector = part.selector.isEmpty() ? part.selector : QStringLiteral("a[href^='mailto:']");
        c.attribute = QStringLiteral("href");
        // The capture group keeps the address up to any "?", so "mailto:a@b?subject=x" gives
        // "a@b".
        c.regex = QStringLiteral("^mailto:([^?]*)");
        c.width = 230;
    } else if (isLink && StartsWith(part.rawHref, PhonePrefix)) {
        c.attribute = QStringLiteral("href");
        c.regex = QStringLiteral("^tel:(.*)$");
    } else if (part.fullTextInTitle) {
        c.attribute = QStringLiteral("title");
        // The title is read, with the text used where there is no title.
        c.textFallback = true;
    }
    return c;
}

QString CaptionFor(const PickedPart &part, const QString &fallback, const DraftTexts &texts)
{
    // A mail or phone address names the column whatever the tag; any other part takes the fallback
    // caption.
    if (StartsWith(part.rawHref, MailPrefix))
        return texts.emailCaption;
    if (StartsWith(part.rawHref, PhonePrefix))
        return texts.phoneCaption;
    return fallback;
}
}

QString CaptionInLanguage(const QString &found, const DraftTexts &texts)
{
    // The number must be 2 or more: "Link 2" splits into "Link" and " 2", giving the link caption
    // plus " 2", while "Text 1" does not match and stays as found.
    static const QRegularExpression numbered(QStringLiteral("^(.*\\S) ([2-9]|[1-9][0-9]+)$"));
    const QRegularExpressionMatch match = numbered.match(found);
    const QString caption = match.hasMatch() ? match.captured(1) : found;
    const QString number = match.hasMatch() ? QLatin1Char(' ') + match.captured(2) : QString();
    const std::pair<const char *, const QString *> generic[] = {
        {"Text", &texts.textCaption}, {"Title", &texts.titleCaption},
        {"Link", &texts.linkCaption}, {"Link text", &texts.linkTextCaption}};
    for (const auto &[english, text] : generic)
        if (caption == QLatin1String(english))
            return *text + number;
    const QString linkSuffix = QStringLiteral(" link");
    // "Price link 3" gives namedLinkCaption with "Price" plus " 3"; a bare " link" with nothing
    // before it does not count.
    if (caption.endsWith(linkSuffix) && caption.size() > linkSuffix.size())
        return texts.namedLinkCaption.arg(caption.chopped(linkSuffix.size())) + number;
    return found;
}

bool LeadsToPage(const QString &href, const QString &rawHref)
{
    const QString raw = rawHref.trimmed();
    // Both the resolved and the written address must be there; an in-page anchor never leads to
    // another page.
    if (href.isEmpty() || raw.isEmpty() || raw.startsWith(QLatin1Char('#')))
        return false;
    for (const char *scheme : {"javascript:", "mailto:", "tel:", "data:"})
        if (raw.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return false;
    return true;
}

ColumnSettings &TemplateDraft::column(int k)
{
    if (k < 0 || k >= columnCount())
        throw DraftError(texts_.noColumn.arg(k + 1));
    return settings_.columns[std::size_t(k)];
}

void TemplateDraft::rename(int k, const QString &caption)
{
    const QString text = caption.trimmed();
    // The caption is trimmed first, so an all-space caption is refused like an empty one.
    if (text.isEmpty() || text.contains(QLatin1Char('|')))
        throw DraftError(texts_.badCaption);
    column(k).caption = text;
}

void TemplateDraft::remove(int k)
{
    // Checks the index, so a bad k throws before anything is erased.
    column(k);
    settings_.columns.erase(settings_.columns.begin() + k);
    // Once no detail column is left, the detail settings, link included, are reset.
    if (!settings_.hasDetailColumns())
        settings_.detail = {};
}

void TemplateDraft::move(int k, int by)
{
    column(k);
    const int to = k + by;
    // A move past either end is silently ignored rather than refused.
    if (to < 0 || to >= columnCount())
        return;
    std::swap(settings_.columns[std::size_t(k)], settings_.columns[std::size_t(to)]);
}

void TemplateDraft::setKey(int k, bool key) { column(k).key = key; }

QString TemplateDraft::freeCaption(const QString &wanted) const
{
    // Captions are compared case-insensitively.
    auto taken = [&](const QString &caption) {
        for (const ColumnSettings &c : settings_.columns)
            if (c.caption.compare(caption, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (!taken(wanted))
        return wanted;
    // With "Email" and "Email 2" taken, this returns "Email 3"; the loop ends because there are
    // finitely many columns.
    for (int n = 2;; ++n)
        if (!taken(wanted + QLatin1Char(' ') + QString::number(n)))
            return wanted + QLatin1Char(' ') + QString::number(n);
}

int TemplateDraft::addRecordColumn(const PickedPart &part)
{
    if (!hasRecords())
        throw DraftError(texts_.noRecordsYet);
    settings_.columns.push_back(
        ColumnFor(part, freeCaption(CaptionFor(part, texts_.columnCaption.arg(columnCount() + 1), texts_))));
    // New columns always go to the end, so their index is the last one.
    return columnCount() - 1;
}

void TemplateDraft::setDetailLink(const PickedPart &part)
{
    if (!hasRecords())
        throw DraftError(texts_.noRecordsYet);
    // A non-anchor gets notALink; an anchor leading nowhere gets linkNowhere with its written
    // address, or "no address" when it has none.
    if (part.tag != QLatin1String("a") || !LeadsToPage(part.href, part.rawHref))
        throw DraftError(part.tag == QLatin1String("a")
                             ? texts_.linkNowhere.arg(part.rawHref.isEmpty() ? QStringLiteral("no address")
                                                                                      : part.rawHref)
                             : texts_.notALink);
    // An empty selector means the record itself was clicked, stored as its first a[href].
    settings_.detail.link = part.selector.isEmpty() ? QStringLiteral("a[href]") : part.selector;
}

int TemplateDraft::addDetailColumn(const PickedPart &part)
{
    if (settings_.detail.link.isEmpty())
        throw DraftError(texts_.needDetailLink);
    ColumnSettings c = ColumnFor(part, freeCaption(CaptionFor(part, texts_.detailCaption, texts_)));
    // On a detail page a mail column reads the page's first mail link whatever was clicked.
    if (StartsWith(part.rawHref, MailPrefix))
        c.selector = QStringLiteral("a[href^='mailto:']");
    c.detail = true;
    settings_.columns.push_back(c);
    return columnCount() - 1;
}

void TemplateDraft::setNextControl(const PickedPart &part)
{
    if (part.selector.isEmpty())
        throw DraftError(texts_.controlNotFound);
    filetemplate::NextPageSettings next;
    next.selector = part.selector;
    // A link that opens a page becomes Link; anything else, including an anchor that runs a
    // script, becomes Button.
    next.kind = part.tag == QLatin1String("a") && LeadsToPage(part.href, part.rawHref) ? NextKind::Link : NextKind::Button;
    // Only the old timeout is carried over; the other next-page fields start from their defaults.
    next.timeoutMs = settings_.next.timeoutMs;
    settings_.next = next;
}

QString TemplateDraft::fileNameFor(const QString &name)
{
    QString base = name.trimmed();
    // "My shop: books" becomes "My-shop-books", then the trims, giving "My-shop-books.qtpj";
    // Unicode letters count as word characters.
    base.replace(QRegularExpression(QStringLiteral("[^\\w-]+"), QRegularExpression::UseUnicodePropertiesOption),
                 QStringLiteral("-"));
    base.remove(QRegularExpression(QStringLiteral("^-+|-+$")));
    // A name of punctuation only gives no file name, which save() refuses as noName.
    return base.isEmpty() ? QString() : base + QStringLiteral(".qtpj");
}

QString TemplateDraft::save(const QString &folder, const std::function<bool(const QString &path)> &mayReplace) const
{
    if (!hasRecords() || settings_.columns.empty())
        throw DraftError(texts_.nothingToSave);
    const QString file = fileNameFor(settings_.name);
    if (file.isEmpty())
        throw DraftError(texts_.noName);
    // The folder is created first if needed.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(file);
    // An existing file is kept when there is no mayReplace or it answers false; the empty return
    // tells the caller so.
    if (QFileInfo::exists(path) && !(mayReplace && mayReplace(path)))
        return {};
    filetemplate::WriteTemplateFile(settings_, path);
    return path;
}

} // namespace maker
