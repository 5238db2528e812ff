// The files a capture without a window writes: every value of the page
// arrives as it was, a workbook that cannot be written becomes CSV beside
// it, and a run that captured nothing leaves the --out file alone.
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {
const QString Vintra = QStringLiteral(VINTRA_BIN_DIR "/vintra");
const QString TemplateLibrary = QStringLiteral(VINTRA_BIN_DIR "/templates/DemoDirectory.qtp");
const QString TemplateFile = QStringLiteral(VINTRA_BIN_DIR "/templates/DemoDirectory.qtpj");

// 102 rows are placed on one page. The hostile row sits in the middle of it.
constexpr int PageRows = 102;
constexpr int HostileRow = 51; // counted from 1

// What a script puts into the category cell of the hostile row: U+0000,
// U+0001 and a text that looks like the workbook format's own escapes.
const QString HostileText = QStringLiteral("nul") + QChar(0) + QStringLiteral("one") + QChar(1)
                            + QStringLiteral("esc_x0041_");

// A results page as the demo templates read it. Markup cannot carry U+0000
// (the parser turns it into U+FFFD), so the page's own script writes the
// hostile cell, as script-drawn pages do.
std::string ResultsPage(int rows, const QString &cityOfRow2 = QStringLiteral("City 2"))
{
    QString html = QStringLiteral("<!doctype html><html><head><meta charset=utf-8><title>Results</title></head><body>"
                                  "<table id=results><thead><tr><th>Name</th><th>City</th><th>Phone</th>"
                                  "<th>Category</th></tr></thead><tbody>");
    for (int i = 1; i <= rows; ++i)
        html += QStringLiteral("<tr class=record id=r%1><td class=name><a href=\"detail/%1.html\">Firm %1</a></td>"
                               "<td class=city>%2</td><td class=phone>+46 40 555 %3</td><td class=category>Shop</td>"
                               "</tr>")
                    .arg(i)
                    .arg(i == 2 ? cityOfRow2 : QStringLiteral("City %1").arg(i))
                    .arg(i, 4, 10, QLatin1Char('0'));
    html += QStringLiteral("</tbody></table><script>"
                           "var cell = document.querySelector('#r%1 .category');"
                           "if (cell) cell.textContent = 'nul\\u0000one\\u0001esc_x0041_';"
                           "</script></body></html>")
                .arg(HostileRow);
    return html.toStdString();
}

// exitCode stays -1 when the process timed out and is -2 when it did not exit normally.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads the same as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The CSV file's lines, byte-order mark dropped, split at CR LF only (a
// value may hold anything else).
QList<QByteArray> CsvLines(const QString &path)
{
    QByteArray bytes = ReadAll(path);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QList<QByteArray> lines;
    qsizetype from = 0;
    // Only text ending in CR LF becomes a line, so any bytes after the last CR LF are dropped.
    // "a\r\nb\r\n" gives "a" and "b".
    for (qsizetype at = bytes.indexOf("\r\n"); at >= 0; at = bytes.indexOf("\r\n", from)) {
        lines << bytes.mid(from, at - from);
        from = at + 2;
    }
    return lines;
}

// The worksheet's rows as a spreadsheet reads them (the format's escapes
// decoded), through openpyxl.
QJsonArray WorkbookRows(const QString &path)
{
    QProcess reader;
    // Non-text cells come back as empty strings. On a timeout, or output that is not a JSON array,
    // the result is an empty array.
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys, openpyxl\n"
                                 "from openpyxl.utils.escape import unescape\n"
                                 "sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                 "text = lambda v: unescape(v) if isinstance(v, str) else ''\n"
                                 "print(json.dumps([[text(c.value) for c in row] for row in sheet.iter_rows()]))\n"),
                  path});
    if (!reader.waitForFinished(120000))
        return {};
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
}
}

// Every test starts vintra on a page served by site_ and reads the output files back byte by byte,
// or through openpyxl for workbooks.
class TestHeadlessFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyValueOfThePageArrives_data();
    void everyValueOfThePageArrives();
    void workbookThatCannotBeWrittenBecomesCsv();
    void noFileAtAllIsAnOutputFailure();
    void nothingCapturedLeavesTheOutputAlone();

private:
    Run capture(const QString &templatePath, const QString &page, const QString &out,
                const QStringList &more = {});

    TestHttpServer site_;
    QString folder_;
};

void TestHeadlessFiles::initTestCase()
{
    // Row 2's city is a formula a spreadsheet would run.
    site_.page("/hostile.html", ResultsPage(PageRows, QStringLiteral("=HYPERLINK(\"http://x\")")));
    // Row 2's city is 40005 characters long, more than the 32767 a workbook cell holds.
    site_.page("/long-cell.html",
               ResultsPage(3, QStringLiteral("long ") + QString(40000, QLatin1Char('x'))));
    // This page has no results table at all, so a run over it captures nothing.
    site_.page("/empty.html", "<!doctype html><html><head><title>No results</title></head><body>"
                              "<p>Nothing matched your search.</p></body></html>");
    site_.start();
    folder_ = TestEnvironment::freshFolder(QStringLiteral("headless-files"));
}

// On a timeout the process is killed and reaped, and the returned Run keeps exitCode -1 with no
// output.
Run TestHeadlessFiles::capture(const QString &templatePath, const QString &page, const QString &out,
                               const QStringList &more)
{
    QProcess vintra;
    vintra.start(Vintra, QStringList{QStringLiteral("--capture"), templatePath, QStringLiteral("--start"),
                                     site_.url(page).toString(), QStringLiteral("--out"), out}
                             + more);
    Run run;
    if (!vintra.waitForFinished(180000)) {
        vintra.kill();
        vintra.waitForFinished();
        return run;
    }
    run.exitCode = vintra.exitStatus() == QProcess::NormalExit ? vintra.exitCode() : -2;
    run.out = vintra.readAllStandardOutput();
    run.err = vintra.readAllStandardError();
    return run;
}

void TestHeadlessFiles::everyValueOfThePageArrives_data()
{
    QTest::addColumn<QString>("templatePath");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("formulaProtection");
    QTest::newRow("a template library writing CSV") << TemplateLibrary << "csv" << true;
    QTest::newRow("a template library writing a workbook") << TemplateLibrary << "xlsx" << true;
    QTest::newRow("a template file writing CSV") << TemplateFile << "csv" << true;
    QTest::newRow("a template file writing a workbook") << TemplateFile << "xlsx" << true;
    QTest::newRow("a template library writing CSV without formula protection") << TemplateLibrary << "csv" << false;
}

void TestHeadlessFiles::everyValueOfThePageArrives()
{
    QFETCH(QString, templatePath);
    QFETCH(QString, extension);
    QFETCH(bool, formulaProtection);
    // The file is named after the data row, with spaces made dashes, for example
    // "a-template-library-writing-CSV.csv", so rows never share an output file.
    const QString out = folder_ + QLatin1Char('/') + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-')
                        + QLatin1Char('.') + extension;
    // Page turning is off, so only the hostile page's 102 rows are written.
    QStringList more{QStringLiteral("--no-auto-turn")};
    if (!formulaProtection)
        more << QStringLiteral("--no-formula-protection");
    const Run run = capture(templatePath, QStringLiteral("/hostile.html"), out, more);
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    QVERIFY2(run.out.contains(QByteArray::number(PageRows) + " rows written to "), run.out);

    const QString hostileRow = QStringLiteral("Firm %1").arg(HostileRow);
    const QString formula = QStringLiteral("=HYPERLINK(\"http://x\")");
    if (extension == QLatin1String("csv")) {
        const QList<QByteArray> lines = CsvLines(out);
        QCOMPARE(lines.size(), 1 + PageRows);
        // Every row of the page, once (the grid keeps them in caption order).
        QMap<QByteArray, QByteArray> byName;
        for (const QByteArray &line : lines.mid(1))
            byName.insert(line.left(line.indexOf(',')), line);
        QCOMPARE(byName.size(), PageRows);
        for (int i = 1; i <= PageRows; ++i)
            QVERIFY2(byName.contains(QStringLiteral("\"Firm %1\"").arg(i).toUtf8()), qPrintable(QString::number(i)));
        // U+0000 and U+0001 stay in CSV; the escape-like text is plain text there.
        const QByteArray hostile = byName.value('"' + hostileRow.toUtf8() + '"');
        // The raw bytes of HostileText must sit between field separators, so U+0000 and U+0001 are
        // written unchanged.
        QVERIFY2(hostile.contains(",\"" + HostileText.toUtf8() + "\","), hostile.toPercentEncoding().constData());
        // The cell a spreadsheet would run as a formula, and the run's note.
        const QByteArray second = byName.value("\"Firm 2\"");
        // CSV doubles the quotes inside a quoted field. With protection the apostrophe goes right
        // after the opening quote, which mid(1) leaves off the pattern.
        const QByteArray quotedFormula = "\"=HYPERLINK(\"\"http://x\"\")\"";
        if (formulaProtection) {
            QVERIFY2(second.contains(",\"'" + quotedFormula.mid(1)), second.constData());
            QVERIFY2(run.out.contains("1 cells that would run as formulas got a leading apostrophe"), run.out);
        } else {
            QVERIFY2(second.contains("," + quotedFormula + ","), second.constData());
            QVERIFY2(!run.out.contains("formulas"), run.out);
        }
    } else {
        const QJsonArray rows = WorkbookRows(out);
        QCOMPARE(rows.size(), 1 + PageRows);
        QCOMPARE(rows.at(0).toArray().at(0).toString(), QStringLiteral("Name"));
        QMap<QString, QJsonArray> byName;
        for (const QJsonValue &row : rows)
            byName.insert(row.toArray().at(0).toString(), row.toArray());
        for (int i = 1; i <= PageRows; ++i)
            QVERIFY2(byName.contains(QStringLiteral("Firm %1").arg(i)), qPrintable(QString::number(i)));
        // A workbook cannot hold U+0000: it becomes the visible symbol for
        // NUL, and the run says how many cells that changed.
        QString expected = HostileText;
        expected.replace(QChar(0), QChar(0x2400));
        QCOMPARE(byName.value(hostileRow).at(3).toString(), expected);
        // In the workbook the formula stays in column 1 exactly as on the page, with no
        // apostrophe, even with protection on.
        QCOMPARE(byName.value(QStringLiteral("Firm 2")).at(1).toString(), formula); // a workbook's cells are text
        QVERIFY2(run.out.contains("1 cells held U+0000, written as \xE2\x90\x80"), run.out);
    }
}

void TestHeadlessFiles::workbookThatCannotBeWrittenBecomesCsv()
{
    const QString workbook = folder_ + QStringLiteral("/long.xlsx");
    const QString csv = folder_ + QStringLiteral("/long.csv");
    // The workbook is refused because of the over-long cell. The rows go to a CSV with the same
    // base name in the same folder, and the run still exits 0.
    const Run run = capture(TemplateLibrary, QStringLiteral("/long-cell.html"), workbook);
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    QVERIFY(!QFile::exists(workbook));
    const QList<QByteArray> lines = CsvLines(csv);
    QCOMPARE(lines.size(), 1 + 3);
    // lines.at(2) is the second data row, Firm 2, whose city holds the 40000-character value.
    QVERIFY(lines.at(2).contains("\"long " + QByteArray(40000, 'x') + '"'));
    // The window's message with the cause, and where the rows went.
    const QRegularExpression message(QStringLiteral("Problem saving to Excel!\n"
                                                    "A value in row \\d+ is longer than a cell holds \\(32767 characters\\)\\.\n"
                                                    "Saved to CSV instead..."));
    // The explanation goes to standard error, while the count of rows written and the CSV's path
    // go to standard output.
    QVERIFY2(message.match(QString::fromUtf8(run.err)).hasMatch(), run.err);
    QVERIFY2(run.out.contains("3 rows written to " + csv.toUtf8()), run.out);
}

void TestHeadlessFiles::noFileAtAllIsAnOutputFailure()
{
    // Neither the workbook nor its CSV fallback can be created in a missing folder. The run exits
    // 4 and names both paths, without claiming the rows went to CSV.
    const QString missing = folder_ + QStringLiteral("/no/such/folder/long.xlsx");
    const Run run = capture(TemplateLibrary, QStringLiteral("/long-cell.html"), missing);
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.err.contains("Cannot write " + missing.toUtf8()), run.err);
    QVERIFY2(run.err.contains("Cannot write " + QString(missing).replace(".xlsx", ".csv").toUtf8()), run.err);
    QVERIFY2(!run.err.contains("Saved to CSV instead"), run.err);
}

void TestHeadlessFiles::nothingCapturedLeavesTheOutputAlone()
{
    const QString out = folder_ + QStringLiteral("/yesterday.csv");
    // The file holds earlier content that must survive a run that found no rows.
    QVERIFY(TestEnvironment::writeFile(out, "\"Name\"\r\n\"from yesterday\"\r\n"));
    const Run run = capture(TemplateLibrary, QStringLiteral("/empty.html"), out);
    // Capturing nothing has an exit code of its own, 6, and the existing file is left byte for
    // byte as it was.
    QCOMPARE(run.exitCode, 6);
    QCOMPARE(ReadAll(out), QByteArray("\"Name\"\r\n\"from yesterday\"\r\n"));
    QVERIFY2(run.out.contains("No rows captured; nothing written"), run.out);
    QVERIFY2(run.out.contains("left as it was"), run.out);
}

QTEST_GUILESS_MAIN(TestHeadlessFiles)
#include "tst_headless_files.moc"
