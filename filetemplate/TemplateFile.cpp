/*
 * Reads, checks and writes template files. ParseTemplateText parses the JSON with QJsonDocument,
 * then a Checker walks the root object field by field and fills a TemplateSettings. At the first
 * problem it throws a TemplateFileError, whose line is found from the field's JSON path through
 * OffsetOfPath and LineOfOffset. ReadTemplateFile limits the file's size before handing its text
 * to ParseTemplateText. TemplateFileText turns settings back into indented JSON stamped with the
 * oldest format that can hold them, and WriteTemplateFile saves that text through QSaveFile.
 * TemplateSettings also fills the ${NAME} variables in its start page.
 */
#include "TemplateFile.h"

#include "JsonLocation.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <set>

namespace filetemplate {

TemplateFileError::TemplateFileError(const QString &fileName, int line, const QString &what)
    : std::runtime_error((line > 0 ? QStringLiteral("%1, line %2: %3").arg(fileName).arg(line).arg(what)
                                   : QStringLiteral("%1: %2").arg(fileName, what))
                             .toStdString()),
      fileName_(fileName), line_(line), problem_(what)
{
}

// Converts the std::string held by runtime_error back to a QString, so the result matches what()
// exactly.
QString TemplateFileError::message() const { return QString::fromStdString(what()); }

// ParseTemplateText refuses any detail column when detail.link is empty, so a true result here
// implies a link in any parsed template.
bool TemplateSettings::hasDetailColumns() const
{
    for (const ColumnSettings &c : columns)
        if (c.detail)
            return true;
    return false;
}

namespace {
// Capture 1 is the name and capture 2 is the default after ":-", which cannot contain '}'.
// "${Q:-books}" gives Q and books. "${Q}" leaves capture 2 unmatched, so captured(2) is empty. The
// expression is a function-local static and is compiled only once.
const QRegularExpression &StartVariable()
{
    static const QRegularExpression variable(QStringLiteral("\\$\\{([A-Za-z_][A-Za-z0-9_]*)(?::-([^}]*))?\\}"));
    return variable;
}
}

// The prefix test is case-sensitive, so "vintra_x" is not filled from the environment.
bool IsVintraVariable(const QString &name) { return name.startsWith(QLatin1String("VINTRA_")); }

// Uses the same character rule as capture 1 of StartVariable, so any name accepted here can be
// written as ${NAME} in a start page.
bool IsVariableName(const QString &name)
{
    // Anchored as a whole: "$" alone would let a final line break through.
    static const QRegularExpression valid(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    return valid.match(name).hasMatch();
}

QString TemplateSettings::expandedStart(const TemplateVariables &given) const
{
    QString out;
    qsizetype from = 0;
    for (auto it = StartVariable().globalMatch(start); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += start.mid(from, m.capturedStart() - from);
        const QString name = m.captured(1);
        QString value = given.value(name);
        // The contains test stops an explicitly given empty value from reaching the environment.
        // Such a value falls through to the default instead.
        if (value.isEmpty() && !given.contains(name) && IsVintraVariable(name))
            value = qEnvironmentVariable(name.toLatin1().constData());
        // Defaults are inserted as written and are never percent-encoded. Only given or
        // environment values are encoded.
        if (value.isEmpty())
            value = m.captured(2);
        // Past '?' or '#' a value is one field: "&" or "#" in it must not end it.
        else if (out.contains(QLatin1Char('?')) || out.contains(QLatin1Char('#')))
            value = QString::fromLatin1(QUrl::toPercentEncoding(value));
        out += value;
        from = m.capturedEnd();
    }
    // Appends the tail after the last match. When nothing matches, the result is the whole start
    // text.
    return out + start.mid(from);
}

// Uses the same scan as expandedStart and keeps names in first-seen order. A repeated name is
// dropped by a linear contains check.
QStringList TemplateSettings::startVariables() const
{
    QStringList names;
    for (auto it = StartVariable().globalMatch(start); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!names.contains(name))
            names << name;
    }
    return names;
}

// Gives the names that ReadNext's kinds table accepts, so TemplateFileText writes a kind that
// reads back unchanged. None, and any value outside the enum, gives "none".
QString NextKindName(NextKind kind)
{
    switch (kind) {
    case NextKind::Link: return QStringLiteral("link");
    case NextKind::Button: return QStringLiteral("button");
    case NextKind::Scroll: return QStringLiteral("scroll");
    case NextKind::LoadMore: return QStringLiteral("loadMore");
    case NextKind::None: break;
    }
    return QStringLiteral("none");
}

// Only the ending is checked, ignoring case, so "A.QTPJ" counts. The file need not exist.
bool IsTemplateFileName(const QString &path)
{
    return path.endsWith(QLatin1String(".qtpj"), Qt::CaseInsensitive);
}

namespace {

// Turns a path into readable text, writing integers as indexes and joining strings with dots. For
// example, {"columns", 2, "regex"} gives "columns[2].regex". An empty path gives empty text.
QString PathText(const QVariantList &path)
{
    QString text;
    for (const QVariant &p : path) {
        if (p.typeId() == QMetaType::Int)
            text += QStringLiteral("[%1]").arg(p.toInt());
        else
            text += (text.isEmpty() ? QString() : QStringLiteral(".")) + p.toString();
    }
    return text;
}

// Checks a parsed file and reports the first problem with its line.
class Checker {
public:
    // json_ is held by reference, so the bytes passed in must outlive the Checker.
    // ParseTemplateText keeps both in one scope.
    Checker(const QByteArray &json, const QString &fileName) : json_(json), fileName_(fileName) {}

    [[noreturn]] void fail(const QVariantList &path, const QString &what) const
    {
        const qsizetype at = OffsetOfPath(json_, path);
        const QString where = PathText(path);
        throw TemplateFileError(fileName_, at < 0 ? 1 : LineOfOffset(json_, at),
                                where.isEmpty() ? what : where + QStringLiteral(": ") + what);
    }

    // Each key of the object that is not in `known` fails at its own path. A misspelt field is
    // therefore reported on its own line rather than silently ignored.
    void onlyKnown(const QJsonObject &o, const QVariantList &path, std::initializer_list<const char *> known) const
    {
        std::set<QString> names;
        for (const char *k : known)
            names.insert(QString::fromLatin1(k));
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!names.count(it.key()))
                fail(path + QVariantList{it.key()}, QStringLiteral("unknown field (a misspelling?)"));
    }

    // A missing key fails only when required and otherwise returns the fallback. A present key
    // must be a JSON string. A required one must not be blank after trimming, while an optional
    // empty string is returned as is.
    QString text(const QJsonObject &o, const QVariantList &path, const char *key, bool required,
                 const QString &fallback = QString()) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            if (required)
                fail(path, QStringLiteral("the required field \"%1\" is missing").arg(QLatin1String(key)));
            return fallback;
        }
        if (!v.isString())
            fail(path + QVariantList{QString::fromLatin1(key)}, QStringLiteral("must be a text in quotes"));
        if (required && v.toString().trimmed().isEmpty())
            fail(path + QVariantList{QString::fromLatin1(key)}, QStringLiteral("must not be empty"));
        return v.toString();
    }

    // A missing key returns the fallback without checking its range. The qint64 round trip rejects
    // fractions, so 12.5 fails. A width of 0 fails with "must be a whole number from 1 to 5000".
    // The -1e300 only matters for non-numbers, which fail anyway.
    int number(const QJsonObject &o, const QVariantList &path, const char *key, int fallback, int min, int max) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        const double d = v.toDouble(-1e300);
        if (!v.isDouble() || d != double(qint64(d)) || d < min || d > max)
            fail(path + QVariantList{QString::fromLatin1(key)},
                 QStringLiteral("must be a whole number from %1 to %2").arg(min).arg(max));
        return int(d);
    }

    // Only JSON true or false is accepted. 1 and "true" both fail, and a missing key means false.
    bool flag(const QJsonObject &o, const QVariantList &path, const char *key) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return false;
        if (!v.isBool())
            fail(path + QVariantList{QString::fromLatin1(key)}, QStringLiteral("must be true or false"));
        return v.toBool();
    }

    // A missing key gives an empty object. Callers read that as all defaults, and onlyKnown passes
    // it.
    QJsonObject object(const QJsonObject &o, const QVariantList &path, const char *key) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return {};
        if (!v.isObject())
            fail(path + QVariantList{QString::fromLatin1(key)}, QStringLiteral("must be an object in braces"));
        return v.toObject();
    }

private:
    // A reference to the caller's bytes, used only to turn a path into a line.
    const QByteArray &json_;
    QString fileName_;
};

// Every message is placed under ["columns", index]. "fallback" may only be "text" and needs an
// attribute. "text" defaults to "all". The regex is compiled only to check it, and its error
// offset is shifted to count from 1.
ColumnSettings ReadColumn(const Checker &check, const QJsonValue &value, int index)
{
    const QVariantList at{QStringLiteral("columns"), index};
    if (!value.isObject())
        check.fail(at, QStringLiteral("a column must be an object in braces"));
    const QJsonObject o = value.toObject();
    check.onlyKnown(o, at, {"caption", "width", "key", "selector", "attribute", "fallback", "text", "regex", "detail"});
    ColumnSettings c;
    c.caption = check.text(o, at, "caption", true);
    c.width = check.number(o, at, "width", 100, 1, 5000);
    c.key = check.flag(o, at, "key");
    c.selector = check.text(o, at, "selector", false);
    c.attribute = check.text(o, at, "attribute", false);
    const QString fallback = check.text(o, at, "fallback", false);
    if (!fallback.isEmpty() && fallback != QLatin1String("text"))
        check.fail(at + QVariantList{QStringLiteral("fallback")}, QStringLiteral("must be \"text\""));
    if (!fallback.isEmpty() && c.attribute.isEmpty())
        check.fail(at + QVariantList{QStringLiteral("fallback")},
                   QStringLiteral("needs \"attribute\": the text is read anyway without one"));
    c.textFallback = !fallback.isEmpty();
    const QString text = check.text(o, at, "text", false, QStringLiteral("all"));
    if (text != QLatin1String("all") && text != QLatin1String("own"))
        check.fail(at + QVariantList{QStringLiteral("text")}, QStringLiteral("must be \"all\" or \"own\""));
    c.ownText = text == QLatin1String("own");
    c.regex = check.text(o, at, "regex", false);
    if (!c.regex.isEmpty()) {
        const QRegularExpression re(c.regex);
        if (!re.isValid())
            check.fail(at + QVariantList{QStringLiteral("regex")},
                       QStringLiteral("the regular expression does not compile: %1 (at character %2)")
                           .arg(re.errorString())
                           .arg(re.patternErrorOffset() + 1));
    }
    c.detail = check.flag(o, at, "detail");
    return c;
}

// An empty object, as object() gives for a missing "next", returns the struct defaults with kind
// None. Once "next" is present, "kind" is required, and timeoutMs defaults to the struct's own
// initial value.
NextPageSettings ReadNext(const Checker &check, const QJsonObject &o)
{
    NextPageSettings n;
    if (o.isEmpty())
        return n;
    const QVariantList at{QStringLiteral("next")};
    check.onlyKnown(o, at, {"kind", "selector", "text", "pageNumber", "timeoutMs"});
    const QString kind = check.text(o, at, "kind", true);
    static const std::pair<const char *, NextKind> kinds[] = {{"link", NextKind::Link},
                                                              {"button", NextKind::Button},
                                                              {"scroll", NextKind::Scroll},
                                                              {"loadMore", NextKind::LoadMore},
                                                              {"none", NextKind::None}};
    // The scan does not stop at a match. The table's names are distinct, so at most one entry sets
    // the kind.
    bool known = false;
    for (const auto &[name, value] : kinds)
        if (kind == QLatin1String(name)) {
            n.kind = value;
            known = true;
        }
    if (!known)
        check.fail(at + QVariantList{QStringLiteral("kind")},
                   QStringLiteral("unknown kind \"%1\" (link, button, scroll, loadMore or none)").arg(kind));
    // Scroll and None need no control, so their selector stays optional.
    const bool needsSelector = n.kind == NextKind::Link || n.kind == NextKind::Button || n.kind == NextKind::LoadMore;
    n.selector = check.text(o, at, "selector", needsSelector);
    n.text = check.text(o, at, "text", false);
    n.pageNumber = check.flag(o, at, "pageNumber");
    n.timeoutMs = check.number(o, at, "timeoutMs", n.timeoutMs, 0, 600000);
    return n;
}

} // namespace

// Checks run in a fixed order: JSON syntax, a root object, unknown top-level fields, then the
// format before any other field. The parser's byte offset is turned into a line for syntax errors.
TemplateSettings ParseTemplateText(const QByteArray &json, const QString &fileName)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw TemplateFileError(fileName, LineOfOffset(json, error.offset),
                                QStringLiteral("not valid JSON: ") + error.errorString());
    if (!document.isObject())
        throw TemplateFileError(fileName, 1, QStringLiteral("a template file holds one JSON object in braces"));
    const Checker check(json, fileName);
    const QJsonObject root = document.object();
    const QVariantList top;
    check.onlyKnown(root, top,
                    {"format", "name", "author", "note", "start", "records", "columns", "detail", "next", "wait"});

    TemplateSettings settings;
    // Presence is tested separately because number() would silently substitute CurrentFormat for a
    // missing key.
    if (!root.contains(QLatin1String("format")))
        check.fail(top, QStringLiteral("the required field \"format\" is missing (this Vintra reads 1 to %1)").arg(CurrentFormat));
    // The range 1 to 1000 catches nonsense. A value above CurrentFormat but still in range then
    // gets the clearer "newer than this Vintra reads" message.
    settings.format = check.number(root, top, "format", CurrentFormat, 1, 1000);
    if (settings.format > CurrentFormat)
        check.fail({QStringLiteral("format")}, QStringLiteral("format %1 is newer than this Vintra reads (%2)")
                                                    .arg(settings.format)
                                                    .arg(CurrentFormat));
    settings.name = check.text(root, top, "name", true);
    settings.author = check.text(root, top, "author", false);
    settings.note = check.text(root, top, "note", false);
    settings.start = check.text(root, top, "start", false);
    settings.records = check.text(root, top, "records", true);

    // The columns field fails in turn when missing, when not an array or empty, or when it has
    // more than 254 entries. Index 254 in the error path points at the 255th column.
    const QJsonValue columns = root.value(QLatin1String("columns"));
    if (columns.isUndefined())
        check.fail(top, QStringLiteral("the required field \"columns\" is missing"));
    if (!columns.isArray() || columns.toArray().isEmpty())
        check.fail({QStringLiteral("columns")}, QStringLiteral("must be a list of 1 to 254 columns in brackets"));
    const QJsonArray list = columns.toArray();
    if (list.size() > 254)
        check.fail({QStringLiteral("columns"), 254}, QStringLiteral("more than 254 columns"));
    for (int k = 0; k < list.size(); ++k)
        settings.columns.push_back(ReadColumn(check, list.at(k), k));

    // "detail" is optional. Its "read" may be empty, "auto" or "browser", and only "browser" sets
    // inBrowser.
    const QJsonObject detail = check.object(root, top, "detail");
    const QVariantList detailAt{QStringLiteral("detail")};
    check.onlyKnown(detail, detailAt, {"link", "wait", "timeoutMs", "read"});
    settings.detail.link = check.text(detail, detailAt, "link", false);
    settings.detail.waitFor = check.text(detail, detailAt, "wait", false);
    settings.detail.timeoutMs = check.number(detail, detailAt, "timeoutMs", settings.detail.timeoutMs, 0, 600000);
    const QString read = check.text(detail, detailAt, "read", false);
    if (!read.isEmpty() && read != QLatin1String("auto") && read != QLatin1String("browser"))
        check.fail(detailAt + QVariantList{QStringLiteral("read")},
                   QStringLiteral("unknown way to read detail pages \"%1\" (auto or browser)").arg(read));
    settings.detail.inBrowser = read == QLatin1String("browser");
    // Runs after "detail" is read, since the columns are read first. The first detail column found
    // without a link is the one reported.
    for (int k = 0; k < int(settings.columns.size()); ++k)
        if (settings.columns[k].detail && settings.detail.link.isEmpty())
            check.fail({QStringLiteral("columns"), k, QStringLiteral("detail")},
                       QStringLiteral("a detail column needs \"detail\": {\"link\": SELECTOR} saying where "
                                      "each record's detail page is"));

    settings.next = ReadNext(check, check.object(root, top, "next"));

    const QJsonObject wait = check.object(root, top, "wait");
    const QVariantList waitAt{QStringLiteral("wait")};
    check.onlyKnown(wait, waitAt, {"selector", "timeoutMs", "stableMs"});
    settings.wait.selector = check.text(wait, waitAt, "selector", false);
    settings.wait.timeoutMs = check.number(wait, waitAt, "timeoutMs", settings.wait.timeoutMs, 0, 600000);
    // stableMs allows 0 to 60000, with 0 meaning no stability wait.
    settings.wait.stableMs = check.number(wait, waitAt, "stableMs", 0, 0, 60000);
    return settings;
}

TemplateSettings ReadTemplateFile(const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TemplateFileError(fileName, 0, QStringLiteral("cannot be read: ") + file.errorString());
    if (file.size() > MaxTemplateFileBytes)
        throw TemplateFileError(fileName, 0,
                                QStringLiteral("is %1 bytes long; a template file has at most %2 bytes")
                                    .arg(file.size())
                                    .arg(MaxTemplateFileBytes));
    // A pipe or a device tells no size: what it gives is measured too.
    const QByteArray text = file.read(MaxTemplateFileBytes + 1);
    // With at most one byte beyond the limit read, text longer than MaxTemplateFileBytes proves
    // the source is too long without reading all of it.
    if (text.size() > MaxTemplateFileBytes)
        throw TemplateFileError(fileName, 0,
                                QStringLiteral("is over %1 bytes long; a template file has at most %1 bytes")
                                    .arg(MaxTemplateFileBytes));
    return ParseTemplateText(text, fileName);
}

namespace {
// A column using textFallback needs format 2. Otherwise format 1 is enough, so older readers still
// accept the file.
int OldestFormatFor(const TemplateSettings &settings)
{
    for (const ColumnSettings &c : settings.columns)
        if (c.textFallback)
            return 2;
    return 1;
}
}

// Optional fields are left out when they are empty, false or zero, and reading them back gives the
// same values. Width and the timeouts are always written.
QByteArray TemplateFileText(const TemplateSettings &settings)
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), OldestFormatFor(settings));
    root.insert(QStringLiteral("name"), settings.name);
    if (!settings.author.isEmpty())
        root.insert(QStringLiteral("author"), settings.author);
    if (!settings.note.isEmpty())
        root.insert(QStringLiteral("note"), settings.note);
    if (!settings.start.isEmpty())
        root.insert(QStringLiteral("start"), settings.start);
    root.insert(QStringLiteral("records"), settings.records);
    QJsonArray columns;
    for (const ColumnSettings &c : settings.columns) {
        QJsonObject o;
        o.insert(QStringLiteral("caption"), c.caption);
        o.insert(QStringLiteral("width"), c.width);
        if (c.key)
            o.insert(QStringLiteral("key"), true);
        if (!c.selector.isEmpty())
            o.insert(QStringLiteral("selector"), c.selector);
        if (!c.attribute.isEmpty())
            o.insert(QStringLiteral("attribute"), c.attribute);
        if (!c.attribute.isEmpty() && c.textFallback)
            o.insert(QStringLiteral("fallback"), QStringLiteral("text"));
        if (c.ownText)
            o.insert(QStringLiteral("text"), QStringLiteral("own"));
        if (!c.regex.isEmpty())
            o.insert(QStringLiteral("regex"), c.regex);
        if (c.detail)
            o.insert(QStringLiteral("detail"), true);
        columns.append(o);
    }
    root.insert(QStringLiteral("columns"), columns);
    // The detail block is written only when a link exists. waitFor, timeoutMs and inBrowser set
    // without a link are therefore not saved.
    if (!settings.detail.link.isEmpty()) {
        QJsonObject d{{QStringLiteral("link"), settings.detail.link}, {QStringLiteral("timeoutMs"), settings.detail.timeoutMs}};
        if (!settings.detail.waitFor.isEmpty())
            d.insert(QStringLiteral("wait"), settings.detail.waitFor);
        if (settings.detail.inBrowser)
            d.insert(QStringLiteral("read"), QStringLiteral("browser"));
        root.insert(QStringLiteral("detail"), d);
    }
    // When kind is None the whole block is omitted, and reading then yields the defaults with kind
    // None again.
    if (settings.next.kind != NextKind::None) {
        QJsonObject n{{QStringLiteral("kind"), NextKindName(settings.next.kind)}};
        if (!settings.next.selector.isEmpty())
            n.insert(QStringLiteral("selector"), settings.next.selector);
        if (!settings.next.text.isEmpty())
            n.insert(QStringLiteral("text"), settings.next.text);
        if (settings.next.pageNumber)
            n.insert(QStringLiteral("pageNumber"), true);
        n.insert(QStringLiteral("timeoutMs"), settings.next.timeoutMs);
        root.insert(QStringLiteral("next"), n);
    }
    QJsonObject w{{QStringLiteral("timeoutMs"), settings.wait.timeoutMs}};
    if (!settings.wait.selector.isEmpty())
        w.insert(QStringLiteral("selector"), settings.wait.selector);
    if (settings.wait.stableMs > 0)
        w.insert(QStringLiteral("stableMs"), settings.wait.stableMs);
    root.insert(QStringLiteral("wait"), w);
    // QJsonObject keeps its keys sorted, so the written order is alphabetical, not the insertion
    // order above.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// QSaveFile writes to a temporary file and replaces `path` only on a successful commit. A short
// write, a failed commit or a throw leaves any existing file unchanged.
void WriteTemplateFile(const TemplateSettings &settings, const QString &path)
{
    QSaveFile file(path);
    const QString fileName = QFileInfo(path).fileName();
    if (!file.open(QIODevice::WriteOnly))
        throw TemplateFileError(fileName, 0, QStringLiteral("cannot be written: ") + file.errorString());
    const QByteArray text = TemplateFileText(settings);
    if (file.write(text) != text.size() || !file.commit())
        throw TemplateFileError(fileName, 0, QStringLiteral("cannot be written: ") + file.errorString());
}

} // namespace filetemplate
