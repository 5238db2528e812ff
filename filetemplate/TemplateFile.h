#pragma once

// Template files (*.qtpj): a template written as JSON instead of code.
//
//   {
//     "format": 1,
//     "name": "My Site", "author": "...", "note": "...",
//     "start": "https://www.example.org/search",
//     "records": "#results > tbody > tr",
//     "columns": [
//       {"caption": "Name", "width": 200, "key": false,
//        "selector": ":scope > td.name", "attribute": "href", "fallback": "text",
//        "text": "own", "regex": "...", "detail": false}
//     ],
//     "detail": {"link": ".name a", "timeoutMs": 10000, "wait": "selector"},
//     "next": {"kind": "link" | "button" | "scroll" | "loadMore",
//              "selector": "...", "text": "Next", "pageNumber": false, "timeoutMs": 8000},
//     "wait": {"selector": "...", "timeoutMs": 10000, "stableMs": 0}
//   }

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace filetemplate {

// The newest format this program reads. A file is written in the oldest
// format that holds what it uses, so that older programs keep reading it:
// 2 for a column's "fallback", 1 otherwise.
inline constexpr int CurrentFormat = 2;

// No template needs more; a larger file is refused before it is read.
inline constexpr qint64 MaxTemplateFileBytes = 1 << 20;

// Values the user gives for one run (--set NAME=VALUE, a job list's
// columns), by name.
using TemplateVariables = QHash<QString, QString>;

// A file that cannot be used, with where and why.
class TemplateFileError : public std::runtime_error {
public:
    // line 0: the problem is not tied to a line (the file cannot be read).
    TemplateFileError(const QString &fileName, int line, const QString &what);
    const QString &fileName() const { return fileName_; }
    int line() const { return line_; }
    const QString &problem() const { return problem_; }
    // "FILE, line N: WHAT"
    QString message() const;

private:
    QString fileName_;
    int line_;
    QString problem_;
};

struct ColumnSettings {
    QString caption;
    int width = 100;
    bool key = false;
    QString selector;   // inside the record (or the detail page); empty: the record itself
    QString attribute;  // empty: the text
    // With an attribute: the text where the element has no such attribute,
    // or an empty one (a title holding the full text of what is shown
    // shortened, on the records that are shortened only).
    bool textFallback = false;
    bool ownText = false; // only the element's own text, not that of its child elements
    QString regex;      // empty: none; else the first group, or the whole match
    bool detail = false; // read on the record's detail page
};

enum class NextKind { None, Link, Button, Scroll, LoadMore };

struct NextPageSettings {
    NextKind kind = NextKind::None;
    QString selector;
    QString text;        // the control's text or label contains this (any case)
    bool pageNumber = false; // the control whose number is one above the current page's
    int timeoutMs = 8000; // longest wait for the records to change or grow
};

struct WaitSettings {
    QString selector;    // empty: the records
    int timeoutMs = 10000;
    int stableMs = 0;    // > 0: also wait until the record count has stayed the same this long
};

struct DetailSettings {
    QString link;        // selector of the detail page's link inside a record
    QString waitFor;     // on the detail page, before reading; empty: nothing
    int timeoutMs = 10000;
    // Every detail page loaded in a browser, its scripts run, rather than
    // read from its text first.
    bool inBrowser = false;
};

struct TemplateSettings {
    int format = CurrentFormat;
    QString name;
    QString author;
    QString note;
    QString start;
    QString records;
    std::vector<ColumnSettings> columns;
    DetailSettings detail;
    NextPageSettings next;
    WaitSettings wait;

    bool hasDetailColumns() const;
    // The start page with ${NAME} and ${NAME:-default} filled in. A template
    // comes from anyone: a name is filled only from `given` and from
    // environment variables whose names begin with VINTRA_, never from the
    // rest of the environment; a name nobody gave takes its default. A value
    // that goes into the query or the fragment is percent-encoded there.
    QString expandedStart(const TemplateVariables &given = {}) const;
    // The names the start page uses, in order, each once.
    QStringList startVariables() const;
};

// True for a name the environment may fill in a template.
bool IsVintraVariable(const QString &name);
// True for a name a template's ${NAME} can hold: a letter or _, then
// letters, digits and _ (ASCII).
bool IsVariableName(const QString &name);

QString NextKindName(NextKind kind);

// Reads and checks a template file. Throws TemplateFileError naming the
// file, the line and the problem.
TemplateSettings ReadTemplateFile(const QString &path);
// The same for text already read; fileName is used in messages.
TemplateSettings ParseTemplateText(const QByteArray &json, const QString &fileName);

// The file's text for settings (indented JSON, fields in a fixed order).
QByteArray TemplateFileText(const TemplateSettings &settings);
// Writes the file; throws TemplateFileError when it cannot.
void WriteTemplateFile(const TemplateSettings &settings, const QString &path);

// True for a file name with the extension of template files.
bool IsTemplateFileName(const QString &path);

} // namespace filetemplate
