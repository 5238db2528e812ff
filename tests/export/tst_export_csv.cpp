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

private:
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
    QTest::newRow("row with fewer fields than the header")
        << QStringList{"A", "B", "C"} << QStringList{"a", "b¤1¤2"} << ","
        << QByteArray("\"A\",\"B\",\"C\"\r\n\"a\"\r\n\"b\",\"1\",\"2\"\r\n");
    QTest::newRow("quotes doubled") << QStringList{"A"} << QStringList{"say \"hi\""} << ","
                                    << QByteArray("\"A\"\r\n\"say \"\"hi\"\"\"\r\n");
    QTest::newRow("CR LF, CR, LF each one space")
        << QStringList{"A", "B", "C"} << QStringList{"two\r\nwords¤a\rb¤a\nb"} << ","
        << QByteArray("\"A\",\"B\",\"C\"\r\n\"two words\",\"a b\",\"a b\"\r\n");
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
    const QDateTime stamp(QDate(2014, 1, 1), QTime(12, 0));
    {
        QFile file(old);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    MySaveToCSV(grid, old, QLatin1Char(','));
    QCOMPARE(readAll(old), QByteArray("kept"));
    QCOMPARE(QFileInfo(old).lastModified(), stamp);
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
        QVERIFY_THROWS_EXCEPTION(ExportError, MySaveToCSV(grid, path, QLatin1Char(',')));
    }
    QCOMPARE(readAll(path), QByteArray("the previous save"));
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
        return done < 0; // never goes on
    };
    QVERIFY_THROWS_EXCEPTION(ExportCancelled, MySaveToCSV(grid, dir + QStringLiteral("/out.csv"), QLatin1Char(','), stop));
    QCOMPARE(asked, 2);
    QVERIFY(entries(dir).isEmpty());
}

QTEST_GUILESS_MAIN(TestExportCsv)
#include "tst_export_csv.moc"
