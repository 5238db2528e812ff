// The main browser's options as the check boxes and the lean-page command
// change them, and the browser identity sent to the maker's site.
#include "CoreUnderTest.h"
#include "MakerSiteServer.h"
#include "TestHttpServer.h"

#include "browser/BrowsingOptions.h"
#include "browser/Pictures.h"

#include <httplib.h>

#include <QAction>
#include <QWebEngineProfile>
#include <QtTest>

namespace {
// The main browser's download-option bits right after start-up; they are checked before any click
// and expected back after some lean toggles.
constexpr std::uint32_t StartUpBits = 0x10007;

// Turns a string such as "00011" into box states, one character per box, '1' meaning checked. The
// string needs at least BoxCount characters because at() is used.
std::array<bool, BrowsingOptions::BoxCount> boxes(const QString &states)
{
    std::array<bool, BrowsingOptions::BoxCount> checked{};
    for (int i = 0; i < BrowsingOptions::BoxCount; ++i)
        checked[i] = states.at(i) == QLatin1Char('1');
    return checked;
}
}

class TestBrowsingOptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void boxClicksApplyAllFiveBoxes_data();
    void boxClicksApplyAllFiveBoxes();
    void leanToggle_data();
    void leanToggle();
    void leanToggleChangesWhatTheBrowserLoads();
    void identityIsWhatEverySiteSees_data();
    void identityIsWhatEverySiteSees();

private:
    // One local server shared by every test, its pages registered once in initTestCase.
    MakerSiteServer site_;
};

void TestBrowsingOptions::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    // For n from 1 to 3, page media-n holds picture-n and a script fetching script-n. Counting
    // requests for those paths then shows whether pictures and scripts were loaded.
    for (int n = 1; n <= 3; ++n) {
        const std::string i = std::to_string(n);
        site_.http().page("/media-" + i, "<html><body><p>media " + i + "</p><img src='/picture-" + i +
                                             ".png'><script>fetch('/script-" + i + "');</script></body></html>");
        site_.http().page("/script-" + i, "ran");
        site_.http().get("/picture-" + i + ".png", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
        });
    }
    site_.http().page("/other", "<html><body>another page</body></html>");
    site_.start();
}

// Each row lists the five boxes' states after each click, in order, and the main browser's bits
// and value expected after the last click.
void TestBrowsingOptions::boxClicksApplyAllFiveBoxes_data()
{
    QTest::addColumn<QStringList>("clicks"); // the five boxes' states after each click
    QTest::addColumn<uint>("bits");
    QTest::addColumn<int>("value");
    QTest::newRow("first click on Load images") << QStringList{"10000"} << 0x10009u << 0x40000090;
    QTest::newRow("first click on Load sounds") << QStringList{"01000"} << 0x1000Cu << 0x400000C0;
    QTest::newRow("all five unchecked again") << QStringList{"10000", "00000"} << 0x10008u << 0x40000080;
    QTest::newRow("all five checked") << QStringList{"10000", "11000", "11100", "11110", "11111"} << 0x7u << 0x70;
    QTest::newRow("scripts and warnings on") << QStringList{"00010", "00011"} << 0x0u << 0;
}

void TestBrowsingOptions::boxClicksApplyAllFiveBoxes()
{
    QFETCH(QStringList, clicks);
    QFETCH(uint, bits);
    QFETCH(int, value);
    CoreUnderTest core(QStringLiteral("boxes"), site_.base());
    TQuorBrowser &WB = *core->WB;
    // Checking the start-up bits first means every row starts from the same known state.
    QCOMPARE(WB.DownloadOptions().bits(), StartUpBits);
    const int assistValue = core->WBassist->DownloadOptionValue();
    const int before = WB.optionApplications();

    // The options act on the main browser; the callback forwards an identity change to the core.
    BrowsingOptions options(*core->WB, [&core](const QString &agent) { core->passOffAs(agent); });
    for (const QString &states : clicks)
        options.cgBrowserOptionsCheckBoxClick(boxes(states));

    QCOMPARE(WB.DownloadOptions().bits(), bits);
    QCOMPARE(WB.DownloadOptionValue(), value);
    // Each click applies the options once per box, so the count grows by five per click: a
    // two-click row expects ten.
    QCOMPARE(WB.optionApplications() - before, 5 * clicks.size());
    // Only the main browser changes.
    QCOMPARE(core->WBassist->DownloadOptionValue(), assistValue);
    QCOMPARE(core->wb2->DownloadOptionValue(), 0);
}

// Each row gives an optional box click between two lean toggles and the bits expected after the
// second toggle. With warnings shown in between, the second toggle yields 0x7 instead of the
// start-up bits.
void TestBrowsingOptions::leanToggle_data()
{
    QTest::addColumn<QString>("boxesBetween"); // a box click between the two toggles, or none
    QTest::addColumn<uint>("afterSecond");
    QTest::newRow("twice in a row") << QString() << StartUpBits;
    QTest::newRow("scripts allowed between") << QStringLiteral("00010") << StartUpBits;
    QTest::newRow("scripts forbidden between") << QStringLiteral("00000") << StartUpBits;
    QTest::newRow("warnings shown between") << QStringLiteral("00001") << 0x7u;
}

void TestBrowsingOptions::leanToggle()
{
    QFETCH(QString, boxesBetween);
    QFETCH(uint, afterSecond);
    CoreUnderTest core(QStringLiteral("lean"), site_.base());
    TQuorBrowser &WB = *core->WB;
    BrowsingOptions options(*core->WB, [&core](const QString &agent) { core->passOffAs(agent); });
    QAction command;
    // The command's imageIndex property records which picture it shows; a toggle flips it and sets
    // the matching icon.
    command.setProperty("imageIndex", int(Pictures::ImagesOn));

    const int before = WB.optionApplications();
    options.acShowBrowserImagesExecute(command);
    QCOMPARE(WB.DownloadOptions().bits(), 0x10078u);
    QCOMPARE(WB.DownloadOptionValue(), 0x40000780);
    QCOMPARE(command.property("imageIndex").toInt(), int(Pictures::ImagesOff));
    QVERIFY(!command.icon().isNull());
    // A lean toggle applies the options once, unlike a box click.
    QCOMPARE(WB.optionApplications() - before, 1);

    if (!boxesBetween.isEmpty()) {
        options.cgBrowserOptionsCheckBoxClick(boxes(boxesBetween));
        // The boxes leave the command's picture alone.
        QCOMPARE(command.property("imageIndex").toInt(), int(Pictures::ImagesOff));
    }
    options.acShowBrowserImagesExecute(command);
    QCOMPARE(WB.DownloadOptions().bits(), afterSecond);
    // In every row, scripts are allowed again after the second toggle.
    QVERIFY(!WB.DownloadOptions().contains(DLCTL_NO_SCRIPTS));
    QCOMPARE(command.property("imageIndex").toInt(), int(Pictures::ImagesOn));
}

void TestBrowsingOptions::leanToggleChangesWhatTheBrowserLoads()
{
    CoreUnderTest core(QStringLiteral("lean-loads"), site_.base());
    TQuorBrowser &WB = *core->WB;
    BrowsingOptions options(*core->WB, [&core](const QString &agent) { core->passOffAs(agent); });
    QAction command;
    command.setProperty("imageIndex", int(Pictures::ImagesOn));
    // Waits 600 ms on a condition that never holds, giving the browser time to fetch anything it
    // would.
    auto settle = [] { WaitUntil([] { return false; }, QDeadlineTimer(600)); };

    QVERIFY(Open(WB, site_.base() + "media-1"));
    // The script request follows the page load, so it is awaited for up to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(site_.http().countRequests("/script-1"), 1, 5000);
    QCOMPARE(site_.http().countRequests("/picture-1.png"), 1);

    // With lean pages on, media-2 itself is fetched but neither its picture nor its script.
    options.acShowBrowserImagesExecute(command);
    QVERIFY(Open(WB, site_.base() + "media-2"));
    settle();
    QCOMPARE(site_.http().countRequests("/media-2"), 1);
    QCOMPARE(site_.http().countRequests("/picture-2.png"), 0);
    QCOMPARE(site_.http().countRequests("/script-2"), 0);

    // Toggling back restores both picture and script loading for media-3.
    options.acShowBrowserImagesExecute(command);
    QVERIFY(Open(WB, site_.base() + "media-3"));
    QTRY_COMPARE_WITH_TIMEOUT(site_.http().countRequests("/script-3"), 1, 5000);
    QCOMPARE(site_.http().countRequests("/picture-3.png"), 1);
}

void TestBrowsingOptions::identityIsWhatEverySiteSees_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("agent");
    // One row per offered identity, named by its item.
    for (const BrowserIdentity &identity : BrowsingOptions::Identities())
        QTest::newRow(qPrintable(identity.item)) << identity.item << identity.agent;
}

void TestBrowsingOptions::identityIsWhatEverySiteSees()
{
    QFETCH(QString, item);
    QFETCH(QString, agent);
    // This one item's agent is also checked for its system and browser marks.
    if (item == QLatin1String("Firefox30XP1")) {
        QVERIFY(agent.contains(QLatin1String("Windows NT 5.1")));
        QVERIFY(agent.contains(QLatin1String("Firefox/3.0")));
    }
    CoreUnderTest core(QStringLiteral("identity"), site_.base());
    TQuorBrowser &WB = *core->WB;
    const QString ownAgent = core->ownAgent();
    QVERIFY(!ownAgent.isEmpty());
    // The engine's own agent must differ from the identity so that later comparisons prove a
    // change.
    QVERIFY(ownAgent != agent);
    QVERIFY(Open(WB, site_.base() + "other"));
    // Clearing the requests here means only those made after the switch are counted.
    site_.http().clearRequests();

    // Chrome1Click hands the agent to the callback, which sets it on the core.
    BrowsingOptions(*core->WB, [&core](const QString &a) { core->passOffAs(a); }).Chrome1Click(agent);
    QCOMPARE(core->BrowserAgent, agent);
    // The user's page stays; nothing is asked of the maker's site.
    WaitUntil([] { return false; }, QDeadlineTimer(300));
    QCOMPARE(WB.LocationURL(), site_.base() + "other");
    QCOMPARE(site_.http().countRequests("/browsertype.php"), 0);

    // The next page, its picture, its script's request and the script itself
    // all carry the identity.
    QVERIFY(Open(WB, site_.base() + "media-1"));
    QTRY_COMPARE_WITH_TIMEOUT(site_.http().countRequests("/script-1"), 1, 10000);
    // For each path, the header of the last matching request is the one compared.
    for (const char *path : {"/media-1", "/picture-1.png", "/script-1"}) {
        std::string sent;
        for (const auto &request : site_.http().requests())
            if (request.path == path)
                sent = request.header("User-Agent");
        QCOMPARE(QString::fromStdString(sent), agent);
    }
    QCOMPARE(EvaluateToText(WB, QStringLiteral("navigator.userAgent")), agent);
    // The other browsers present themselves alike.
    QCOMPARE(core->wb2->page()->profile()->httpUserAgent(), agent);
    QCOMPARE(core->WBassist->page()->profile()->httpUserAgent(), agent);

    // Back to the engine's own.
    core->passOffAs(QString());
    QVERIFY(Open(WB, site_.base() + "other"));
    std::string last;
    for (const auto &request : site_.http().requests())
        if (request.path == "/other")
            last = request.header("User-Agent");
    QCOMPARE(QString::fromStdString(last), ownAgent);
}

QTEST_MAIN(TestBrowsingOptions)
#include "tst_browsing_options.moc"
