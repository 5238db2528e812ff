// What the window says as a user works in it: the caption once a page has
// loaded, the name the first save proposes, what the grid's commands did or
// why they did nothing, and a progress line with right-to-left text.
#include "app/FormState.h"
#include "app/MainWindowUi.h"
#include "app/SaveDialogHost.h"
#include "app/TfrmVintra.h"
#include "app/VintraCore.h"
#include "browser/EventWait.h"
#include "browser/QuorBrowser.h"
#include "grid/GridModel.h"
#include "installation/Globals.h"
#include "plugins/PluginText.h"
#include "plugins/TemplateActivation.h"
#include "texts/MessageTexts.h"

#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "TestWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include <algorithm>

namespace {
QString installation(const QString &name)
{
    const QString folder = TestEnvironment::freshFolder(name) + QLatin1Char('/');
    TestEnvironment::writeFile(folder + "index.ini",
                               "[Application]\nMakerSite=" + TestEnvironment::closedPortBase().toUtf8() + "\n");
    return folder;
}

// A template of two columns read from a table; the second is a key column when asked.
QString templateFile(const QString &folder, const QString &start, bool keyColumn)
{
    // The file name depends on keyColumn, so a keyed and an unkeyed template written to the same
    // folder stay apart.
    const QString path = folder + (keyColumn ? QStringLiteral("Keyed.qtpj") : QStringLiteral("Unkeyed.qtpj"));
    // %1 takes the start address and %2 a JSON literal true or false; the two-argument arg fills
    // both in one pass, so a '%2' inside the start address is not replaced again.
    static const char *const text =
        R"json({"format": 1, "name": "Shops", "start": "%1", "records": "table > tbody > tr",
            "columns": [{"caption": "Shop", "selector": ":scope > td:nth-of-type(1)"},
                        {"caption": "Phone", "key": %2, "selector": ":scope > td:nth-of-type(2)"}]})json";
    TestEnvironment::writeFile(
        path, QString::fromUtf8(text).arg(start, keyColumn ? QStringLiteral("true") : QStringLiteral("false")).toUtf8());
    return path;
}

// The x of the left edge of the character at position, on the block's first line.
qreal leftOf(const QTextBlock &block, int position)
{
    // Only the block's first line is read, so position must lie on it. The minimum of the two
    // cursor positions gives the character's left edge in either direction: for a right-to-left
    // letter, the cursor before it sits at its right edge and the cursor after it at its left
    // edge.
    const QTextLine line = block.layout()->lineAt(0);
    return std::min(line.cursorToX(position), line.cursorToX(position + 1));
}
}

class TestWindowMessages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() {}
    void captionDropsLoadingOnceThePageHasLoaded();
    void firstSaveName_data();
    void firstSaveName();
    void gridCommandsSayWhatTheyDid_data();
    void gridCommandsSayWhatTheyDid();
    void rightToLeftFieldsKeepTheirOrder();

private:
    // Serves the /shops page to every test of the class; it is filled and started once in
    // initTestCase.
    TestHttpServer site_;
};

void TestWindowMessages::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    // Pages are registered before start. The page's title "The shops" makes the expected caption,
    // and its single table row matches the template's records selector.
    site_.page("/shops", "<html><head><title>The shops</title></head><body><table><tbody>"
                         "<tr><td>Anna</td><td>11</td></tr></tbody></table></body></html>");
    site_.start();
}

void TestWindowMessages::captionDropsLoadingOnceThePageHasLoaded()
{
    // The maker's site by another name than the page's host: its own pages
    // never show "loading page...".
    const QString folder = TestEnvironment::freshFolder(QStringLiteral("caption")) + QLatin1Char('/');
    TestEnvironment::writeFile(folder + "index.ini",
                               "[Application]\nMakerSite=" + TestEnvironment::closedPortBase().replace(
                                   QStringLiteral("127.0.0.1"), QStringLiteral("localhost")).toUtf8() + "\n");
    auto window = StartTestWindow(folder);
    TQuorBrowser &WB = *window->core().WB;
    // Waits for the first load to complete before the spy is made, so the captions it records all
    // come from the /shops navigation.
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(20000)));
    QSignalSpy captions(&window->core().state, &FormState::captionChanged);
    WB.Navigate(site_.base() + QStringLiteral("/shops"));
    // Polls the title for up to 20 seconds, until the page has loaded and the caption has settled.
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), QStringLiteral("Vintra - The shops"), 20000);
    // It said so while the page loaded.
    QCOMPARE(captions.value(0).value(0).toString(), CaptionPrefix + sLoadingPage + site_.base() + QStringLiteral("/shops"));
    // Trimmed, so blanks around sLoadingPage do not hide a match.
    QVERIFY(!window->core().state.caption().contains(sLoadingPage.trimmed()));
}

void TestWindowMessages::firstSaveName_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("proposed");
    // The date is fixed, so each proposed name is known in advance.
    QTest::newRow("no template: the program's name") << QString() << "Vintra 2024-12-03";
    QTest::newRow("the template's name") << "Demo Directory" << "Demo Directory 2024-12-03";
    // Colon, quotes, slash and angle brackets are dropped and the blanks between the remaining
    // words are kept single: 'Shops: "A/B" <1>' becomes 'Shops A B 1'.
    QTest::newRow("slashes, colons and quotes left out") << R"(Shops: "A/B" <1>)" << "Shops A B 1 2024-12-03";
    // A name that leaves nothing once dots and blanks go falls back to the program's name, as an
    // empty template name does.
    QTest::newRow("a name of dots and blanks only") << " .. " << "Vintra 2024-12-03";
}

void TestWindowMessages::firstSaveName()
{
    QFETCH(QString, templateName);
    QFETCH(QString, proposed);
    // The date is passed in rather than read from the clock, so the expected names hold on any
    // day.
    QCOMPARE(FirstSaveName(templateName, QDate(2024, 12, 3)), proposed);
}

void TestWindowMessages::gridCommandsSayWhatTheyDid_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("keyColumn");
    QTest::addColumn<int>("rows");      // in the grid before
    QTest::addColumn<int>("selected");  // rows selected before, from the top
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<QString>("said");
    QTest::newRow("removing the two rows selected says two rows went")
        << "acDelete" << true << 4 << 2 << 2 << sRowsRemoved.arg(2);
    QTest::newRow("removing with no row selected asks for a selection")
        << "acDelete" << true << 4 << 0 << 4 << sNoRowSelected;
    QTest::newRow("deleting duplicates by a key column says how many went")
        << "adDeduplicate" << true << 4 << 0 << 2 << sDuplicatesRemoved.arg(2);
    QTest::newRow("deleting duplicates without a key column says none is ticked")
        << "adDeduplicate" << false << 4 << 0 << 4 << sNoKeyColumn;
    QTest::newRow("saving an empty grid says there is nothing to save")
        << "acSave" << true << 0 << 0 << 0 << sEmptyGridNotSaved;
}

void TestWindowMessages::gridCommandsSayWhatTheyDid()
{
    QFETCH(QString, command);
    QFETCH(bool, keyColumn);
    QFETCH(int, rows);
    QFETCH(int, selected);
    QFETCH(int, rowsAfter);
    QFETCH(QString, said);
    const QString folder = installation(QStringLiteral("grid-commands"));
    auto window = StartTestWindow(folder);
    VintraCore &core = window->core();
    // The template is loaded only once the window reports the grid taken up, waiting up to 30
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(window->gridTakenUp(), 30000);
    // The template's start is the test server's /shops page.
    core.loadtemplate(templateFile(folder, site_.base() + QStringLiteral("/shops"), keyColumn));
    QVERIFY(core.templates().active());
    QCOMPARE(core.lv->columnCount(), 2);
    // Rows 1 and 3 repeat rows 0 and 2: the same shop and phone.
    for (int r = 0; r < rows; ++r)
        core.lv->addRow({QStringLiteral("Shop %1").arg(r / 2), QStringLiteral("%1").arg(100 + r / 2)});
    QCOMPARE(core.lv->rowCount(), rows);
    // The data page is shown before rows are selected and the command runs, as a user working in
    // the grid would have it.
    core.state.showPage(FormState::DataPage);
    auto *grid = Child<QTableView>(*window, QStringLiteral("lv"));
    // Clearing first means only the rows chosen below are selected; with selected 0 the command
    // sees none.
    grid->clearSelection();
    // Selects whole rows 0 to selected-1.
    for (int r = 0; r < selected; ++r)
        grid->selectionModel()->select(core.lv->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // The command is the action whose object name the data row gives.
    Child<QAction>(*window, command)->trigger();
    QCOMPARE(core.lv->rowCount(), rowsAfter);
    QCOMPARE(core.state.statusLine(), said);
}

void TestWindowMessages::rightToLeftFieldsKeepTheirOrder()
{
    auto window = StartTestWindow(installation(QStringLiteral("indicator")));
    // Five right-to-left letters; arabic.size() is 5.
    const QString arabic = QStringLiteral("\u0645\u0631\u062D\u0628\u0627");
    // Three fields separated by tabs, the first right-to-left.
    window->core().state.setIndicator(arabic + QStringLiteral("\tPARIS\t12"));
    auto *memo = Child<QPlainTextEdit>(*window, QStringLiteral("mmIndic"));
    const QString shown = memo->toPlainText();
    // Each field is wrapped in U+2068 and U+2069, the Unicode first-strong and pop directional
    // isolates, so one field's direction cannot reorder the others. The Arabic letters then sit at
    // positions 1 to 5, U+2069 at 6 and the tab at 7.
    QCOMPARE(shown, QChar(0x2068) + arabic + QChar(0x2069) + QStringLiteral("\t") + QChar(0x2068) + QStringLiteral("PARIS")
                        + QChar(0x2069) + QStringLiteral("\t") + QChar(0x2068) + QStringLiteral("12") + QChar(0x2069));

    // As laid out on screen: the first field at the left, then the others.
    const QTextBlock block = memo->document()->firstBlock();
    // The returned rectangle is discarded; the call makes the document lay the block out, so
    // block.layout() has lines to measure.
    memo->document()->documentLayout()->blockBoundingRect(block);
    QVERIFY(block.layout()->lineCount() > 0);
    // PARIS starts at 9 (after the tab at 7 and the isolate at 8); "12" is first found at 17.
    const int paris = int(shown.indexOf(QStringLiteral("PARIS")));
    const int twelve = int(shown.indexOf(QStringLiteral("12")));
    // Checks each Arabic letter, positions 1 to 5; the failure message names the letter's
    // position.
    for (int k = 1; k <= int(arabic.size()); ++k)
        QVERIFY2(leftOf(block, k) < leftOf(block, paris), qPrintable(QString::number(k)));
    QVERIFY(leftOf(block, paris) < leftOf(block, twelve));

    // Lines without right-to-left text are shown as they are.
    window->core().state.setIndicator(QStringLiteral("Anna\tParis"));
    // No isolates are added here, and the text comes out upper-cased.
    QCOMPARE(memo->toPlainText(), QStringLiteral("ANNA\tPARIS"));
}

QTEST_MAIN(TestWindowMessages)
#include "tst_window_messages.moc"
