// The browsing options panel as a user meets it: opened fresh, its boxes show
// what the main browser does, and a box changes its own option only.
#include "app/TfrmVintra.h"
#include "app/VintraCore.h"
#include "browser/DownloadOptions.h"
#include "browser/EventWait.h"
#include "browser/QuorBrowser.h"

#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "TestWindow.h"

#include <httplib.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QtTest>

namespace {
// The boxes in their order on screen; ticks and the data rows' box numbers 0 to 4 index this list.
const QStringList BoxNames = {QStringLiteral("cbLoadImages"), QStringLiteral("cbLoadSounds"),
                              QStringLiteral("cbLoadVideos"), QStringLiteral("cbActivateJavaScript"),
                              QStringLiteral("cbShowWarnings")};

// The installation's index.ini points MakerSite at closedPortBase before the window starts.
std::unique_ptr<TfrmVintra> startWindow(const QString &name)
{
    const QString folder = TestEnvironment::freshFolder(name) + QLatin1Char('/');
    TestEnvironment::writeFile(folder + "index.ini",
                               "[Application]\nMakerSite=" + TestEnvironment::closedPortBase().toUtf8() + "\n");
    return StartTestWindow(folder);
}

// The boxes' ticks in their order on screen, as "1" and "0".
QString ticks(TfrmVintra &window)
{
    // For example, "11110" means the first four boxes are ticked and Show warnings is not.
    QString shown;
    for (const QString &name : BoxNames)
        shown += Child<QCheckBox>(window, name)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return shown;
}

void openOptions(TfrmVintra &window)
{
    // On failure, the QVERIFY below returns from this helper only; the failure is still recorded
    // for the test.
    Child<QAction>(window, QStringLiteral("mnShowOptions"))->trigger();
    QVERIFY(Child<QGroupBox>(window, QStringLiteral("pnlBrowsingOptions"))->isVisible());
}

// Returns what WaitForBrowser returns after waiting up to 20 seconds for the page to complete.
bool Open(TQuorBrowser &browser, const QString &url)
{
    browser.Navigate(url);
    return WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(20000));
}
}

class TestWindowOptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void freshPanelShowsWhatTheBrowserDoes();
    void oneBoxChangesOnlyItsOwnOption_data();
    void oneBoxChangesOnlyItsOwnOption();
    void showingWarningsKeepsImagesAndScripts();
    void boxesFollowTheLeanPageCommand();

private:
    TestHttpServer site_;
};

void TestWindowOptions::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    // The page has an image and a script that fetches /script-ran, so requests for those paths
    // show whether images loaded and scripts ran.
    site_.page("/media", "<html><body><p>media</p><img src='/picture.png'><script>fetch('/script-ran');</script></body></html>");
    site_.page("/script-ran", "ran");
    site_.get("/picture.png", [](const httplib::Request &, httplib::Response &res) {
        // The length is given explicitly, so all eight bytes are sent.
        res.set_content(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
    });
    site_.start();
}

void TestWindowOptions::freshPanelShowsWhatTheBrowserDoes()
{
    auto window = startWindow(QStringLiteral("fresh"));
    TQuorBrowser &WB = *window->core().WB;
    openOptions(*window);
    // Images, sounds and videos load, scripts run, warnings are not shown.
    QCOMPARE(ticks(*window), QStringLiteral("11110"));
    QVERIFY(WB.page()->settings()->testAttribute(QWebEngineSettings::AutoLoadImages));
    QVERIFY(WB.page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    // The silent flag is in the set, matching the unticked Show warnings box.
    QVERIFY(WB.DownloadOptions().contains(DLCTL_SILENT));
}

void TestWindowOptions::oneBoxChangesOnlyItsOwnOption_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("option");
    QTest::newRow("unticking Load images stops images only") << 0 << int(DLCTL_DLIMAGES);
    QTest::newRow("unticking Load sounds stops sounds only") << 1 << int(DLCTL_BGSOUNDS);
    QTest::newRow("unticking Load videos stops videos only") << 2 << int(DLCTL_VIDEOS);
    // Unticking adds DLCTL_NO_SCRIPTS, while ticking Show warnings removes DLCTL_SILENT; the XOR
    // check below covers both directions.
    QTest::newRow("unticking Activate JavaScript stops scripts only") << 3 << int(DLCTL_NO_SCRIPTS);
    QTest::newRow("ticking Show warnings ends the silence only") << 4 << int(DLCTL_SILENT);
}

void TestWindowOptions::oneBoxChangesOnlyItsOwnOption()
{
    QFETCH(int, box);
    QFETCH(int, option);
    auto window = startWindow(QStringLiteral("one-box"));
    TQuorBrowser &WB = *window->core().WB;
    openOptions(*window);
    const QString before = ticks(*window);
    // Snapshot of the whole option set, compared bit for bit after each click.
    const std::uint32_t bitsBefore = WB.DownloadOptions().bits();
    const bool imagesBefore = WB.page()->settings()->testAttribute(QWebEngineSettings::AutoLoadImages);
    const bool scriptsBefore = WB.page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);

    QCheckBox *clicked = Child<QCheckBox>(*window, BoxNames.at(box));
    clicked->click();

    // The browser's set differs by the box's own option, and the boxes by the one clicked.
    QCOMPARE(WB.DownloadOptions().bits() ^ bitsBefore, 1u << option);
    QString expected = before;
    // Only the clicked box's character is flipped.
    expected[box] = before.at(box) == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
    QCOMPARE(ticks(*window), expected);
    // The engine's image setting changes only for the images option, and the script setting only
    // for the scripts option.
    QCOMPARE(WB.page()->settings()->testAttribute(QWebEngineSettings::AutoLoadImages),
             option == DLCTL_DLIMAGES ? !imagesBefore : imagesBefore);
    QCOMPARE(WB.page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled),
             option == DLCTL_NO_SCRIPTS ? !scriptsBefore : scriptsBefore);

    // A second click brings back the browser's first set.
    clicked->click();
    QCOMPARE(WB.DownloadOptions().bits(), bitsBefore);
    QCOMPARE(ticks(*window), before);
}

void TestWindowOptions::showingWarningsKeepsImagesAndScripts()
{
    auto window = startWindow(QStringLiteral("warnings"));
    TQuorBrowser &WB = *window->core().WB;
    openOptions(*window);
    Child<QCheckBox>(*window, QStringLiteral("cbShowWarnings"))->click();
    // Cleared after the click, so the counts below come from loading /media alone.
    site_.clearRequests();

    QVERIFY(Open(WB, site_.base() + QStringLiteral("/media")));
    // One request for /script-ran shows the script ran with warnings shown; the picture is checked
    // the same way.
    QTRY_COMPARE_WITH_TIMEOUT(site_.countRequests("/script-ran"), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(site_.countRequests("/picture.png"), 1, 20000);
}

void TestWindowOptions::boxesFollowTheLeanPageCommand()
{
    auto window = startWindow(QStringLiteral("lean"));
    openOptions(*window);
    auto *lean = Child<QAction>(*window, QStringLiteral("acShowBrowserImages"));
    // The first trigger unticks every box; the second, below, brings back the fresh set.
    lean->trigger();
    // Nothing but the page itself: no images, sounds, videos or scripts; silent.
    QCOMPARE(ticks(*window), QStringLiteral("00000"));
    lean->trigger();
    QCOMPARE(ticks(*window), QStringLiteral("11110"));
}

QTEST_MAIN(TestWindowOptions)
#include "tst_window_options.moc"
