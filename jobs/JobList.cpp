/*
 * Reads a tab-separated job list into jobs and checks that each id can name that job's files. The
 * first non-blank line is the header: it must have an id column, may have a start column, and all
 * its other columns must be variable names. Each later non-blank line becomes a Job whose other
 * columns are its variables; its id is checked by JobIdProblem, against exact repeats, and against
 * clashes after normalization and case folding. Any problem throws JobListError carrying the file
 * name and line number, so reading stops at the first one.
 */
#include "JobList.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <functional>
#include <optional>

namespace jobs {

namespace {
const QString IdColumn = QStringLiteral("id");
const QString StartColumn = QStringLiteral("start");

// Only spaces and tabs count as blank, and a blank line is skipped wherever it stands, even after
// the header.
bool IsBlank(const QString &line)
{
    for (const QChar c : line)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

// Characters a file name should never hold unseen: controls, format
// characters (which can turn text around on screen), line and paragraph
// separators.
bool IsHiddenCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString Quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// The key under which two ids land on one file on a disk that ignores
// letter case or stores names in another Unicode form.
QString FileNameKey(const QString &id) { return id.normalized(QString::NormalizationForm_C).toCaseFolded(); }

// The header's trimmed names in column order, and where the id and start columns sit; -1 means the
// column is absent.
struct Header {
    QStringList names;
    int idColumn = -1;
    int startColumn = -1;
};

// In parse's use every call to fail throws, so the first bad column is the one reported.
Header ReadHeader(const QStringList &fields, const std::function<void(const QString &)> &fail)
{
    Header header;
    for (int i = 0; i < fields.size(); ++i) {
        // Header names are trimmed but data fields are not, so a header " id " still finds the id
        // column while an id with blanks around it fails JobIdProblem.
        const QString name = fields.at(i).trimmed();
        if (name.isEmpty())
            fail(QStringLiteral("column %1 of the header has no name").arg(i + 1));
        // Repeats are matched after trimming and with letter case, so "a" and "A" are two columns.
        const int before = header.names.indexOf(name);
        if (before >= 0)
            fail(QStringLiteral("the column %1 is repeated (columns %2 and %3)").arg(Quoted(name)).arg(before + 1).arg(i + 1));
        header.names << name;
        // id and start are recognized by name before the variable-name test, which every other
        // name must pass.
        if (name == IdColumn)
            header.idColumn = i;
        else if (name == StartColumn)
            header.startColumn = i;
        else if (!filetemplate::IsVariableName(name)) {
            QString problem = QStringLiteral("the column name %1 is not a variable name (letters, digits and _, "
                                             "not starting with a digit)")
                                  .arg(Quoted(name));
            // A comma or semicolon in a name suggests another separator was used, so the message
            // adds that fields are separated by tabs.
            if (name.contains(QLatin1Char(',')) || name.contains(QLatin1Char(';')))
                problem += QStringLiteral("; fields are separated by tabs");
            fail(problem);
        }
    }
    if (header.idColumn < 0) {
        QString problem = QStringLiteral("the header has no column named id");
        // Names equal to id apart from letter case, such as "ID", are named in the message, since
        // they do not count as the id column.
        for (const QString &name : header.names)
            if (name.compare(IdColumn, Qt::CaseInsensitive) == 0)
                problem += QStringLiteral(" (%1 is another name: names tell letter case apart)").arg(Quoted(name));
        fail(problem);
    }
    return header;
}
}

QString JobIdProblem(const QString &id)
{
    // The checks run in this order and each returns the first problem found; an empty result means
    // the id can name a file in the folder.
    if (id.isEmpty())
        return QStringLiteral("the id is empty");
    // Both slash kinds are refused on every platform, so no id names a subfolder or leads out of
    // the folder.
    if (id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')))
        return QStringLiteral("the id %1 holds a / or \\, which a file name cannot").arg(Quoted(id));
    if (id.startsWith(QLatin1Char('.')))
        return QStringLiteral("the id %1 begins with a dot, which would make a hidden file or name a folder").arg(Quoted(id));
    // Broken surrogate pairs are caught before toUcs4, so the loop below counts whole code points;
    // a character outside the BMP counts once.
    if (!QStringView(id).isValidUtf16())
        return QStringLiteral("the id holds half of a character (a broken UTF-16 pair)");
    int characters = 0;
    for (const char32_t c : id.toUcs4()) {
        ++characters;
        // The code point is shown in upper-case hexadecimal padded to four digits, as in U+0009
        // for a tab.
        if (IsHiddenCharacter(c))
            return QStringLiteral("the id holds a control or invisible character (U+%1)")
                .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    // The id is known to be non-empty here, so front and back are valid.
    if (id.front().isSpace() || id.back().isSpace())
        return QStringLiteral("the id %1 begins or ends with a space").arg(Quoted(id));
    // Both limits apply: the count of code points, and the UTF-8 length, which exceeds that count
    // for non-ASCII text.
    if (characters > MaxIdCharacters)
        return QStringLiteral("the id is longer than %1 characters").arg(MaxIdCharacters);
    if (id.toUtf8().size() > MaxIdBytes)
        return QStringLiteral("the id takes more than %1 bytes in a file name").arg(MaxIdBytes);
    return {};
}

JobList JobList::read(const QString &path)
{
    const QFileInfo info(path);
    // A folder is refused before opening; line number 0 marks a problem of the whole file.
    if (info.isDir())
        throw JobListError(path, 0, QStringLiteral("is a folder, not a job list"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw JobListError(path, 0, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    // Reading at most one byte past the limit detects an oversized list without loading it whole;
    // the message shows the limit in whole megabytes, rounded down.
    const QByteArray text = file.read(MaxJobListBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw JobListError(path, 0, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    if (text.size() > MaxJobListBytes)
        throw JobListError(path, 0, QStringLiteral("is larger than %1 MB").arg(MaxJobListBytes >> 20));
    return parse(text, path);
}

JobList JobList::parse(const QByteArray &text, const QString &fileName)
{
    JobList list;
    list.fileName_ = fileName;
    QByteArrayView rest(text);
    // A UTF-8 byte-order mark at the very start is dropped so it does not become part of the first
    // header name.
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);

    int lineNumber = 0;
    // lineNumber counts every physical line, blank ones included, so messages match an editor's
    // line numbers.
    const auto fail = [&](const QString &problem) { throw JobListError(fileName, lineNumber, problem); };
    std::optional<Header> header;
    QHash<QString, int> lineOfId;
    QHash<QString, size_t> jobOfFileName; // its place in the list
    while (!rest.isEmpty()) {
        ++lineNumber;
        // Lines are split at '\n' with one trailing '\r' dropped, so LF and CRLF files read alike;
        // a last line without '\n' is still read, and a final '\n' adds no empty line.
        qsizetype end = rest.indexOf('\n');
        QByteArrayView raw = rest.first(end < 0 ? rest.size() : end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        // Each line is decoded on its own; ConvertInitialBom keeps a byte-order mark at the start
        // of a later line as a character, which JobIdProblem then rejects if it lands in an id.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString line = decoder(raw);
        if (decoder.hasError())
            fail(QStringLiteral("the line is not UTF-8 text: save the job list as UTF-8"));
        if (IsBlank(line))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (!header) {
            // The first non-blank line is the header; the variable columns are kept in header
            // order, and whether a start column exists is recorded.
            header = ReadHeader(fields, fail);
            for (int i = 0; i < header->names.size(); ++i)
                if (i != header->idColumn && i != header->startColumn)
                    list.variableColumns_ << header->names.at(i);
            list.hasStartColumn_ = header->startColumn >= 0;
            continue;
        }
        // Every line needs exactly as many tab-separated fields as the header; an empty field
        // still counts, so a trailing tab adds one.
        if (fields.size() != header->names.size())
            fail(QStringLiteral("this line has %1 fields where the header has %2 (fields are separated by tabs)")
                     .arg(fields.size())
                     .arg(header->names.size()));
        Job job;
        job.line = lineNumber;
        job.id = fields.at(header->idColumn);
        if (const QString problem = JobIdProblem(job.id); !problem.isEmpty())
            fail(problem);
        // Exact repeats are reported first, so the folded check below only meets ids that differ
        // in their text.
        if (const auto it = lineOfId.constFind(job.id); it != lineOfId.cend())
            fail(QStringLiteral("the id %1 is already that of line %2").arg(Quoted(job.id)).arg(it.value()));
        // Ids are compared in NFC and case-folded, so "Job1" after "job1" fails; the map holds the
        // earlier job's index in jobs_ so the message can name its line and id.
        const QString key = FileNameKey(job.id);
        if (const auto it = jobOfFileName.constFind(key); it != jobOfFileName.cend()) {
            const Job &other = list.jobs_.at(it.value());
            fail(QStringLiteral("the id %1 differs from line %2's %3 only in letter case or Unicode form: "
                                "on a disk that ignores these both jobs would write the same files")
                     .arg(Quoted(job.id))
                     .arg(other.line)
                     .arg(Quoted(other.id)));
        }
        if (header->startColumn >= 0)
            job.start = fields.at(header->startColumn);
        // Variables come from every column except id and start, keyed by header name.
        for (int i = 0; i < fields.size(); ++i)
            if (i != header->idColumn && i != header->startColumn)
                job.variables.insert(header->names.at(i), fields.at(i));
        // Both maps are filled only once the line has passed every check.
        lineOfId.insert(job.id, lineNumber);
        jobOfFileName.insert(key, list.jobs_.size());
        list.jobs_.push_back(std::move(job));
    }
    if (!header) {
        // A file with no non-blank line has no header; lineNumber is reset to 0 so the error
        // concerns the whole file rather than its last line.
        lineNumber = 0;
        fail(QStringLiteral("the job list is empty: it needs a header line with an id column"));
    }
    return list;
}

QStringList JobList::unusedColumns(const QStringList &variablesTemplateUses) const
{
    // The variable columns the template never uses, in header order.
    QStringList unused;
    for (const QString &name : variableColumns_)
        if (!variablesTemplateUses.contains(name))
            unused << name;
    return unused;
}

QStringList JobList::variablesNotGiven(const QStringList &variablesTemplateUses) const
{
    // The template's variables that no column supplies, each listed once, in the template's order.
    QStringList missing;
    for (const QString &name : variablesTemplateUses)
        if (!variableColumns_.contains(name) && !missing.contains(name))
            missing << name;
    return missing;
}

} // namespace jobs
