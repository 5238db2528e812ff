// The window as a new user meets it: the address box, the home page with and
// without the network, what is remembered between starts, the grid's sort
// arrow, floating toolbars, and the wait animation's repaints.
#include "app/AddressBox.h"
#include "app/SideBar.h"
#include "app/TfrmVintra.h"
#include "app/VintraApplication.h"
#include "app/VintraCore.h"
#include "app/WindowSettings.h"
#include "browser/EventWait.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "grid/GridModel.h"
#include "installation/Globals.h"
#include "pages/HomePage.h"

#include "MakerSiteServer.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "TestWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPaintEvent>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTcpServer>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {
// Makes a fresh folder for the named test and writes an index.ini there whose [Application]
// section sets MakerSite to the given address. It returns the folder with a trailing slash, so
// callers can append relative names such as "templates/Sample.qtp" directly.
QString installation(const QString &name, const QString &makerSite)
{
    const QString folder = TestEnvironment::freshFolder(name) + QLatin1Char('/');
    TestEnvironment::writeFile(folder + "index.ini", "[Application]\nMakerSite=" + makerSite.toUtf8() + "\n");
    return folder;
}


// Forwards to EvaluateToText with the same browser and code, so the page checks below read as one
// short call that returns the script's value as text.
QString script(TQuorBrowser &browser, const QString &code) { return EvaluateToText(browser, code); }

// Collects the regions a widget is asked to repaint.
class PaintRecorder : public QObject {
public:
    // Paint regions in the order they arrive, so index 0 is the first repaint after the filter is
    // installed.
    QList<QRegion> regions;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent *>(event)->region();
        // Returning false lets the paint event go on to the widget, so recording never stops the
        // drawing it records.
        return false;
    }
};
}

// QtTest runs these slots one after another in one process. server_ and maker_ are started once in
// initTestCase and shared by every case, while init wipes the stored settings before each case.
class TestWindowUse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void addressFromTyped_data();
    void addressFromTyped();
    void addressBoxOpensWhatIsTyped();
    void homePageBlocks_data();
    void homePageBlocks();
    void homePageLinksLeadSomewhere();
    void captureOptionsAndGeometryRemembered();
    void templateNamedRelativeToTheUsersFolder();
    void sortArrowFollowsTheGrid();
    void placedInside_data();
    void placedInside();
    void floatingToolbarComesBackOnScreen();
    void waitBarRepaintsOnlyTheCellsThatChange();
    void softwareRasterizersAreKnown_data();
    void softwareRasterizersAreKnown();

private:
    // Serves /page and /second and counts the requests it gets, so a case can check that a page
    // was fetched exactly once.
    TestHttpServer server_;
    // Answers on "/" so that a MakerSite setting pointing at its base address gets a reply, which
    // is the "maker's site answers" row of homePageBlocks.
    MakerSiteServer maker_;
};

void TestWindowUse::initTestCase()
{
    // Called before either server starts or any window is made.
    TestEnvironment::quietEngineMessages();
    server_.page("/page", "<html><head><title>A page</title></head><body><a id='next' href='/second'>next</a></body></html>");
    server_.page("/second", "<html><body>second page</body></html>");
    // Pages are registered before start, so they can be served from the first request.
    server_.start();
    maker_.http().page("/", "<html><body>the maker's site</body></html>");
    maker_.start();
}

void TestWindowUse::init()
{
    // init runs before every test slot. Clearing both stores means no case sees what an earlier
    // one remembered, and captureOptionsAndGeometryRemembered relies on this when it expects its
    // first window to be maximized.
    QSettings(QStringLiteral("Quorware"), QStringLiteral("VintraMain")).clear();
    QSettings(QStringLiteral("Quorware"), QStringLiteral("Main")).clear();
}

void TestWindowUse::addressFromTyped_data()
{
    // Each row pairs what a user types with the address expected from AddressFromTyped, or the
    // empty string when nothing should be opened.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("address");
    QTest::newRow("a bare host name is a web site") << "example.com" << "http://example.com";
    // Without a scheme, a host with a port and a path still becomes an http address.
    QTest::newRow("a host and port with a path") << "127.0.0.1:8765/results-1.html" << "http://127.0.0.1:8765/results-1.html";
    QTest::newRow("blanks around are dropped") << "  https://a.example/b?c=d  " << "https://a.example/b?c=d";
    QTest::newRow("an absolute path is a local file") << "/tmp/page.html" << "file:///tmp/page.html";
    QTest::newRow("the blank page") << "about:blank" << "about:blank";
    // Blanks only: once they are trimmed nothing is left, so no address may come back.
    QTest::newRow("nothing typed opens nothing") << "   " << "";
}

void TestWindowUse::addressFromTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, address);
    const QUrl url = AddressFromTyped(typed);
    // An empty or invalid result reads as the empty string here, so the last row passes only when
    // AddressFromTyped gives no usable address.
    QCOMPARE(url.isValid() ? url.toString() : QString(), address);
}

void TestWindowUse::addressBoxOpensWhatIsTyped()
{
    // MakerSite is set to the closed-port address so nothing the home page looks for answers, and
    // the window's first page does not depend on any outside site.
    auto window = StartTestWindow(installation(QStringLiteral("address"), TestEnvironment::closedPortBase()));
    TQuorBrowser &WB = *window->core().WB;
    // The start page must finish loading before the box is read, otherwise its text could still
    // change under the check.
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    auto *box = Child<QLineEdit>(*window, QStringLiteral("edAddress"));
    // The home page has no address worth showing.
    QCOMPARE(box->text(), QString());
    QCOMPARE(box->placeholderText(), QStringLiteral("Type an address and press Enter (Ctrl+L)"));

    // The window is never on a screen here: made the active one by hand,
    // as a click on it would.
    QApplication::setActiveWindow(window.get());
    // Polls for up to five seconds, because activation is handled through the event loop rather
    // than at once.
    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
    // Focus is put in the page first, so the check shows that Ctrl+L moves focus from the page
    // into the box instead of finding it already there.
    WB.view()->setFocus();
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(box->hasFocus(), 5000);

    QTest::keyClicks(box, server_.base().mid(7) + "/page"); // "127.0.0.1:PORT/page", no scheme
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    // The browser's address, the one request and the box's text all carry the http scheme that
    // AddressFromTyped added to what was typed.
    QCOMPARE(WB.LocationURL(), server_.base() + "/page");
    QCOMPARE(server_.countRequests("/page"), 1);
    QCOMPARE(box->text(), server_.base() + "/page");
    // Pressing Enter hands focus back from the box once the page is opened.
    QVERIFY(!box->hasFocus());

    // A link followed in the page shows its address too.
    WB.view()->setFocus();
    // The trailing '' makes the script end on a text value, so EvaluateToText is not given the
    // result of click().
    script(WB, QStringLiteral("document.getElementById('next').click(); ''"));
    // The navigation is started by the page, not by the box, so the box has to follow it on its
    // own; it is polled for up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(box->text(), server_.base() + "/second", 10000);
    // The specified status line stays as it was.
    QVERIFY(Child<QLineEdit>(*window, QStringLiteral("edURL"))->text() != box->text());
}

void TestWindowUse::homePageBlocks_data()
{
    // Two switches: whether the maker's site answers, and whether a demo site is served. The three
    // rows cover offline and each switch on its own.
    QTest::addColumn<bool>("makerAnswers");
    QTest::addColumn<bool>("demoServed");
    QTest::newRow("offline: the page's own content only") << false << false;
    QTest::newRow("the maker's site answers") << true << false;
    QTest::newRow("the demo site is served") << false << true;
}

void TestWindowUse::homePageBlocks()
{
    QFETCH(bool, makerAnswers);
    QFETCH(bool, demoServed);
    // A demo server exists only for the rows that serve one, and it stops when the pointer goes
    // out of scope at the end of the case.
    std::unique_ptr<DemoSiteServer> demo;
    if (demoServed) {
        demo = std::make_unique<DemoSiteServer>();
        demo->start();
    } else {
        // Without a demo server, VINTRA_DEMO_SITE is set to the closed-port address; with one, the
        // variable is left unset.
        qputenv("VINTRA_DEMO_SITE", TestEnvironment::closedPortBase().toUtf8());
    }
    // The guard unsets the variable on every way out of the function, including a failed check
    // returning early, so it never reaches a later case.
    auto unset = qScopeGuard([] { qunsetenv("VINTRA_DEMO_SITE"); });
    const QString makerSite = makerAnswers ? maker_.base() : TestEnvironment::closedPortBase();
    auto window = StartTestWindow(installation(QStringLiteral("home"), makerSite));
    TQuorBrowser &WB = *window->core().WB;
    // The spy is attached before acHomeExecute, so a finished signal sent during that call is
    // still counted.
    QSignalSpy probed(&window->core().homeProbe(), &HomePageProbe::finished);
    window->core().acHomeExecute();
    // Both sites have answered (or the probe gave up on them), however long a
    // busy machine takes; the page has loaded.
    QTRY_VERIFY_WITH_TIMEOUT(probed.count() > 0, 120000);
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(60000)));

    // The marks are set by a script the probe hands to the page: each is
    // waited for until it reads as expected.
    const auto hidden = [&WB](const char *id) {
        return script(WB, QStringLiteral("String(document.getElementById('%1').hidden)").arg(QLatin1String(id)));
    };
    // Turns the expected visibility into the text hidden should read: visible gives "false", not
    // visible gives "true".
    const auto shown = [](bool visible) { return visible ? QStringLiteral("false") : QStringLiteral("true"); };
    // The three maker blocks follow makerAnswers together. demo-served and demo-not-served are
    // opposites, so exactly one of them is shown in each row.
    QTRY_COMPARE_WITH_TIMEOUT(hidden("maker-links"), shown(makerAnswers), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(hidden("maker-translate"), shown(makerAnswers), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(hidden("maker-list"), shown(makerAnswers), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(hidden("demo-served"), shown(demoServed), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(hidden("demo-not-served"), shown(!demoServed), 60000);
    const QString text = script(WB, QStringLiteral("document.body.innerText"));
    // On failure the message shows the first 300 characters of the page text.
    QVERIFY2(text.contains(QStringLiteral("Vintra in four steps")), qPrintable(text.left(300)));
    QCOMPARE(script(WB, QStringLiteral("String(document.querySelectorAll('ol.steps li').length)")), QStringLiteral("4"));
    // No picture is shown broken, and no translation button cuts its name.
    QCOMPARE(script(WB, QStringLiteral("String(Array.from(document.images).filter(function (i) {"
                                       " return i.offsetParent !== null && (!i.complete || i.naturalWidth === 0); }).length)")),
             QStringLiteral("0"));
    // A laid-out submit button whose scrollWidth exceeds its clientWidth is cutting off its own
    // label.
    QCOMPARE(script(WB, QStringLiteral("String(Array.from(document.querySelectorAll('form.translate input[type=submit]'))"
                                       ".filter(function (b) { return b.offsetParent !== null && b.scrollWidth > b.clientWidth; }).length)")),
             QStringLiteral("0"));
    // With a demo server, the link must point at that server's base; otherwise it must point at
    // DemoSiteAddress().
    QCOMPARE(script(WB, QStringLiteral("document.getElementById('demo-link').href")),
             demoServed ? demo->base() : DemoSiteAddress());
}

void TestWindowUse::homePageLinksLeadSomewhere()
{
    const QString folder = installation(QStringLiteral("links"), TestEnvironment::closedPortBase());
    // Only the file's name matters: it is looked for in the folder listing at the end, so its
    // content is never read.
    TestEnvironment::writeFile(folder + "templates/Sample.qtp", "not a library");
    TestEnvironment::writeFile(folder + "examples/demo-site/index.html", "<html><body>demo index</body></html>");
    auto window = StartTestWindow(folder);
    TQuorBrowser &WB = *window->core().WB;
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));

    // The links are file URLs built from the installation folder, so they only lead somewhere if
    // these files exist before the window starts.
    QCOMPARE(script(WB, QStringLiteral("document.getElementById('demo-files').href")),
             QUrl::fromLocalFile(folder + "examples/demo-site/index.html").toString());
    QCOMPARE(script(WB, QStringLiteral("document.getElementById('templates-link').href")),
             QUrl::fromLocalFile(folder + "templates/").toString());
    script(WB, QStringLiteral("document.getElementById('templates-link').click(); ''"));
    // Following the templates link opens the folder itself. Comparing as QUrl avoids differences
    // in how the two strings are written.
    QTRY_COMPARE_WITH_TIMEOUT(QUrl(WB.LocationURL()), QUrl::fromLocalFile(folder + "templates/"), 10000);
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    // The folder listing is polled until the template's file name shows in it.
    QTRY_VERIFY_WITH_TIMEOUT(script(WB, QStringLiteral("document.body ? document.body.innerText : ''"))
                                 .contains(QStringLiteral("Sample.qtp")),
                             10000);
}

void TestWindowUse::captureOptionsAndGeometryRemembered()
{
    // Both windows start from this one installation; what carries over is what the first one
    // stored when it closed.
    const QString folder = installation(QStringLiteral("remember"), TestEnvironment::closedPortBase());
    {
        auto first = StartTestWindow(folder);
        QVERIFY(first->isMaximized()); // nothing kept yet
        // Defaults before anything is stored: a speed of 3, with auto-turn on.
        QCOMPARE(Child<QSpinBox>(*first, QStringLiteral("spSpeed"))->value(), 3);
        QVERIFY(Child<QCheckBox>(*first, QStringLiteral("cbAutoTurn"))->isChecked());
        Child<QSpinBox>(*first, QStringLiteral("spSpeed"))->setValue(17);
        Child<QCheckBox>(*first, QStringLiteral("cbAutoTurn"))->setChecked(false);
        // Leaving the maximized state first, so the geometry set next becomes the window's normal
        // geometry.
        first->showNormal();
        // As wide as the test's screen (800 pixels) allows: a window is
        // never remembered off screen.
        first->setGeometry(20, 50, 760, 640);
        // Closing waits until the new size is in place, so the size stored on close is 760×640 and
        // not the old one.
        QTRY_COMPARE_WITH_TIMEOUT(first->geometry().size(), QSize(760, 640), 5000);
        first->close();
    }
    // The first window was closed and destroyed at the end of the block above, before this one
    // starts.
    auto second = StartTestWindow(folder);
    // The value is checked both in the widget and in core().options: 17 seconds and auto-turn off,
    // as set in the first window.
    QCOMPARE(Child<QSpinBox>(*second, QStringLiteral("spSpeed"))->value(), 17);
    QCOMPARE(second->core().options.delaySeconds, 17);
    QVERIFY(!Child<QCheckBox>(*second, QStringLiteral("cbAutoTurn"))->isChecked());
    QVERIFY(!second->core().options.autoTurn);
    QVERIFY(!second->isMaximized());
    QCOMPARE(second->geometry().size(), QSize(760, 640));
}

void TestWindowUse::templateNamedRelativeToTheUsersFolder()
{
    // Any message box would stop the test: each is closed and kept.
    QStringList messages;
    // Every 50 ms the timer looks for a modal message box, keeps its text and closes it with Ok,
    // so FormCreate can carry on.
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&messages] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            messages << box->text();
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(50);
    const QString folder = installation(QStringLiteral("relative"), TestEnvironment::closedPortBase());
    TfrmVintra::Options options;
    options.programFolder = folder;
    // "vintra DemoDirectory.qtp" typed in the templates folder.
    QVERIFY(QDir::setCurrent(QStringLiteral(VINTRA_BIN_DIR "/templates")));
    options.arguments = {QStringLiteral("DemoDirectory.qtp")};
    // The window is built by hand rather than with StartTestWindow, so the program folder and the
    // argument are set before FormCreate reads them.
    TfrmVintra window(options);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.FormCreate();
    // No message box was shown, so the template named on the command line was found without
    // complaint.
    QCOMPARE(messages, QStringList());
    // Status panel 1 reads "Demo Directory" for the argument DemoDirectory.qtp.
    QCOMPARE(window.core().state.statusPanel(1), QStringLiteral("Demo Directory"));
    // The home page made the program folder the working folder meanwhile.
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
}

void TestWindowUse::sortArrowFollowsTheGrid()
{
    auto window = StartTestWindow(installation(QStringLiteral("sort"), TestEnvironment::closedPortBase()));
    GridModel &grid = *window->core().lv;
    // Column 0 gets the caption "Name", and a "City" column 100 wide is added after it.
    grid.setColumnCaption(0, QStringLiteral("Name"));
    grid.appendColumn(QStringLiteral("City"), 100);
    // Rows are added out of name order (Berta, Anna, Carl), and their cities are in yet another
    // order (Zug, Yverdon, Aarau), so a sort by city is told apart from a sort by caption.
    for (const auto &[name, city] : {std::pair{"Berta", "Zug"}, std::pair{"Anna", "Yverdon"}, std::pair{"Carl", "Aarau"}})
        grid.addRow({QLatin1String(name), QLatin1String(city)});
    auto *view = Child<QTableView>(*window, QStringLiteral("lv"));
    QHeaderView *header = view->horizontalHeader();
    // Before any click, the arrow sits on column 0 in ascending order.
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

    window->core().state.showPage(FormState::DataPage);
    // Clicks halfway along section 1 and halfway down the header, which is inside the City
    // column's header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), 1);
    // Ascending by city puts Aarau, Carl's row, at the top.
    QCOMPARE(grid.value(0, 1), QStringLiteral("Aarau"));
    QVERIFY(!grid.isSortedByCaption());

    // More rows arrive, as from the next page: the grid goes back to
    // caption order, and the arrow with it.
    grid.addRow({QStringLiteral("Dora"), QStringLiteral("Basel")});
    QVERIFY(grid.isSortedByCaption());
    // Caption order puts Anna first, now that the grid is no longer sorted by city.
    QCOMPARE(grid.caption(0), QStringLiteral("Anna"));
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

void TestWindowUse::placedInside_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("placed");
    const QRect area(0, 0, 1000, 700);
    QTest::newRow("inside stays") << QRect(100, 100, 200, 40) << QRect(100, 100, 200, 40);
    // Frame is 200 wide and the area 1000: x 5000 is clamped to 1000 − 200 = 800, and y stays 100.
    QTest::newRow("off the right edge comes back") << QRect(5000, 100, 200, 40) << QRect(800, 100, 200, 40);
    // Negative x and y are clamped to the area's top-left corner, 0,0.
    QTest::newRow("above and left of the screen comes down") << QRect(-300, -80, 200, 40) << QRect(0, 0, 200, 40);
    // Frame is 40 high and the area 700: y 690 is raised to 700 − 40 = 660.
    QTest::newRow("below the screen comes up") << QRect(100, 690, 200, 40) << QRect(100, 660, 200, 40);
    // At 1200 wide the frame cannot fit in 1000, so only its left edge is brought to 0 and its
    // width is kept.
    QTest::newRow("wider than the screen keeps its left edge on it") << QRect(-50, 10, 1200, 40) << QRect(0, 10, 1200, 40);
}

void TestWindowUse::placedInside()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, placed);
    // The same 1000×700 area the rows were worked out for.
    QCOMPARE(PlacedInside(frame, QRect(0, 0, 1000, 700)), placed);
}

void TestWindowUse::floatingToolbarComesBackOnScreen()
{
    // A plain QMainWindow with one toolbar, so only BringFloatingToolbarsOnScreen is under test
    // and not the program's own window.
    QMainWindow dock;
    dock.setAttribute(Qt::WA_DontShowOnScreen);
    auto *bar = new QToolBar(QStringLiteral("Data"), &dock);
    bar->setObjectName(QStringLiteral("tbData"));
    bar->addAction(QStringLiteral("Capture"));
    dock.addToolBar(bar);
    dock.show();
    // Float it as a drag out of the dock does, then put it where no screen is.
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    // As a top-level tool window, the bar needs its own off-screen attribute like the main window
    // has.
    bar->setAttribute(Qt::WA_DontShowOnScreen);
    bar->show();
    // QToolBar counts as floating once it is a window of its own, which the new flags have made
    // it.
    QVERIFY(bar->isFloating());
    // Far beyond any screen the check below uses.
    bar->move(20000, 15000);
    QVERIFY(!QGuiApplication::primaryScreen()->availableGeometry().contains(bar->frameGeometry()));

    // Afterwards the bar's whole frame must fit inside the primary screen's available area.
    BringFloatingToolbarsOnScreen(dock);
    // On failure, the message prints where the bar ended up.
    QVERIFY2(QGuiApplication::primaryScreen()->availableGeometry().contains(bar->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2").arg(bar->x()).arg(bar->y())));
}

void TestWindowUse::waitBarRepaintsOnlyTheCellsThatChange()
{
    WaitBar bar;
    bar.setAttribute(Qt::WA_DontShowOnScreen);
    bar.show();
    PaintRecorder recorder;
    // The filter is installed before the animation starts, so the repaint that starts it is the
    // first region recorded.
    bar.installEventFilter(&recorder);
    bar.setAnimated(true);
    // When animation starts, cells 0 to LitCells − 1 are lit and the next cell is not.
    QVERIFY(bar.isLit(0) && bar.isLit(WaitBar::LitCells - 1) && !bar.isLit(WaitBar::LitCells));
    QTRY_VERIFY_WITH_TIMEOUT(bar.position() >= 3, 5000);
    // Waits for at least three repaints, so the per-step bound below is checked more than once.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.regions.size() >= 3, 5000);
    // The first repaint is the whole bar (it starts); each step after it
    // repaints the cell going dark and the one lighting up, no more.
    for (qsizetype i = 1; i < recorder.regions.size(); ++i) {
        const QRegion &region = recorder.regions.at(i);
        qint64 area = 0;
        // QRegion keeps its rectangles from overlapping, so their summed areas give the exact
        // number of pixels repainted.
        for (const QRect &r : region)
            area += qint64(r.width()) * r.height();
        const QRect cell = bar.cellRect(0);
        // The bound is two cells, each allowed one extra pixel of width. For example, a 10×12 cell
        // allows 2 × 11 × 12 = 264 pixels per step.
        QVERIFY2(area <= 2 * qint64(cell.width() + 1) * cell.height(),
                 qPrintable(QStringLiteral("repaint %1 covers %2 pixels").arg(i).arg(area)));
    }
    bar.setAnimated(false);
    // Stopping the animation leaves cell 0 dark.
    QVERIFY(!bar.isLit(0));
}

void TestWindowUse::softwareRasterizersAreKnown_data()
{
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("software");
    // The renderer string carries version text after the name and still counts as software, so the
    // check looks within the name rather than comparing all of it.
    QTest::newRow("Mesa's llvmpipe draws in software") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
    QTest::newRow("Mesa's softpipe draws in software") << "softpipe" << true;
    QTest::newRow("SwiftShader draws in software") << "Google SwiftShader" << true;
    QTest::newRow("an Intel graphics card") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
    QTest::newRow("an NVIDIA graphics card") << "NVIDIA GeForce GTX 1650/PCIe/SSE2" << false;
}

void TestWindowUse::softwareRasterizersAreKnown()
{
    QFETCH(QString, renderer);
    QFETCH(bool, software);
    // Each renderer string in the table must get exactly the software flag of its row.
    QCOMPARE(VintraApplication::IsSoftwareRasterizer(renderer), software);
}

QTEST_MAIN(TestWindowUse)
#include "tst_window_use.moc"
