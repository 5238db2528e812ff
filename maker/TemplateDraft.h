#pragma once

// The template being made in the window: the settings a detection proposed,
// changed column by column as the user asks, until it is saved.

#include "MakerTexts.h"
#include "filetemplate/TemplateFile.h"

#include <QString>

#include <functional>
#include <stdexcept>

namespace maker {

// A change the draft cannot take, in words for the user.
class DraftError : public std::runtime_error {
public:
    explicit DraftError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// A part of a record or of a page the user clicked, as the page's helper
// reports it.
struct PickedPart {
    QString selector; // inside the record (or the page); empty: the record itself
    QString tag;      // the element's tag name, lower case
    QString text;     // its text, cut short
    QString href;     // the address of the link it is in, resolved; empty when none
    QString rawHref;  // that link's address as written
    bool fullTextInTitle = false; // its title holds in full what records show cut short
};

// A caption the page's search made up (its "Text", "Title", "Link",
// "Link text", "... link", numbered " 2", " 3"... when repeated) in the
// program's language; a caption taken from the page stays as it is.
QString CaptionInLanguage(const QString &found, const DraftTexts &texts);

class TemplateDraft {
public:
    explicit TemplateDraft(DraftTexts texts, filetemplate::TemplateSettings settings = {})
        : texts_(texts), settings_(std::move(settings))
    {
    }
    // Starts again from what a detection proposed.
    void startOver(filetemplate::TemplateSettings settings) { settings_ = std::move(settings); }

    const filetemplate::TemplateSettings &settings() const { return settings_; }
    bool hasRecords() const { return !settings_.records.isEmpty(); }
    int columnCount() const { return int(settings_.columns.size()); }

    // Column edits; k counts from 0. They throw DraftError for a column that
    // is not there or an empty or "|"-holding caption.
    void rename(int k, const QString &caption);
    void remove(int k);
    // Moves column k one place to the left (-1) or to the right (+1).
    void move(int k, int by);
    void setKey(int k, bool key);

    // A column read in each record where part was clicked: a mail or phone
    // link gives its address without the "mailto:"/"tel:", a part whose
    // title holds its full text that title (its text where it has none),
    // any other part its text. Returns the new column's index.
    int addRecordColumn(const PickedPart &part);
    // The link to each record's detail page. Throws DraftError when the
    // part is no link, or a link that leads to no page (an anchor, a script,
    // mail).
    void setDetailLink(const PickedPart &part);
    // A column read on each record's detail page; needs a detail link.
    int addDetailColumn(const PickedPart &part);
    // Each detail page loaded in a browser rather than read from its text
    // (its scripts change what the text says).
    void readDetailPagesInBrowsers() { settings_.detail.inBrowser = true; }
    // The control that turns to the next page: a link to a page, or a button.
    void setNextControl(const PickedPart &part);

    void setName(const QString &name) { settings_.name = name.trimmed(); }

    // The file name a name gives in the templates folder: letters, digits,
    // "-" and "_", with the template files' extension.
    static QString fileNameFor(const QString &name);

    // Saves into folder as fileNameFor(name). When the file is there
    // already, mayReplace(path) is asked first; false leaves it. Returns the
    // path written, or an empty text when the user kept the old file.
    // Throws DraftError (nothing to save, no name) and
    // filetemplate::TemplateFileError (the file cannot be written).
    QString save(const QString &folder, const std::function<bool(const QString &path)> &mayReplace) const;

private:
    filetemplate::ColumnSettings &column(int k);
    QString freeCaption(const QString &wanted) const;

    DraftTexts texts_;
    filetemplate::TemplateSettings settings_;
};

// True for a link address that opens a page (not "#...", "javascript:",
// "mailto:" or "tel:").
bool LeadsToPage(const QString &href, const QString &rawHref);

} // namespace maker
