/*
 * Checks the CSV export MySaveToCSV byte for byte. Each test fills a GridModel through the
 * fixtures, saves it into a fresh folder and compares the file with exact expected bytes or with
 * what Python's csv module reads back. The expected files start with a UTF-8 BOM, quote every
 * field, end each line with CR LF and turn line breaks inside values into spaces. Further tests
 * cover the ExportError and ExportCancelled paths, an empty grid writing nothing, and a leading
 * apostrophe put before values that start with =, @, + or - and are not plain numbers.
 */
#include "ExportFixtures.h"

#include "export/CsvWriter.h"
#include "grid/GridModel.h"

#include <QFileInfo>
#include <QtTest>

using namespace ExportFixtures;

namespace {
const QByteArray kBom("\xEF\xBB\xBF");

// Reads a CSV file with Python's csv module (BOM taken off by the codec)
// and prints its rows as JSON.
const QString kReadCsv = QStringLiteral(R"(
import csv, json, sys
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2], strict=True))))
)");
}

class TestExportCsv : public QObject {
    Q_OBJECT
private slots:
    void writesExactBytes_data();
    void writesExactBytes();
    void emptyGridTouchesNothing();
    void pythonReadsEveryValueBack_data();
    void pythonReadsEveryValueBack();
    void savingTwiceGivesTheSameBytes();
    void failedWriteLeavesTheTargetAsItWas();
    void missingFolderRaises();
    void cancelledSaveLeavesNoFile();
    void formulaProtection_data();
    void formulaProtection();
    void formulaProtectionCanBeSwitchedOff();
    void everyCharacterIsKept();

private:
    // Every call erases and recreates a folder under csv/, so each data row starts without earlier
    // output.
    QString folder(const QString &name) { return freshFolder(QStringLiteral("csv/") + name); }
};

void TestExportCsv::writesExactBytes_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QByteArray>("body"); // after the BOM

    QTest::newRow("one column") << QStringList{"Name"} << QStringList{"x"} << ","
                                << QByteArray("\"Name\"\r\n\"x\"\r\n");
    // A short row ends after its last field and is not padded to the caption count: row "a" writes
    // one field.
    QTest::newRow("row with fewer fields than the header")
        << QStringList{"A", "B", "C"} << QStringList{"a", "b¤1¤2"} << ","
        << QByteArray("\"A\",\"B\",\"C\"\r\n\"a\"\r\n\"b\",\"1\",\"2\"\r\n");
    QTest::newRow("quotes doubled") << QStringList{"A"} << QStringList{"say \"hi\""} << ","
                                    << QByteArray("\"A\"\r\n\"say \"\"hi\"\"\"\r\n");
    // CR LF counts as one break and gives one space, as does a lone CR or LF.
    QTest::newRow("CR LF, CR, LF each one space")
        << QStringList{"A", "B", "C"} << QStringList{"two\r\nwords¤a\rb¤a\nb"} << ","
        << QByteArray("\"A\",\"B\",\"C\"\r\n\"two words\",\"a b\",\"a b\"\r\n");
    // "a\r\n\r\nb" holds two CR LF pairs and "a\n\rb" holds an LF followed by a CR, which is not a
    // pair; both give two spaces.
    QTest::newRow("breaks in a row stay apart")
        << QStringList{"A", "B"} << QStringList{"a\r\n\r\nb¤a\n\rb"} << ","
        << QByteArray("\"A\",\"B\"\r\n\"a  b\",\"a  b\"\r\n");
    QTest::newRow("separator inside a value, empty value")
        << QStringList{"A", "B"} << QStringList{"a,b¤"} << "," << QByteArray("\"A\",\"B\"\r\n\"a,b\",\"\"\r\n");
    QTest::newRow("semicolon") << QStringList{"A", "B"} << QStringList{"a;b¤c"} << ";"
                               << QByteArray("\"A\";\"B\"\r\n\"a;b\";\"c\"\r\n");
    QTest::newRow("a real tab") << QStringList{"A", "B"} << QStringList{"a¤b"} << "\t"
                                << QByteArray("\"A\"\t\"B\"\r\n\"a\"\t\"b\"\r\n");
    QTest::newRow("spaces and non-breaking spaces stay")
        << QStringList{"A"} << QStringList{QStringLiteral(" a \u00A0")} << ","
        << QByteArray("\"A\"\r\n\" a \xC2\xA0\"\r\n");
    QTest::newRow("Greek and Chinese as UTF-8")
        << QStringList{QStringLiteral("Όνομα")} << QStringList{QStringLiteral("北京")} << ","
        << QByteArray("\"\xCE\x8C\xCE\xBD\xCE\xBF\xCE\xBC\xCE\xB1\"\r\n\"\xE5\x8C\x97\xE4\xBA\xAC\"\r\n");
    QTest::newRow("captions mended like values")
        << QStringList{"Two\r\nlines \"q\""} << QStringList{"x"} << ","
        << QByteArray("\"Two lines \"\"q\"\"\"\r\n\"x\"\r\n");
    // Rows added as "b" then "a" are written as "a" then "b".
    QTest::newRow("rows in caption order") << QStringList{"A"} << QStringList{"b", "a"} << ","
                                           << QByteArray("\"A\"\r\n\"a\"\r\n\"b\"\r\n");
}

void TestExportCsv::writesExactBytes()
{
    QFETCH(QStringList, captions);
    QFETCH(QStringList, rows);
    QFETCH(QString, separator);
    QFETCH(QByteArray, body);
    GridModel grid(locale());
    fill(grid, captions, rows);
    const QString path = folder(QStringLiteral("exact")) + QStringLiteral("/out.csv");
    // Each data row holds a one-character separator string, and at(0) is that character.
    MySaveToCSV(grid, path, separator.at(0));
    QCOMPARE(readAll(path), kBom + body);
}

void TestExportCsv::emptyGridTouchesNothing()
{
    const QString dir = folder(QStringLiteral("empty"));
    GridModel grid(locale());
    MySaveToCSV(grid, dir + QStringLiteral("/new.csv"), QLatin1Char(','));
    QVERIFY(!QFile::exists(dir + QStringLiteral("/new.csv")));

    const QString old = dir + QStringLiteral("/old.csv");
    writeFile(old, "kept");
    // A fixed past time, so rewriting the file with the same bytes would still show up in the
    // modification time.
    const QDateTime stamp(QDate(2014, 1, 1), QTime(12, 0));
    {
        QFile file(old);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    MySaveToCSV(grid, old, QLatin1Char(','));
    QCOMPARE(readAll(old), QByteArray("kept"));
    QCOMPARE(QFileInfo(old).lastModified(), stamp);
    // Besides the untouched file, no other file is left in the folder.
    QCOMPARE(entries(dir), QStringList{"old.csv"});
}

void TestExportCsv::pythonReadsEveryValueBack_data()
{
    QTest::addColumn<QString>("separator");
    QTest::newRow("comma") << ",";
    QTest::newRow("semicolon") << ";";
    QTest::newRow("tab") << "\t";
}

void TestExportCsv::pythonReadsEveryValueBack()
{
    QFETCH(QString, separator);
    const QStringList captions{"Name", "Quote \"x\"", QStringLiteral("Ελληνικά, 中文"), "Sep ;\t,"};
    // The rows hold quotes, every separator kind, all three break kinds, a short row and empty
    // fields, so each data row meets them all.
    const QStringList rows{
        QStringLiteral("Zoë¤He said \"no\", twice¤Αθήνα; 北京¤a\tb"),
        QStringLiteral("line\r\nbreaks¤cr\ronly¤lf\nonly¤\"\"\""),
        QStringLiteral("short row"),
        QStringLiteral(" padded \u00A0¤¤¤,;"),
    };
    GridModel grid(locale());
    fill(grid, captions, rows);
    const QString path = folder(QStringLiteral("python")) + QStringLiteral("/round trip.csv");
    MySaveToCSV(grid, path, separator.at(0));
    QVERIFY(readAll(path).startsWith(kBom));

    QList<QStringList> expected{captions};
    // The expected rows are read back from the grid in its own order. Breaks are mended the same
    // way as on export, CR LF first so that it becomes one space and not two.
    for (int row = 0; row < grid.rowCount(); ++row) {
        QStringList values;
        for (int column = 0; column <= grid.subItemCount(row); ++column)
            values << grid.value(row, column).replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                          .replace(QLatin1Char('\r'), QLatin1Char(' '))
                          .replace(QLatin1Char('\n'), QLatin1Char(' '));
        expected << values;
    }
    QCOMPARE(expected.at(2).value(0), QStringLiteral("line breaks")); // the fixture does hold breaks
    QCOMPARE(textRows(runPython(kReadCsv, {path, separator})), expected);
}

void TestExportCsv::savingTwiceGivesTheSameBytes()
{
    GridModel grid(locale());
    fill(grid, {"A", "B"}, {"x¤1", "y¤2"});
    const QString path = folder(QStringLiteral("twice")) + QStringLiteral("/out.csv");
    MySaveToCSV(grid, path, QLatin1Char(','));
    const QByteArray first = readAll(path);
    MySaveToCSV(grid, path, QLatin1Char(','));
    QCOMPARE(readAll(path), first);
    // Checked so that the comparison above cannot pass on two empty reads.
    QVERIFY(!first.isEmpty());
}

void TestExportCsv::failedWriteLeavesTheTargetAsItWas()
{
    const QString dir = folder(QStringLiteral("full"));
    const QString path = dir + QStringLiteral("/data.csv");
    writeFile(path, "the previous save");
    GridModel grid(locale());
    fill(grid, {"A", "B"}, bulkyRows());
    {
        // Room for a part of the file only: the write fails half-way.
        FileSizeLimit limit(64 * 1024);
        // The limit ends with this block, so the reads below run without it.
        QVERIFY_THROWS_EXCEPTION(ExportError, MySaveToCSV(grid, path, QLatin1Char(',')));
    }
    QCOMPARE(readAll(path), QByteArray("the previous save"));
    // No partial or temporary file is left beside the target.
    QCOMPARE(entries(dir), QStringList{"data.csv"});
}

void TestExportCsv::missingFolderRaises()
{
    GridModel grid(locale());
    fill(grid, {"A"}, {"x"});
    const QString path = folder(QStringLiteral("missing")) + QStringLiteral("/no such folder/out.csv");
    try {
        MySaveToCSV(grid, path, QLatin1Char(','));
        QFAIL("no exception");
    } catch (const ExportError &error) {
        // The message must name the full target path.
        QVERIFY2(error.text().contains(path), qPrintable(error.text()));
    }
    QVERIFY(!QFile::exists(path));
}

void TestExportCsv::cancelledSaveLeavesNoFile()
{
    const QString dir = folder(QStringLiteral("cancel"));
    GridModel grid(locale());
    fill(grid, {"A"}, {"x", "y"});
    qint64 asked = 0;
    const auto stop = [&](qint64 done, qint64 total) {
        asked = total;
        // For any done of zero or more this returns false, which the save takes as a request to
        // stop.
        return done < 0; // never goes on
    };
    QVERIFY_THROWS_EXCEPTION(ExportCancelled, MySaveToCSV(grid, dir + QStringLiteral("/out.csv"), QLatin1Char(','), stop));
    // The total passed to the callback is 2, the number of rows; the caption line is not counted.
    QCOMPARE(asked, 2);
    QVERIFY(entries(dir).isEmpty());
}

void TestExportCsv::formulaProtection_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("written"); // the field as written, quotes included

    // For + and -, a value stays as it is when it is a plain number (with a sign, thousands, an
    // exponent or a sum of digits) or digits and spaces; a letter, bracket or bar makes it
    // protected.
    QTest::newRow("a formula") << "=1+1" << QByteArray("\"'=1+1\"");
    QTest::newRow("a link formula")
        << "=HYPERLINK(\"http://x.example\",\"y\")" << QByteArray("\"'=HYPERLINK(\"\"http://x.example\"\",\"\"y\"\")\"");
    QTest::newRow("an equals sign alone") << "=" << QByteArray("\"'=\"");
    QTest::newRow("an at sign") << "@SUM(A1:A2)" << QByteArray("\"'@SUM(A1:A2)\"");
    QTest::newRow("plus and a command") << "+cmd|' /C calc'!A0" << QByteArray("\"'+cmd|' /C calc'!A0\"");
    QTest::newRow("minus and a function") << "-SUM(1)" << QByteArray("\"'-SUM(1)\"");
    QTest::newRow("minus and a bracket") << "-(2)" << QByteArray("\"'-(2)\"");
    QTest::newRow("minus and a bar") << "-2|3" << QByteArray("\"'-2|3\"");
    QTest::newRow("minus and a Greek word") << QStringLiteral("-Αθήνα") << QByteArray("\"'-\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1\"");
    QTest::newRow("a number with a unit") << "-12.5 kg" << QByteArray("\"'-12.5 kg\"");
    QTest::newRow("a telephone number with brackets, which a spreadsheet would compute")
        << "+1 (555) 123-4567" << QByteArray("\"'+1 (555) 123-4567\"");
    QTest::newRow("a telephone number") << "+46 40 555 01 12" << QByteArray("\"+46 40 555 01 12\"");
    QTest::newRow("a long telephone number")
        << "+46 40 555 01 12 34 56 78 90 12" << QByteArray("\"+46 40 555 01 12 34 56 78 90 12\"");
    // Length alone does not make a value protected: a 19-digit number with an exponent is left as
    // it is.
    QTest::newRow("a long number with an exponent")
        << "-1234567890123456789.5e12" << QByteArray("\"-1234567890123456789.5e12\"");
    QTest::newRow("a letter after many digits")
        << "+12345678901234567890x" << QByteArray("\"'+12345678901234567890x\"");
    QTest::newRow("a bracket after many digits")
        << "+12345678901234567890 (9)" << QByteArray("\"'+12345678901234567890 (9)\"");
    QTest::newRow("an exponent without digits") << "-1e" << QByteArray("\"'-1e\"");
    QTest::newRow("a letter before the digits") << "-e5" << QByteArray("\"'-e5\"");
    QTest::newRow("a negative number") << "-12.5" << QByteArray("\"-12.5\"");
    QTest::newRow("a positive number") << "+3" << QByteArray("\"+3\"");
    QTest::newRow("a number with an exponent") << "-1e5" << QByteArray("\"-1e5\"");
    QTest::newRow("a number with thousands") << "-1,234.50" << QByteArray("\"-1,234.50\"");
    QTest::newRow("a sum of numbers has no letter") << "-2+3" << QByteArray("\"-2+3\"");
    QTest::newRow("a minus sign alone") << "-" << QByteArray("\"-\"");
    QTest::newRow("a dash and a currency sign") << QStringLiteral("-€5") << QByteArray("\"-\xE2\x82\xAC" "5\"");
    QTest::newRow("an equals sign inside") << "a=b" << QByteArray("\"a=b\"");
    QTest::newRow("a space before the equals sign") << " =1" << QByteArray("\" =1\"");
    QTest::newRow("an empty value") << "" << QByteArray("\"\"");
}

void TestExportCsv::formulaProtection()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, written);
    // The value in the first and in a later field, and as a caption.
    GridModel grid(locale());
    // The value is used as the second caption, and below as the first and the third field of the
    // one row.
    fill(grid, {"A", value}, {});
    grid.addRow({value, QStringLiteral("x"), value});
    const QString path = folder(QStringLiteral("formulas")) + QStringLiteral("/out.csv");
    const SaveReport report = MySaveToCSV(grid, path, QLatin1Char(';'));
    QCOMPARE(readAll(path), kBom + "\"A\";" + written + "\r\n" + written + ";\"x\";" + written + "\r\n");
    // A protected value counts three changed cells here: the caption and two fields.
    QCOMPARE(report.cellsChanged, written.startsWith("\"'") ? 3 : 0);
}

void TestExportCsv::formulaProtectionCanBeSwitchedOff()
{
    GridModel grid(locale());
    fill(grid, {"=A"}, {"=1+1", "@x¤-SUM(1)"});
    const QString path = folder(QStringLiteral("unprotected")) + QStringLiteral("/out.csv");
    // {} passes no progress callback.
    const SaveReport report = MySaveToCSV(grid, path, QLatin1Char(','), {}, FormulaProtection::Off);
    QCOMPARE(readAll(path), kBom + "\"=A\"\r\n\"@x\",\"-SUM(1)\"\r\n\"=1+1\"\r\n");
    QCOMPARE(report.cellsChanged, 0);
    // On by default.
    QCOMPARE(MySaveToCSV(grid, path, QLatin1Char(',')).cellsChanged, 4);
    QCOMPARE(readAll(path), kBom + "\"'=A\"\r\n\"'@x\",\"'-SUM(1)\"\r\n\"'=1+1\"\r\n");
}

void TestExportCsv::everyCharacterIsKept()
{
    // NUL and the other control characters, non-characters, characters
    // beyond the basic plane and text that a workbook would escape.
    QString controls;
    // CR and LF are left out, since the export turns them into spaces.
    for (char16_t c = 0; c < 0x20; ++c)
        if (c != u'\r' && c != u'\n')
            controls += QChar(c);
    const QStringList values{controls, QStringLiteral("_x0041_") + QChar(0) + QChar(1),
                             QString(QChar(0xFFFE)) + QChar(0xFFFF) + QStringLiteral("\U0001F600"),
                             QStringLiteral("nul") + QChar(0) + QStringLiteral(" in the middle")};
    GridModel grid(locale());
    fill(grid, {"A", "B", "C", "D"}, {});
    grid.addRow(QStringList{QStringLiteral("row")} + values);
    const QString path = folder(QStringLiteral("characters")) + QStringLiteral("/out.csv");
    MySaveToCSV(grid, path, QLatin1Char(','));
    QByteArray expected = kBom + "\"A\",\"B\",\"C\",\"D\"\r\n\"row\"";
    for (const QString &value : values)
        expected += ",\"" + value.toUtf8() + "\"";
    QCOMPARE(readAll(path), expected + "\r\n");
    // The length is given because a C string literal would end at the NUL.
    QVERIFY(readAll(path).contains(QByteArray("nul\0 in", 7)));
    const QList<QStringList> rows = textRows(runPython(kReadCsv, {path, QStringLiteral(",")}));
    // Row 1 is the data row, read back by Python with every character as it was saved.
    QCOMPARE(rows.value(1), QStringList{QStringLiteral("row")} + values);
}

QTEST_GUILESS_MAIN(TestExportCsv)
#include "tst_export_csv.moc"
