/*
 * Keeps each job's journal, CSV and done mark as files named by job id in one folder, and reports
 * what those files say. Every path goes through fileOf, which refuses any id that JobIdProblem
 * rejects. A done mark is a small JSON object, written through QSaveFile and read back with checks
 * on its size and types. status joins jobsFound's ids with their marks and with progress the
 * caller reads from journals, and StatusTable prints the result. finish writes the CSV before the
 * mark, so a job counts as done only once its rows are in place.
 */
#include "JobFolder.h"

#include "JobList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <limits>
#include <set>

namespace jobs {

namespace {
// The suffixes are appended to a job id to name its files; jobsFound strips the journal and done
// suffixes off again to recover ids.
constexpr const char *JournalSuffix = ".journal.sqlite";
constexpr const char *CsvSuffix = ".csv";
constexpr const char *DoneSuffix = ".done";
// A done mark is a few lines; anything larger is not one.
constexpr qint64 MaxDoneMarkBytes = 64 * 1024;

// Times are written as ISO 8601 in UTC, so a mark reads the same in any local zone; an invalid
// time gives an empty string, which ParseDoneMark reads back as an invalid time.
QString TimeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

// Only ASCII 0 to 9 form numbers, so digits of other scripts compare as ordinary characters.
bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// "job2" before "job10": runs of digits compare as numbers.
bool NaturalLess(const QString &a, const QString &b)
{
    // Both strings are walked together; for "job2" against "job10" the letters match, then the
    // runs "2" and "10" differ in length, so "job2" comes first.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsAsciiDigit(a.at(i)) && IsAsciiDigit(b.at(j))) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && IsAsciiDigit(a.at(ei)))
                ++ei;
            while (ej < b.size() && IsAsciiDigit(b.at(ej)))
                ++ej;
            // Leading zeros aside, the longer run is the larger number.
            QStringView da = QStringView(a).sliced(i, ei - i), db = QStringView(b).sliced(j, ej - j);
            // A run made only of zeros keeps one zero, so "000" compares as "0".
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.sliced(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.sliced(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            // Digit runs of equal length compare character by character, which for them is numeric
            // order.
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ei;
            j = ej;
        } else {
            if (a.at(i) != b.at(j))
                return a.at(i) < b.at(j);
            ++i;
            ++j;
        }
    }
    // When one string runs out first, the one with less left sorts first, so "job" comes before
    // "job1".
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    // Strings equal under the rules above, such as "a01" and "a1", fall back to plain comparison
    // ("a01" first, since '0' < '1'), so distinct ids never tie in the sort.
    return a < b; // "01" and "1": still one order
}

// Turns a done mark's bytes into a DoneMark and throws JobsError naming the file unless they hold
// a JSON object with a string "ending" and valid counts.
DoneMark ParseDoneMark(const QByteArray &text, const QString &path)
{
    // fail always throws, so no step after a failed check runs.
    const auto fail = [&path](const QString &problem) {
        throw JobsError(QStringLiteral("%1: the done mark cannot be read: %2").arg(path, problem));
    };
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        fail(error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object"));
    const QJsonObject o = document.object();
    DoneMark mark;
    if (!o.value(QLatin1String("ending")).isString())
        fail(QStringLiteral("it says nothing of how the job ended"));
    mark.ending = o.value(QLatin1String("ending")).toString();
    // A missing count reads as 0. A present one must be a whole, non-negative JSON number of at
    // most 9e15, which is below 2^53 where a double holds every integer exactly, so the qint64
    // conversion loses nothing; 12.5, -1 and "3" all fail.
    const auto count = [&](const char *name) -> qint64 {
        const QJsonValue v = o.value(QLatin1String(name));
        if (v.isUndefined())
            return 0;
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d < 0 || d != double(qint64(d)) || d > 9.0e15)
            fail(QStringLiteral("\"%1\" is not a count").arg(QLatin1String(name)));
        return qint64(d);
    };
    // exitCode is not checked: toInt gives 0 when it is missing or not a number.
    mark.exitCode = o.value(QLatin1String("exitCode")).toInt();
    const qint64 pages = count("pages");
    // pages passed count's checks as a qint64 but must also fit the int field.
    if (pages > std::numeric_limits<int>::max())
        fail(QStringLiteral("\"pages\" is not a count"));
    mark.pages = int(pages);
    mark.rows = count("rows");
    // Missing or malformed times give invalid QDateTime values rather than an error, matching
    // DoneMarkText, which leaves invalid times out.
    mark.started = QDateTime::fromString(o.value(QLatin1String("started")).toString(), Qt::ISODate);
    mark.finished = QDateTime::fromString(o.value(QLatin1String("finished")).toString(), Qt::ISODate);
    return mark;
}

// Serializes a mark as indented JSON in the shape ParseDoneMark accepts; invalid times are omitted
// rather than written empty.
QByteArray DoneMarkText(const DoneMark &mark)
{
    QJsonObject o;
    o.insert(QLatin1String("ending"), mark.ending);
    o.insert(QLatin1String("exitCode"), mark.exitCode);
    o.insert(QLatin1String("pages"), mark.pages);
    o.insert(QLatin1String("rows"), double(mark.rows));
    if (mark.started.isValid())
        o.insert(QLatin1String("started"), TimeText(mark.started));
    if (mark.finished.isValid())
        o.insert(QLatin1String("finished"), TimeText(mark.finished));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}
}

QString JobStateName(JobState state)
{
    switch (state) {
    case JobState::Done:
        return QStringLiteral("done");
    case JobState::Partial:
        return QStringLiteral("partial");
    case JobState::NotStarted:
        break;
    }
    return QStringLiteral("not started");
}

JobFolder::JobFolder(const QString &dir) : dir_(dir) {}

void JobFolder::create() const
{
    // The isDir check makes sure a folder, and not something else, stands at the path afterwards.
    if (!QDir().mkpath(dir_) || !QFileInfo(dir_).isDir())
        throw JobsError(QStringLiteral("%1: the folder for the jobs' files cannot be made").arg(dir_));
}

QString JobFolder::fileOf(const QString &id, const char *suffix) const
{
    // Every job path is built here, after JobIdProblem has passed the id, so an id such as "../x"
    // throws instead of naming a file outside dir_.
    if (const QString problem = JobIdProblem(id); !problem.isEmpty())
        throw JobsError(QStringLiteral("no file of a job is named after it: %1").arg(problem));
    return QDir(dir_).filePath(id + QLatin1String(suffix));
}

QString JobFolder::journalPath(const QString &id) const { return fileOf(id, JournalSuffix); }
QString JobFolder::csvPath(const QString &id) const { return fileOf(id, CsvSuffix); }
QString JobFolder::doneMarkPath(const QString &id) const { return fileOf(id, DoneSuffix); }

// Only a regular file counts as a mark; a folder with that name does not make the job done.
bool JobFolder::isDone(const QString &id) const { return QFileInfo(doneMarkPath(id)).isFile(); }

std::optional<DoneMark> JobFolder::doneMark(const QString &id) const
{
    const QString path = doneMarkPath(id);
    QFile file(path);
    // A missing mark is no error, unlike one that exists but cannot be opened.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw JobsError(QStringLiteral("%1: the done mark cannot be read: %2").arg(path, file.errorString()));
    // Reading one byte past the limit lets a mark of exactly MaxDoneMarkBytes pass while any
    // larger file is caught without reading it whole.
    const QByteArray text = file.read(MaxDoneMarkBytes + 1);
    if (text.size() > MaxDoneMarkBytes)
        throw JobsError(QStringLiteral("%1: the done mark cannot be read: it is too large").arg(path));
    return ParseDoneMark(text, path);
}

void JobFolder::writeDoneMark(const QString &id, const DoneMark &mark) const
{
    const QString path = doneMarkPath(id);
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
    // short write leaves any earlier mark untouched.
    QSaveFile file(path);
    const QByteArray text = DoneMarkText(mark);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw JobsError(QStringLiteral("%1: the done mark cannot be written: %2").arg(path, file.errorString()));
}

void JobFolder::finish(const QString &id, const DoneMark &mark,
                       const std::function<void(const QString &csvPath)> &writeCsv) const
{
    // The CSV comes first: if the process stops between the two steps, the job has rows but no
    // mark and is not taken as done.
    const QString csv = csvPath(id);
    writeCsv(csv);
    writeDoneMark(id, mark);
}

QStringList JobFolder::jobsFound() const
{
    std::set<QString> ids;
    // Hidden files are listed too; ids beginning with a dot are still dropped below by
    // JobIdProblem, like any other id that cannot name a file.
    const QStringList files = QDir(dir_).entryList({QStringLiteral("*") + QLatin1String(JournalSuffix),
                                                    QStringLiteral("*") + QLatin1String(DoneSuffix)},
                                                   QDir::Files | QDir::Hidden);
    // A job with both a journal and a done mark yields its id twice, and the set keeps it once.
    for (const QString &name : files)
        for (const char *suffix : {JournalSuffix, DoneSuffix})
            if (name.endsWith(QLatin1String(suffix))) {
                const QString id = name.chopped(qsizetype(qstrlen(suffix)));
                if (JobIdProblem(id).isEmpty())
                    ids.insert(id);
            }
    QStringList sorted(ids.begin(), ids.end());
    // The set's plain string order is replaced by natural order.
    std::sort(sorted.begin(), sorted.end(), NaturalLess);
    return sorted;
}

std::vector<JobStatus> JobFolder::status(const QStringList &ids, const ProgressOf &progressOf) const
{
    std::vector<JobStatus> statuses;
    for (const QString &id : ids) {
        JobStatus s;
        s.id = id;
        // A mark makes a job Done whatever journal lies beside it; a journal alone makes it
        // Partial, and with neither it stays NotStarted without progress.
        if (isDone(id)) {
            s.state = JobState::Done;
            try {
                s.mark = doneMark(id);
                s.progress = JobProgress{s.mark->pages, s.mark->rows};
            } catch (const JobsError &e) {
                // An unreadable mark keeps the job Done but leaves its progress empty and records
                // why, so one bad file does not stop the report.
                s.problem = e.message();
            }
        } else if (const QString journal = journalPath(id); QFileInfo::exists(journal)) {
            s.state = JobState::Partial;
            // Without progressOf, a partial job's progress stays unknown and the table shows "?".
            if (progressOf) {
                try {
                    s.progress = progressOf(journal);
                } catch (const std::exception &e) {
                    // Only std::exception is caught here; the problem names the journal and gives
                    // what() decoded as UTF-8.
                    s.problem = QStringLiteral("%1: the journal cannot be read: %2").arg(journal, QString::fromUtf8(e.what()));
                }
            }
        }
        statuses.push_back(std::move(s));
    }
    return statuses;
}

QString StatusTable(const std::vector<JobStatus> &statuses)
{
    // Builds rows of five cells with the header first, then pads each column to its widest cell.
    std::vector<QStringList> lines{{QStringLiteral("job"), QStringLiteral("state"), QStringLiteral("pages"),
                                    QStringLiteral("rows"), QStringLiteral("ended")}};
    int done = 0, partial = 0, notStarted = 0;
    qint64 pages = 0, rows = 0;
    for (const JobStatus &s : statuses) {
        (s.state == JobState::Done ? done : s.state == JobState::Partial ? partial : notStarted)++;
        QStringList line{s.id, JobStateName(s.state)};
        if (s.progress) {
            line << QString::number(s.progress->pages) << QString::number(s.progress->rows);
            pages += s.progress->pages;
            rows += s.progress->rows;
        } else {
            // Unknown counts show "?" for a done or partial job and stay blank for one not
            // started.
            const QString unknown = s.state == JobState::NotStarted ? QString() : QStringLiteral("?");
            line << unknown << unknown;
        }
        // The last column shows a problem when there is one, otherwise the mark's ending, followed
        // by its finish time when that is known.
        if (!s.problem.isEmpty())
            line << s.problem;
        else if (s.mark)
            line << (s.mark->finished.isValid() ? s.mark->ending + QStringLiteral(", ") + TimeText(s.mark->finished)
                                                : s.mark->ending);
        else
            line << QString();
        lines.push_back(line);
    }
    // Widths are taken over every line including the header; with ids "job1" and "job10" the first
    // column is 5 wide.
    std::vector<qsizetype> widths(5, 0);
    for (const QStringList &line : lines)
        for (int c = 0; c < 5; ++c)
            widths[c] = std::max(widths[c], line.at(c).size());
    QString text;
    for (const QStringList &line : lines) {
        QString out;
        for (int c = 0; c < 5; ++c) {
            // Page and row counts are right-aligned so their digits line up; the last column is
            // not padded, and every other column is followed by two spaces.
            const bool number = c == 2 || c == 3;
            if (c == 4)
                out += line.at(c);
            else
                out += (number ? line.at(c).rightJustified(widths[c]) : line.at(c).leftJustified(widths[c]))
                       + QStringLiteral("  ");
        }
        // No spaces left at the end of a line whose last columns are empty.
        while (out.endsWith(QLatin1Char(' ')))
            out.chop(1);
        text += out + QLatin1Char('\n');
    }
    // The totals add only known progress, so jobs shown with "?" add nothing to them.
    text += QStringLiteral("%1 jobs: %2 done, %3 partial, %4 not started; %5 pages, %6 rows\n")
                .arg(statuses.size())
                .arg(done)
                .arg(partial)
                .arg(notStarted)
                .arg(pages)
                .arg(rows);
    return text;
}

} // namespace jobs
