/*
 * Tests the XLSX export end to end: a GridModel is filled, WorkbookWriter saves it, and openpyxl,
 * run through kReadWorkbook, reads the first worksheet back as values and cell types. The cases
 * cover text fidelity (markup removed, escape-like texts, control characters, U+0000), the
 * changed-cell count SaveToXLS reports, RemoveMarkup on its own, the row and 32,767-character cell
 * limits, and failed saves. Every failing save must throw ExportError and leave the folder as it
 * was: no new file and an existing target unchanged.
 */
#include "ExportFixtures.h"

#include "export/MarkupText.h"
#include "export/WorkbookWriter.h"
#include "grid/GridModel.h"

#include <QtTest>

using namespace ExportFixtures;

namespace {
// The first worksheet's cells as JSON: [sheet count, [[value, type], ...]
// per row]. Texts are read as a spreadsheet reads them: "_x000D_" is the
// workbook's spelling of a carriage return.
const QString kReadWorkbook = QStringLiteral(R"(
import json, sys, openpyxl
from openpyxl.utils.escape import unescape
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
text = lambda v: unescape(v) if isinstance(v, str) else v
print(json.dumps([len(book.worksheets),
                  [[[text(c.value), c.data_type] for c in row] for row in sheet.iter_rows()]]))
)");
}

class TestExportWorkbook : public QObject {
    Q_OBJECT
private slots:
    void openpyxlReadsTextCells();
    void textsComeBackAsWritten_data();
    void textsComeBackAsWritten();
    void cellsWithNulAreCounted();
    void markupRemoval_data();
    void markupRemoval();
    void rowsBeyondTheWorksheetRaise();
    void cellLimit_data();
    void cellLimit();
    void failedWriteLeavesTheTargetAsItWas();

private:
    // Each case writes into its own folder under "xlsx/", so entries() sees only that case's
    // output.
    QString folder(const QString &name) { return freshFolder(QStringLiteral("xlsx/") + name); }
};

// Fields in a row string are split on '¤'. The expected rows follow the first column's order, not
// the order they were added: "Zoë" and "Ελλάδα", added third and fourth, come last.
void TestExportWorkbook::openpyxlReadsTextCells()
{
    GridModel grid(locale());
    fill(grid, {"Na<b>me</b>", "Phone", "Notes<z> hidden</z>"},
         {QStringLiteral("Ann¤00123¤a<b>b"), QStringLiteral("Bob¤=1+1¤x<BR>y<hr>z"), QStringLiteral("Zoë"),
          QStringLiteral("Ελλάδα¤北京¤ lead and trail \u00A0"),
          QStringLiteral("Cut¤a<z>secret</z>b<Z>S</Z>c¤1 < 2"), QStringLiteral("Dot¤12.50¤"),
          QStringLiteral("Esc¤a_x0041_b¤bell\u0007, nul\u0000, tab\t end")});
    const QString path = folder(QStringLiteral("read")) + QStringLiteral("/book.xlsx");
    // The report is not checked here; textsComeBackAsWritten checks the changed-cell counts.
    WorkbookWriter().SaveToXLS(grid, path);

    // The JSON is [sheet count, rows]; each cell is [value, openpyxl data type].
    const QVariantList book = runPython(kReadWorkbook, {path}).toList();
    QCOMPARE(book.value(0).toInt(), 1);
    QList<QStringList> values, types;
    for (const QVariant &row : book.value(1).toList()) {
        QStringList v, t;
        for (const QVariant &cell : row.toList()) {
            v << cell.toList().value(0).toString();
            t << cell.toList().value(1).toString();
        }
        values << v;
        types << t;
    }
    // Texts stay texts: "00123" keeps its zeros, "=1+1" is not a formula and "12.50" is not a
    // number. <BR> and <hr> become CR LF, and the <z> section is dropped.
    const QList<QStringList> expected{
        {"Name", "Phone", "Notes"},
        {"Ann", "00123", "ab"},
        {"Bob", "=1+1", "x\r\ny\r\nz"},
        {"Cut", "abc", "1 < 2"},
        {"Dot", "12.50", ""},
        // Texts that look like the workbook's own escapes, control characters.
        // U+0000 cannot be held by a workbook: it comes back as the symbol for NUL.
        {"Esc", "a_x0041_b", QStringLiteral("bell\u0007, nul\u2400, tab\t end")},
        {"Zoë", "", ""},
        {QStringLiteral("Ελλάδα"), QStringLiteral("北京"), QStringLiteral(" lead and trail \u00A0")},
    };
    // The "Zoë" row has a single field, so its other two cells come back empty.
    QCOMPARE(values, expected);
    // Every written cell is text; the missing ones are empty.
    for (int row = 0; row < types.size(); ++row)
        for (int column = 0; column < types[row].size(); ++column)
            QCOMPARE(types[row][column], expected[row][column].isEmpty() ? QStringLiteral("n") : QStringLiteral("s"));
}

// Each row gives the grid text, what openpyxl reads back, and the report's cellsChanged.
// Escape-like "_xHHHH" texts must come back literally, not read as the character they spell.
void TestExportWorkbook::textsComeBackAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack"); // as a spreadsheet reads the cell
    QTest::addColumn<int>("changed");      // cells the save reports as changed

    const QChar one(0x0001);
    const QChar nul(0x0000);
    const QString symbolForNul(QChar(0x2400));
    // A text that survives unchanged reads back as itself and counts no changed cell.
    const auto same = [](const char *name, const QString &text) { QTest::newRow(name) << text << text << 0; };
    same("an escape-like text followed by a control character", "_x0041" + QString(one));
    same("an escape-like text followed by a carriage return", QStringLiteral("_x0041\r"));
    same("an escape-like text followed by CR LF", QStringLiteral("_x0041\r\nnext"));
    same("an escape-like text followed by a line feed", QStringLiteral("_x0041\nnext"));
    same("an escape-like text followed by a non-character", QStringLiteral("_x0041") + QChar(0xFFFE));
    same("an escape-like text with its closing underscore", QStringLiteral("_x0041_"));
    same("two escape-like texts side by side", QStringLiteral("_x0041__x0042_"));
    same("an escape-like text at the start", QStringLiteral("_x0041_ start"));
    same("an escape-like text at the end", QStringLiteral("end _x0041_"));
    same("an escape-like text in lower-case hex", QStringLiteral("a_x00e9_b"));
    same("the spelling of the underscore itself", QStringLiteral("_x005F_"));
    same("an underscore before an escape-like text", QStringLiteral("__x0041_"));
    same("too short to be an escape", QStringLiteral("_x004_"));
    same("not hex digits", QStringLiteral("_x00G1_"));
    same("a control character followed by the tail of an escape", QString(one) + QStringLiteral("x0041_"));
    // Builds U+0001 through U+001F: 31 characters, NUL left out.
    QString controls;
    for (char16_t c = 1; c < 0x20; ++c)
        controls += QChar(c);
    same("every control character but NUL", controls);
    same("the two non-characters", QString(QChar(0xFFFE)) + QChar(0xFFFF));
    same("characters beyond the basic plane", QStringLiteral("\U0001F600 \U0001D11E"));
    same("what XML itself reserves, outside markup", QStringLiteral("Tom & \"Jerry\" 'x' > y, 1 < 2"));
    // The length is exactly the limit: 32,760 'x' plus 6 for "_x0041" plus 1 control character
    // gives 32,767.
    same("a text at the cell limit ending like an escape before a control character",
         QString(32767 - 7, QLatin1Char('x')) + QStringLiteral("_x0041") + one);
    same("a text at the cell limit of control characters only", QString(32767, one));

    // Only U+0000 is replaced (by U+2400), and the cell counts as changed.
    QTest::newRow("U+0000 becomes the symbol for NUL") << "a" + QString(nul) + "b" << "a" + symbolForNul + "b" << 1;
    QTest::newRow("U+0000 after an escape-like text")
        << QStringLiteral("_x0041") + nul << QStringLiteral("_x0041") + symbolForNul << 1;
    QTest::newRow("several U+0000 in one cell count as one cell")
        << QString(nul) + nul << symbolForNul + symbolForNul << 1;
    // All 32,767 NULs are replaced one for one, so the length stays at the limit and the cell
    // still counts once.
    QTest::newRow("a text at the cell limit of U+0000 only") << QString(32767, nul) << QString(32767, QChar(0x2400)) << 1;
    // The grid holds text as UTF-8: a lone surrogate is already U+FFFD there.
    QTest::newRow("a lone surrogate as the grid holds it")
        << "a" + QString(QChar(0xD800)) + "b" << QStringLiteral("a\uFFFDb") << 0;
}

void TestExportWorkbook::textsComeBackAsWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    QFETCH(int, changed);
    GridModel grid(locale());
    fill(grid, {"Name", "Text"}, {});
    // The header comes from fill; the text under test is the second cell of the only data row.
    grid.addRow({QStringLiteral("row"), text});
    const QString path = folder(QStringLiteral("texts")) + QStringLiteral("/texts.xlsx");
    const SaveReport report = WorkbookWriter().SaveToXLS(grid, path);
    QCOMPARE(report.cellsChanged, changed);

    const QVariantList book = runPython(kReadWorkbook, {path}).toList();
    const QVariantList rows = book.value(1).toList();
    QCOMPARE(rows.size(), 2);
    const QString value = rows.value(1).toList().value(1).toList().value(0).toString();
    // The lengths are compared first, so a lost or added character shows as a length difference
    // before the long texts are compared.
    QCOMPARE(value.size(), readBack.size());
    QCOMPARE(value, readBack);
}

// Header cells count too: the header cell, "a\0" and "d\0\0" each hold NUL, giving 3. The two NULs
// in one cell count once.
void TestExportWorkbook::cellsWithNulAreCounted()
{
    const QChar nul(0x0000);
    GridModel grid(locale());
    fill(grid, {"Na" + QString(nul) + "me", "Text"}, {});
    grid.addRow({"a" + QString(nul), QStringLiteral("b")});
    grid.addRow({QStringLiteral("c"), "d" + QString(nul) + QString(nul)});
    grid.addRow({QStringLiteral("e"), QStringLiteral("f")});
    const QString path = folder(QStringLiteral("counted")) + QStringLiteral("/counted.xlsx");
    QCOMPARE(WorkbookWriter().SaveToXLS(grid, path).cellsChanged, 3);
    const QString nulSymbol(QChar(0x2400));
    QList<QStringList> values;
    for (const QVariant &row : runPython(kReadWorkbook, {path}).toList().value(1).toList()) {
        QStringList v;
        for (const QVariant &cell : row.toList())
            v << cell.toList().value(0).toString();
        values << v;
    }
    QCOMPARE(values, (QList<QStringList>{{"Na" + nulSymbol + "me", "Text"},
                                         {"a" + nulSymbol, "b"},
                                         {"c", "d" + nulSymbol + nulSymbol},
                                         {"e", "f"}}));
}

// RemoveMarkup drops everything from '<' to the next '>'. <br> and <hr>, in any case, become CR
// LF, and a <z> section with a matching closing tag is dropped up to its first close. A '<' with
// no later '>' stays.
void TestExportWorkbook::markupRemoval_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");

    QTest::newRow("letter, tag, letter") << "a<b>c" << "ac";
    QTest::newRow("no markup") << "plain text" << "plain text";
    QTest::newRow("line-break tags in any case") << "a<BR>b<br>c<Hr>d" << "a\r\nb\r\nc\r\nd";
    QTest::newRow("a break tag with attributes is a tag") << "a<br/>b" << "ab";
    QTest::newRow("hidden section, small z") << "a<z>hidden</z>b" << "ab";
    QTest::newRow("hidden section, capital Z") << "a<Z>hidden</Z>b" << "ab";
    QTest::newRow("tags before a hidden section") << "<i><z>x</z>y</i>" << "y";
    QTest::newRow("hidden section ends at the first closing tag") << "<z>a</z>b</z>c" << "bc";
    // The closing tag differs in case from the opening one, so no section is hidden. Both tags are
    // removed as plain tags.
    QTest::newRow("<z> without its closing tag is a tag") << "a<z>b</Z>c" << "abc";
    QTest::newRow("< without a later >") << "1 < 2" << "1 < 2";
    QTest::newRow("a tag, then a lone <") << "a<b>c<d" << "ac<d";
    // The '<' after "1 " pairs with the '>' after "3 ", so " 2 and 3 " goes and leaves "1  2" with
    // two spaces.
    QTest::newRow("a tag runs to the next >") << "1 < 2 and 3 > 2" << "1  2";
    QTest::newRow("a lone >") << "a > b" << "a > b";
    QTest::newRow("other scripts around tags") << QStringLiteral("Αθήνα<b>北京</b>") << QStringLiteral("Αθήνα北京");
}

void TestExportWorkbook::markupRemoval()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QCOMPARE(RemoveMarkup(text), plain);
}

// WorkbookWriter(3) allows three worksheet rows, and the header takes one of them.
void TestExportWorkbook::rowsBeyondTheWorksheetRaise()
{
    // A worksheet of 3 rows holds a header and 2 grid rows.
    const QString dir = folder(QStringLiteral("rows"));
    GridModel grid(locale());
    fill(grid, {"A"}, {"x", "y"});
    WorkbookWriter(3).SaveToXLS(grid, dir + QStringLiteral("/fits.xlsx"));
    QVERIFY(QFile::exists(dir + QStringLiteral("/fits.xlsx")));

    grid.addRow({QStringLiteral("z")});
    // A third grid row needs four worksheet rows. The save throws, and no over.xlsx is left
    // behind.
    QVERIFY_THROWS_EXCEPTION(ExportError, WorkbookWriter(3).SaveToXLS(grid, dir + QStringLiteral("/over.xlsx")));
    QCOMPARE(entries(dir), QStringList{"fits.xlsx"});
}

void TestExportWorkbook::cellLimit_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("fits");
    // 32,767 characters fits, and one more makes the save throw.
    QTest::newRow("32,767 characters") << QString(32767, QLatin1Char('x')) << true;
    QTest::newRow("32,768 characters") << QString(32768, QLatin1Char('x')) << false;
    // The tags are removed before counting, so 32,767 visible characters fit although the text
    // holds 32,774.
    QTest::newRow("counted after markup removal") << "<b>" + QString(32767, QLatin1Char('x')) + "</b>" << true;
    // Each α takes 2 bytes in UTF-8, so this is 65,534 bytes, yet it fits: the limit counts
    // characters.
    QTest::newRow("Greek counts characters, not bytes") << QString(32767, QChar(0x03B1)) << true;
}

void TestExportWorkbook::cellLimit()
{
    QFETCH(QString, value);
    QFETCH(bool, fits);
    const QString dir = folder(QStringLiteral("cell"));
    GridModel grid(locale());
    fill(grid, {"A", "B"}, {});
    grid.addRow({QStringLiteral("row"), value});
    const QString path = dir + QStringLiteral("/cell.xlsx");
    if (fits) {
        WorkbookWriter().SaveToXLS(grid, path);
        QVERIFY(QFile::exists(path));
    } else {
        QVERIFY_THROWS_EXCEPTION(ExportError, WorkbookWriter().SaveToXLS(grid, path));
        // A rejected save leaves nothing in the folder, not even a partial file.
        QVERIFY(entries(dir).isEmpty());
    }
}

void TestExportWorkbook::failedWriteLeavesTheTargetAsItWas()
{
    const QString dir = folder(QStringLiteral("full"));
    const QString path = dir + QStringLiteral("/book.xlsx");
    // An existing file at the target shows whether a failed save overwrote it.
    writeFile(path, "the previous save");
    GridModel grid(locale());
    fill(grid, {"A", "B"}, noisyRows());
    {
        // Room for a part of the workbook only: writing it fails.
        FileSizeLimit limit(64 * 1024);
        // Under the 64 KiB size limit the write fails partway through and raises ExportError.
        QVERIFY_THROWS_EXCEPTION(ExportError, WorkbookWriter().SaveToXLS(grid, path));
    }
    QCOMPARE(readAll(path), QByteArray("the previous save"));
    // Only the old target remains; nothing written during the failed save is left beside it.
    QCOMPARE(entries(dir), QStringList{"book.xlsx"});
}

QTEST_GUILESS_MAIN(TestExportWorkbook)
#include "tst_export_workbook.moc"
