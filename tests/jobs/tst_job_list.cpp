/*
 * Data-driven tests for JobList, which reads a tab-separated job list of a header row and one row
 * per job. Most cases write raw bytes, or rows in tsv's "|" notation, to a temporary JOBS.tsv and
 * call JobList::read. They then compare each job's id, line, start and variables, or the
 * JobListError's file, line and problem. idRules calls JobIdProblem on single ids.
 * tellsColumnsAgainstTheTemplate calls JobList::parse on in-memory text and compares the header
 * with the names a template uses.
 */
#include "JobFiles.h"

#include "jobs/JobList.h"

#include <QtTest>

using namespace JobFiles;
using jobs::Job;
using jobs::JobList;
using jobs::JobListError;

namespace {
// A job's values as "NAME=VALUE" in the list's column order, joined by ";".
QString valuesOf(const JobList &list, const Job &job)
{
    // The loop follows variableColumns, so the pairs come in header order. For "MONTH|id|CITY"
    // this gives "MONTH=05;CITY=Paris", with id left out. A list with no variable columns yields
    // "".
    QStringList values;
    for (const QString &name : list.variableColumns())
        values << name + QLatin1Char('=') + job.variables.value(name);
    return values.join(QLatin1Char(';'));
}
}

class TestJobList : public QObject {
    Q_OBJECT
private slots:
    void readsJobs_data();
    void readsJobs();
    void refusesBadList_data();
    void refusesBadList();
    void refusesWhatIsNoFile_data();
    void refusesWhatIsNoFile();
    void idRules_data();
    void idRules();
    void tellsColumnsAgainstTheTemplate_data();
    void tellsColumnsAgainstTheTemplate();
};

void TestJobList::readsJobs_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QStringList>("values"); // per job, see valuesOf

    // The start column fills job.start rather than a variable, and a URL holding "?" and "=" is
    // kept whole.
    QTest::newRow("a header and two jobs with a start each")
        << tsv({"id|start|CITY", "paris|http://a.example/?q=1|Paris", "lyon|http://b.example/|Lyon"})
        << QStringList{"paris", "lyon"} << QList<int>{2, 3}
        << QStringList{"http://a.example/?q=1", "http://b.example/"} << QStringList{"CITY=Paris", "CITY=Lyon"};
    // No start column here, so every start is empty. The MONTH-before-CITY order of the expected
    // values comes from the header.
    QTest::newRow("columns in any order, several variables")
        << tsv({"MONTH|id|CITY", "05|p|Paris", "06|l|Lyon"}) << QStringList{"p", "l"} << QList<int>{2, 3}
        << QStringList{"", ""} << QStringList{"MONTH=05;CITY=Paris", "MONTH=06;CITY=Lyon"};
    QTest::newRow("CR LF line ends are taken off")
        << QByteArray("id\tCITY\r\na\tParis\r\nb\tLyon\r\n") << QStringList{"a", "b"} << QList<int>{2, 3}
        << QStringList{"", ""} << QStringList{"CITY=Paris", "CITY=Lyon"};
    QTest::newRow("no line end after the last job")
        << QByteArray("id\tCITY\na\tParis") << QStringList{"a"} << QList<int>{2} << QStringList{""}
        << QStringList{"CITY=Paris"};
    QTest::newRow("blank lines and lines of spaces and tabs are skipped, lines still counted")
        << QByteArray("\n  \nid\tCITY\n\na\tParis\n\t\n \t \nb\tLyon\n\n\n") << QStringList{"a", "b"}
        << QList<int>{5, 8} << QStringList{"", ""} << QStringList{"CITY=Paris", "CITY=Lyon"};
    // The mark must not become part of the first header name, or "id" would not be found.
    QTest::newRow("a byte-order mark before the header is skipped")
        << QByteArray("\xEF\xBB\xBFid\tCITY\na\tParis\n") << QStringList{"a"} << QList<int>{2} << QStringList{""}
        << QStringList{"CITY=Paris"};
    QTest::newRow("values are kept as written: spaces, quotes, empty")
        << tsv({"id|Q|R", "a| two words |\"quoted\"", "b||x"}) << QStringList{"a", "b"} << QList<int>{2, 3}
        << QStringList{"", ""} << QStringList{"Q= two words ;R=\"quoted\"", "Q=;R=x"};
    // The only columns are id and start, neither a variable, so every valuesOf string is empty.
    QTest::newRow("an empty start leaves the template's start page")
        << tsv({"id|start", "a|", "b|https://c.example/"}) << QStringList{"a", "b"} << QList<int>{2, 3}
        << QStringList{"", "https://c.example/"} << QStringList{"", ""};
    QTest::newRow("spaces around a header name are taken off")
        << tsv({" id | CITY ", "a|Paris"}) << QStringList{"a"} << QList<int>{2} << QStringList{""}
        << QStringList{"CITY=Paris"};
    QTest::newRow("ids and values beyond ASCII")
        << tsv({"id|VILLE", "Besançon-été|Besançon", "東京|東京都"}) << QStringList{"Besançon-été", "東京"}
        << QList<int>{2, 3} << QStringList{"", ""} << QStringList{"VILLE=Besançon", "VILLE=東京都"};
    // These ids are accepted. Compare refusesBadList, where a leading dot or a slash is refused.
    QTest::newRow("ids that look odd but are safe file names")
        << tsv({"id", "a..b", "-x", "a b", "x:y", "1"}) << QStringList{"a..b", "-x", "a b", "x:y", "1"}
        << QList<int>{2, 3, 4, 5, 6} << QStringList{"", "", "", "", ""} << QStringList{"", "", "", "", ""};
    // A header with no rows is a valid list of zero jobs, unlike an empty file, which
    // refusesBadList expects to be refused.
    QTest::newRow("a header alone: a list of no jobs")
        << tsv({"id|CITY"}) << QStringList{} << QList<int>{} << QStringList{} << QStringList{};
}

void TestJobList::readsJobs()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, ids);
    QFETCH(QList<int>, lines);
    QFETCH(QStringList, starts);
    QFETCH(QStringList, values);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeFile(dir, QStringLiteral("JOBS.tsv"), text);

    // read keeps the given path as fileName, which the error checks below also rely on.
    const JobList list = JobList::read(path);
    QCOMPARE(list.fileName(), path);
    QStringList gotIds, gotStarts, gotValues;
    QList<int> gotLines;
    for (const Job &job : list.jobs()) {
        gotIds << job.id;
        gotLines << job.line;
        gotStarts << job.start;
        gotValues << valuesOf(list, job);
        // Each job holds one value per variable column, even when that value is empty.
        QCOMPARE(job.variables.size(), list.variableColumns().size());
    }
    QCOMPARE(gotIds, ids);
    QCOMPARE(gotLines, lines);
    QCOMPARE(gotStarts, starts);
    QCOMPARE(gotValues, values);
    // This holds only because no row's bytes contain "start" outside a start header. A new row
    // with "start" in a value or id would break it.
    QCOMPARE(list.hasStartColumn(), text.contains("start"));
}

void TestJobList::refusesBadList_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line"); // 0: the file as a whole
    QTest::addColumn<QString>("problem");

    QTest::newRow("an empty file") << QByteArray() << 0 << "the job list is empty";
    QTest::newRow("a file of blank lines") << QByteArray("\n \r\n\t\n") << 0 << "the job list is empty";
    QTest::newRow("a byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << 0 << "the job list is empty";
    QTest::newRow("a header without id") << tsv({"name|CITY", "a|Paris"}) << 1 << "the header has no column named id";
    // Header names are matched case-sensitively, so "ID" does not count as the id column.
    QTest::newRow("a header with ID in capitals says names tell case apart")
        << tsv({"ID|CITY", "a|Paris"}) << 1 << "\"ID\" is another name: names tell letter case apart";
    // Columns are numbered from 1 in the message: the two CITY columns are 2 and 4.
    QTest::newRow("a repeated column") << tsv({"id|CITY|MONTH|CITY", "a|b|c|d"}) << 1
                                       << "the column \"CITY\" is repeated (columns 2 and 4)";
    QTest::newRow("a repeated id column") << tsv({"id|id"}) << 1 << "the column \"id\" is repeated";
    QTest::newRow("a column without a name") << tsv({"id|CITY|", "a|b|c"}) << 1 << "column 3 of the header has no name";
    QTest::newRow("a column name that cannot be a variable")
        << tsv({"id|the city", "a|Paris"}) << 1 << "the column name \"the city\" is not a variable name";
    QTest::newRow("a column name starting with a digit")
        << tsv({"id|2nd", "a|x"}) << 1 << "the column name \"2nd\" is not a variable name";
    QTest::newRow("a comma-separated file is told that fields are separated by tabs")
        << QByteArray("id,CITY\na,Paris\n") << 1 << "fields are separated by tabs";
    QTest::newRow("a line without an id") << tsv({"id|CITY", "a|Paris", "|Lyon"}) << 3 << "the id is empty";
    QTest::newRow("a repeated id, named with the line that has it first")
        << tsv({"id|CITY", "a|Paris", "b|Lyon", "a|Nice"}) << 4 << "the id \"a\" is already that of line 2";
    QTest::newRow("an id that differs only in letter case")
        << tsv({"id", "Paris", "paris"}) << 3 << "differs from line 2's \"Paris\" only in letter case";
    QTest::newRow("an id that differs only in Unicode form")
        << (tsv({"id"}) + QString(QStringLiteral("e\u0301\n")).toUtf8() + QStringLiteral("\u00e9\n").toUtf8()) << 3
        << "only in letter case or Unicode form";
    QTest::newRow("too few fields") << tsv({"id|CITY|MONTH", "a|Paris"}) << 2
                                    << "this line has 2 fields where the header has 3";
    QTest::newRow("too many fields") << tsv({"id|CITY", "a|Paris|05"}) << 2
                                     << "this line has 3 fields where the header has 2";
    // A trailing tab starts one more, empty field, which gives 3 fields against a 2-column header.
    QTest::newRow("a tab at the end of a line is one field more")
        << tsv({"id|CITY", "a|Paris|"}) << 2 << "this line has 3 fields where the header has 2";
    QTest::newRow("a bad line after good ones is named by its own line, blank lines counted")
        << QByteArray("id\tCITY\n\na\tParis\n\nb\n") << 5 << "this line has 1 fields where the header has 2";
    QTest::newRow("an id with a slash") << tsv({"id", "a/b"}) << 2 << "holds a / or \\";
    QTest::newRow("an id climbing out of the folder") << tsv({"id", "../x"}) << 2 << "holds a / or \\";
    QTest::newRow("an id with a backslash") << tsv({"id", "a\\b"}) << 2 << "holds a / or \\";
    QTest::newRow("the id ..") << tsv({"id", ".."}) << 2 << "begins with a dot";
    QTest::newRow("the id .") << tsv({"id", "."}) << 2 << "begins with a dot";
    QTest::newRow("an id of a hidden file") << tsv({"id", ".x"}) << 2 << "begins with a dot";
    // The literal is split after \x01 so that "b" is not read as part of the hex escape, which
    // would give \x1b instead.
    QTest::newRow("an id with a control character") << QByteArray("id\na\x01" "b\n") << 2
                                                    << "control or invisible character (U+0001)";
    // A CR not followed by LF is not taken as a line end, so it stays inside the id.
    QTest::newRow("an id with a lone carriage return inside")
        << QByteArray("id\na\rb\n") << 2 << "control or invisible character (U+000D)";
    QTest::newRow("an id with a right-to-left override")
        << (tsv({"id"}) + QStringLiteral("x\u202Etxt.exe\n").toUtf8()) << 2 << "(U+202E)";
    QTest::newRow("an id ending with a space") << tsv({"id|CITY", "a |Paris"}) << 2 << "begins or ends with a space";
    // 101 is one over the 100-character limit.
    QTest::newRow("an id of 101 characters") << tsv({"id", QString(101, QLatin1Char('x'))}) << 2
                                             << "longer than 100 characters";
    // U+3042 takes 3 bytes in UTF-8. 67 × 3 = 201 bytes, over the 200-byte limit even though 67
    // characters are under 100.
    QTest::newRow("an id of 67 characters taking 201 bytes")
        << tsv({"id", QString(67, QChar(0x3042))}) << 2 << "more than 200 bytes";
    QTest::newRow("bytes that are not UTF-8") << QByteArray("id\tCITY\na\tBesan\xe7on\n") << 2 << "not UTF-8 text";
    QTest::newRow("a header that is not UTF-8") << QByteArray("id\tVILLE\xe9\n") << 1 << "not UTF-8 text";
}

void TestJobList::refusesBadList()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = writeFile(dir, QStringLiteral("JOBS.tsv"), text);
    // read must throw for every row. Returning normally fails the test.
    try {
        JobList::read(path);
        QFAIL("the list was taken");
    } catch (const JobListError &e) {
        QCOMPARE(e.fileName(), path);
        QCOMPARE(e.line(), line);
        // The row's problem only needs to be a fragment of the full text, and QVERIFY2 prints the
        // whole problem when it is missing.
        QVERIFY2(e.problem().contains(problem), qPrintable(e.problem()));
        const QString where = line > 0 ? QStringLiteral("%1, line %2: ").arg(path).arg(line) : path + QStringLiteral(": ");
        QCOMPARE(e.message(), where + e.problem());
        // what() must carry the same text as message().
        QCOMPARE(QString::fromStdString(e.what()), e.message());
    }
}

void TestJobList::refusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a file that does not exist") << "missing.tsv" << "cannot be read";
    QTest::newRow("a folder") << "folder" << "is a folder, not a job list";
}

void TestJobList::refusesWhatIsNoFile()
{
    QFETCH(QString, name);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder is made for each row, so the "folder" row names an existing directory, while
    // missing.tsv is never created.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString path = dir.filePath(name);
    try {
        JobList::read(path);
        QFAIL("the list was taken");
    } catch (const JobListError &e) {
        QCOMPARE(e.line(), 0);
        QVERIFY2(e.message().startsWith(path + QStringLiteral(": ")), qPrintable(e.message()));
        QVERIFY2(e.problem().contains(problem), qPrintable(e.problem()));
    }
}

void TestJobList::idRules_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("safe");
    QTest::newRow("letters and digits") << "paris-2024_05" << true;
    QTest::newRow("dots inside") << "a.b..c" << true;
    QTest::newRow("exactly 100 characters") << QString(100, QLatin1Char('x')) << true;
    // U+1F600 takes 4 bytes in UTF-8, so 50 of them use exactly 200 bytes, the most allowed. 51 of
    // them use 204.
    QTest::newRow("50 emoji take 200 bytes, the most an id may")
        << QString::fromUcs4(std::u32string(50, U'\U0001F600').c_str(), 50) << true;
    QTest::newRow("51 emoji take 204 bytes") << QString::fromUcs4(std::u32string(51, U'\U0001F600').c_str(), 51) << false;
    // An unpaired high surrogate is not a valid character, so the id is refused.
    QTest::newRow("a lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x") << false;
    QTest::newRow("a tab") << "a\tb" << false;
    QTest::newRow("a line feed") << "a\nb" << false;
    QTest::newRow("a line separator") << QStringLiteral("a\u2028b") << false;
    QTest::newRow("a zero-width space is a format character")
        << QStringLiteral("a\u200Bb") << false;
    QTest::newRow("a space inside") << "a b" << true;
    QTest::newRow("a leading space") << " a" << false;
    // A no-break space at an end is refused just as an ordinary trailing space is.
    QTest::newRow("a no-break space at the end") << QStringLiteral("a\u00A0") << false;
}

void TestJobList::idRules()
{
    QFETCH(QString, id);
    QFETCH(bool, safe);
    // An empty problem string means the id is accepted.
    QCOMPARE(jobs::JobIdProblem(id).isEmpty(), safe);
}

void TestJobList::tellsColumnsAgainstTheTemplate_data()
{
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("templateUses");
    QTest::addColumn<QStringList>("unused");
    QTest::addColumn<QStringList>("notGiven");
    QTest::newRow("every column used, every name given")
        << QStringList{"id", "CITY", "MONTH"} << QStringList{"MONTH", "CITY"} << QStringList{} << QStringList{};
    QTest::newRow("a column the template never uses, in the header's order")
        << QStringList{"id", "ZIP", "CITY", "AREA"} << QStringList{"CITY"} << QStringList{"ZIP", "AREA"}
        << QStringList{};
    // The template's use of id and start is reported as not given, because neither column ever
    // becomes a variable.
    QTest::newRow("id and start are never variables")
        << QStringList{"start", "id", "CITY"} << QStringList{"CITY", "id", "start"} << QStringList{}
        << QStringList{"id", "start"};
    // MONTH appears twice among the template's names but is reported only once.
    QTest::newRow("a name the template uses that no column gives, told once")
        << QStringList{"id", "CITY"} << QStringList{"CITY", "MONTH", "MONTH"} << QStringList{} << QStringList{"MONTH"};
    QTest::newRow("names tell letter case apart")
        << QStringList{"id", "city"} << QStringList{"CITY"} << QStringList{"city"} << QStringList{"CITY"};
}

void TestJobList::tellsColumnsAgainstTheTemplate()
{
    QFETCH(QStringList, header);
    QFETCH(QStringList, templateUses);
    QFETCH(QStringList, unused);
    QFETCH(QStringList, notGiven);
    // Each column gets the value "v-NAME", which also makes a valid id. The start column is left
    // empty so that job.start stays empty.
    QStringList line;
    for (const QString &name : header)
        line << (name == QLatin1String("start") ? QString() : QStringLiteral("v-") + name);
    // parse reads in-memory bytes under the name "JOBS.tsv", so no file is written for these rows.
    const JobList list = JobList::parse(tsv({header.join(QLatin1Char('|')), line.join(QLatin1Char('|'))}), "JOBS.tsv");
    // Unused columns come back in header order, as the ZIP-then-AREA row expects.
    QCOMPARE(list.unusedColumns(templateUses), unused);
    QCOMPARE(list.variablesNotGiven(templateUses), notGiven);
}

QTEST_GUILESS_MAIN(TestJobList)
#include "tst_job_list.moc"
