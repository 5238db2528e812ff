// The main window's controls reach the browsing options, the quick list, the
// bookmark, the update timer and the bug report.
#include "plugins/TemplateActivation.h"
#include "MakerSiteServer.h"
#include "TestEnvironment.h"
#include "TestWindow.h"

#include "app/BugReportDialog.h"
#include "app/SideBar.h"
#include "app/SubsystemTexts.h"
#include "app/TfrmVintra.h"
#include "app/VintraCore.h"
#include "browser/BrowsingOptions.h"
#include "browser/EventWait.h"
#include "browser/Pictures.h"
#include "browser/QuorBrowser.h"
#include "online/DownloadPrompt.h"
#include "pages/uQuorList.h"
#include "plugins/PluginText.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QGroupBox>
#include <QDesktopServices>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QLayout>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QWebEngineProfile>
#include <QtTest>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Records every mailto address the desktop is asked to open, so the tests can count and compare
// them; init empties the list.
class MailCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Called by Qt by slot name through QDesktopServices::setUrlHandler, so its name and signature
    // must stay as they are.
    void open(const QUrl &url) { opened << url; }
};

namespace {
// The boxes of the browsing options panel, in their order on screen.
QList<QCheckBox *> browserOptionBoxes(TfrmVintra &window)
{
    return Child<QGroupBox>(window, QStringLiteral("pnlBrowsingOptions"))->findChildren<QCheckBox *>();
}

const QString DefaultAgent = QStringLiteral("Mozilla/4.0 (compatible; MSIE 11.0; Windows NT 6.0)");

// Each window gets a fresh folder whose index.ini names makerSite as the maker's site, so start-up
// requests go to the test's server. makerSite is written exactly as given, so callers pass it with
// a trailing slash: site_.base() already ends in one, while a bare TestHttpServer base gets "/"
// appended.
std::unique_ptr<TfrmVintra> startWindow(const QString &name, const QString &makerSite)
{
    const QString folder = TestEnvironment::freshFolder(name) + QLatin1Char('/');
    TestEnvironment::writeFile(folder + "index.ini", "[Application]\nMakerSite=" + makerSite.toUtf8() + "\n");
    return StartTestWindow(folder);
}

// Returns false if the page has not finished loading within 10 seconds, so callers can wrap the
// call in QVERIFY.
bool Open(TQuorBrowser &browser, const QString &url)
{
    browser.Navigate(url);
    return WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000));
}

// The agent of the latest request for path, or empty.
QString agentOf(TestHttpServer &http, const std::string &path)
{
    // Overwritten on each match, so the loop ends with the agent of the last matching request; it
    // stays empty when no request for path was made.
    std::string agent;
    for (const auto &request : http.requests())
        if (request.path == path)
            agent = request.header("User-Agent");
    return QString::fromStdString(agent);
}
}

// Starts the real main window against a local maker's site and drives its menus, side bar, buttons
// and timer, checking what reaches the browser, the site, the clipboard and the mail catcher.
class TestOnlineWiring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup() {}
    void startUpSendsTheDefaultAgent();
    void slowMakersSiteDoesNotHoldUpStartUp();
    void quickListWindowHiddenThenToggled();
    void optionControlsChangeTheMainBrowser();
    void identityMenuMarksTheIdentityInUse();
    void bookmarkEntryAtStartUp_data();
    void bookmarkEntryAtStartUp();
    void firstTickStopsTheTimer();
    void bugReportEntriesComposeTheSameMail();
    void bugReportWithoutMailProgramCanBeCopied();
    void bugReportOnADesktopThatNamesNoMailProgram();
    void websiteItemLoadsBehindTheGridPage();

private:
    MakerSiteServer site_;
    MailCatcher mail_;
    // Held for the whole run; tests that need a desktop without a mail program create a local
    // setting for their own scope.
    std::unique_ptr<TestEnvironment::DesktopMailSetting> desktop_;
};

void TestOnlineWiring::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    // Set before any window exists, so every bug report's mailto address lands in mail_.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mail_, "open");
    // A desktop with a mail program, which the catcher above stands in for.
    desktop_ = std::make_unique<TestEnvironment::DesktopMailSetting>(true);
    // "/" is the maker's home page; "/kept" is the bookmark target, whose title matches the stored
    // bookmark name; "/page" is an ordinary page for the identity test.
    site_.http().page("/", "<html><body>the maker's site</body></html>");
    site_.http().page("/kept", "<html><head><title>Kept page</title></head><body>kept</body></html>");
    site_.http().page("/page", "<html><body>the user's page</body></html>");
    site_.start();
}

void TestOnlineWiring::init()
{
    // Request counts and agentOf read the server's log, so the log is emptied before every test.
    site_.http().clearRequests();
    mail_.opened.clear();
    // Clears the settings the window reads at start-up, so a bookmark stored by one row of
    // bookmarkEntryAtStartUp does not reach the next test.
    QSettings(QStringLiteral("Quorware"), QStringLiteral("VintraMain")).clear();
}

void TestOnlineWiring::startUpSendsTheDefaultAgent()
{
    auto window = startWindow(QStringLiteral("agent"), site_.base());
    // The request is sent asynchronously, so the check is retried for up to 10 seconds until the
    // agent appears.
    QTRY_COMPARE_WITH_TIMEOUT(agentOf(site_.http(), "/browsertype.php"), DefaultAgent, 10000);
    // Exactly one start-up request, not one per page load.
    QCOMPARE(site_.http().countRequests("/browsertype.php"), 1);
}

void TestOnlineWiring::slowMakersSiteDoesNotHoldUpStartUp()
{
    TestHttpServer slow;
    // The handler runs on the server's thread while the test runs on the main one, so the flags
    // they share are atomics.
    std::atomic<int> asked{0};
    std::atomic<bool> release{false};
    std::atomic<bool> answered{false};
    // The site holds its answer until the test lets it go (or two minutes
    // pass): a start-up that waited for it could not finish before.
    slow.get("/browsertype.php", [&](const httplib::Request &, httplib::Response &res) {
        ++asked;
        // Wakes every 20 ms, so release takes effect within that time; the 120000 ms bound ends
        // the wait if release is never set.
        for (int waited = 0; waited < 120000 && !release; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        answered = true;
        res.set_content("late", "text/html");
    });
    slow.start();
    auto window = startWindow(QStringLiteral("slow-site"), slow.base() + "/");
    // Had start-up waited for the site's answer, answered would already be true here.
    QVERIFY(!answered);
    // The request did reach the site during start-up, so the window sent it without waiting for
    // the reply.
    QCOMPARE(asked.load(), 1);
    // The home page is shown all the same.
    TQuorBrowser &WB = *window->core().WB;
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    // The home page that loaded is a local file, not the site's late answer.
    QVERIFY2(QUrl(WB.LocationURL()).isLocalFile(), qPrintable(WB.LocationURL()));
    // Lets the held handler finish, so the server can shut down.
    release = true;
}

void TestOnlineWiring::quickListWindowHiddenThenToggled()
{
    auto window = startWindow(QStringLiteral("quicklist"), site_.base());
    auto *frmQuorList = window->findChild<TfrmQuorList *>(QStringLiteral("frmQuorList"));
    QVERIFY(frmQuorList);
    // Created at start-up but not shown, as its own top-level window.
    QVERIFY(frmQuorList->isHidden());
    QVERIFY(frmQuorList->isWindow());
    QCOMPARE(frmQuorList->windowTitle(), QStringLiteral("QuorClickList"));
    // Before any entries exist, the list holds a placeholder as its first item.
    QCOMPARE(frmQuorList->LB->item(0)->text(), pagesTexts().quorListPlaceholder);
    auto *toggle = window->findChild<QAction *>(QStringLiteral("ShowHideQuorListWindowlet1"));
    QVERIFY(toggle);
    // Each trigger flips visibility: shown after the first, hidden again after the second.
    toggle->trigger();
    QVERIFY(frmQuorList->isVisible());
    toggle->trigger();
    QVERIFY(frmQuorList->isHidden());
    // Downloads of the window's browsers go through the prompt.
    QCOMPARE(window->core().WB->page()->profile(), QWebEngineProfile::defaultProfile());
    QVERIFY(window->findChild<DownloadPrompt *>());
}

void TestOnlineWiring::optionControlsChangeTheMainBrowser()
{
    auto window = startWindow(QStringLiteral("options"), site_.base());
    TQuorBrowser &WB = *window->core().WB;
    QCOMPARE(browserOptionBoxes(*window).size(), 5);
    // The boxes show what the browser does; a click changes the clicked box's option alone.
    QVERIFY(browserOptionBoxes(*window).at(0)->isChecked());
    // optionApplications counts how often the options were applied to the browser; the difference
    // proves one click applies them exactly once.
    const int before = WB.optionApplications();
    browserOptionBoxes(*window).at(0)->click();
    // Unchecking the first box takes the bits from 0x10007 to 0x10006: only the lowest bit
    // changes.
    QCOMPARE(WB.DownloadOptions().bits(), 0x10006u);
    QCOMPARE(WB.optionApplications() - before, 1);

    // Clicking again restores 0x10007, the value the images toggle is checked against below.
    browserOptionBoxes(*window).at(0)->click();
    QCOMPARE(WB.DownloadOptions().bits(), 0x10007u);
    // The images action flips between its two image indexes; with images off the bits read
    // 0x10078, and switching back returns exactly to 0x10007.
    Child<QAction>(*window, "acShowBrowserImages")->trigger();
    QCOMPARE(Child<QAction>(*window, "acShowBrowserImages")->property("imageIndex").toInt(), int(Pictures::ImagesOff));
    QCOMPARE(WB.DownloadOptions().bits(), 0x10078u);
    Child<QAction>(*window, "acShowBrowserImages")->trigger();
    QCOMPARE(Child<QAction>(*window, "acShowBrowserImages")->property("imageIndex").toInt(), int(Pictures::ImagesOn));
    QCOMPARE(WB.DownloadOptions().bits(), 0x10007u);
}

void TestOnlineWiring::identityMenuMarksTheIdentityInUse()
{
    auto window = startWindow(QStringLiteral("identities"), site_.base());
    TQuorBrowser &WB = *window->core().WB;
    // Waits for the start-up page, so the menu is checked after the window has finished starting.
    WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(10000));
    auto *own = Child<QAction>(*window, QStringLiteral("mnOwnIdentity"));
    QVERIFY(own->isCheckable());
    QVERIFY(own->isChecked());
    // The own identity's tool tip shows the agent the core uses as its own.
    QCOMPARE(own->toolTip(), window->core().ownAgent());
    // Every listed identity has a checkable, unchecked menu action whose text is its caption and
    // whose tool tip is its agent.
    for (const BrowserIdentity &identity : BrowsingOptions::Identities()) {
        auto *item = Child<QAction>(*window, identity.item);
        QCOMPARE(item->text(), identity.caption);
        QCOMPARE(item->toolTip(), identity.agent);
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isChecked());
    }
    // A page is loaded and the log is cleared, so the checks below see only what follows the
    // switch.
    QVERIFY(Open(WB, site_.base() + "page"));
    site_.http().clearRequests();

    Child<QAction>(*window, QStringLiteral("KonquerorLinux1"))->trigger();
    // The action named KonquerorLinux1 is expected to be identity 2 of the list, so the core takes
    // that identity's agent.
    QCOMPARE(window->core().BrowserAgent, BrowsingOptions::Identities().at(2).agent);
    // One mark, on the identity chosen.
    QVERIFY(!own->isChecked());
    // Only the chosen identity's action is checked; every other one, and the own identity, is not.
    for (const BrowserIdentity &identity : BrowsingOptions::Identities())
        QCOMPARE(Child<QAction>(*window, identity.item)->isChecked(), identity.item == QLatin1String("KonquerorLinux1"));
    // Idles 300 ms so that a reload, or a fresh /browsertype.php request caused by the switch,
    // would have time to show up; neither is expected.
    WaitUntil([] { return false; }, QDeadlineTimer(300));
    QCOMPARE(WB.LocationURL(), site_.base() + "page");
    QCOMPARE(site_.http().countRequests("/browsertype.php"), 0);
    QVERIFY(Open(WB, site_.base() + "page"));
    // The new agent is used from the next navigation on.
    QCOMPARE(agentOf(site_.http(), "/page"), BrowsingOptions::Identities().at(2).agent);

    // Going back to the own identity unmarks the other action, and the next load carries the
    // core's own agent again.
    own->trigger();
    QVERIFY(own->isChecked());
    QVERIFY(!Child<QAction>(*window, QStringLiteral("KonquerorLinux1"))->isChecked());
    QVERIFY(Open(WB, site_.base() + "page"));
    QCOMPARE(agentOf(site_.http(), "/page"), window->core().ownAgent());
}

void TestOnlineWiring::bookmarkEntryAtStartUp_data()
{
    QTest::addColumn<bool>("stored");
    QTest::newRow("first run") << false;
    QTest::newRow("bookmark stored earlier") << true;
}

void TestOnlineWiring::bookmarkEntryAtStartUp()
{
    QFETCH(bool, stored);
    // Writes the two keys the window reads at start-up for the bookmark: its title under "My Page"
    // and its address under "My URL".
    if (stored) {
        QSettings settings(QStringLiteral("Quorware"), QStringLiteral("VintraMain"));
        settings.setValue(QStringLiteral("My Page"), QStringLiteral("Kept page"));
        settings.setValue(QStringLiteral("My URL"), site_.base() + "kept");
    }
    auto window = startWindow(QStringLiteral("bookmark"), site_.base());
    TQuorBrowser &WB = *window->core().WB;
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    const QString before = WB.LocationURL();
    // The bookmark action carries the stored title, or empty text on a first run.
    QCOMPARE(Child<QAction>(*window, "mnPopFavoritePage")->text(), stored ? QStringLiteral("Kept page") : QString());
    // No blank entry at the menu's top before anything is bookmarked.
    QCOMPARE(Child<QAction>(*window, "mnPopFavoritePage")->isVisible(), stored);

    // Triggered in both rows: with a bookmark it navigates there; without one it must do nothing.
    Child<QAction>(*window, "mnPopFavoritePage")->trigger();
    if (stored) {
        QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
        QCOMPARE(WB.LocationURL(), site_.base() + "kept");
    } else {
        // Waits 300 ms to give any stray navigation a chance, then checks that the address is
        // unchanged.
        WaitUntil([] { return false; }, QDeadlineTimer(300));
        QCOMPARE(WB.LocationURL(), before);
    }
    // The site sees the bookmarked page once, and not at all on a first run.
    QCOMPARE(site_.http().countRequests("/kept"), stored ? 1 : 0);
}

void TestOnlineWiring::firstTickStopsTheTimer()
{
    auto window = startWindow(QStringLiteral("timer"), site_.base());
    // The timer runs from start-up and stops itself on its first tick, within 5 seconds, leaving
    // the button's caption at the plain question.
    QVERIFY(window->core().Timer.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!window->core().Timer.isActive(), 5000);
    QCOMPARE(Child<QToolButton>(*window, "btnUpdateplugin")->text(), QStringLiteral("Update this plugin?"));
}

void TestOnlineWiring::bugReportEntriesComposeTheSameMail()
{
    auto window = startWindow(QStringLiteral("bug"), site_.base());
    // A template has to be active, since the report names it; the fixture's name holds &, # and %.
    window->core().loadtemplate(QStringLiteral(ONLINE_FIXTURES_DIR "/OddName.qtp"));
    QVERIFY(window->core().templates().active());
    // Four entry points: two side-bar items, the tool button and the menu action. Each opens one
    // mail, so four identical addresses are expected.
    Child<SideBar>(*window, "vpl")->item(QStringLiteral("itiBug"))->click();
    Child<SideBar>(*window, "vpl")->item(QStringLiteral("itiEnquiries"))->click();
    window->findChild<QToolButton *>(QStringLiteral("AdvGlowButton1"))->click();
    Child<QAction>(*window, "acBugReport")->trigger();
    QCOMPARE(mail_.opened.size(), 4);
    for (const QUrl &url : mail_.opened)
        QCOMPARE(url, mail_.opened.first());
    // The template name comes back from the decoded body with its delimiters intact.
    QVERIFY(QUrlQuery(mail_.opened.first()).queryItemValue("body", QUrl::FullyDecoded).contains("Q&A #1 100% sure"));
}

void TestOnlineWiring::bugReportWithoutMailProgramCanBeCopied()
{
    // A desktop with nothing to hand a mailto: address to.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    // PATH is saved before it is pointed at an empty folder, so the guard below can put it back.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", TestEnvironment::freshFolder(QStringLiteral("no-programs")).toUtf8());
    // Unset as well, so that no desktop or browser setting in the environment is left to hand the
    // address to.
    for (const char *name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"})
        qunsetenv(name);
    // Puts PATH and the catcher back when the test ends, including on an early return from a
    // failed check.
    auto restore = qScopeGuard([this, path] {
        qputenv("PATH", path);
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mail_, "open");
    });

    auto window = startWindow(QStringLiteral("no-mail"), site_.base());
    window->core().loadtemplate(QStringLiteral(ONLINE_FIXTURES_DIR "/OddName.qtp"));
    QVERIFY(window->core().templates().active());
    Child<SideBar>(*window, "vpl")->item(QStringLiteral("itiBug"))->click();

    // Instead of opening a mail, the report appears in a dialog the user can copy from.
    auto *dialog = window->findChild<BugReportDialog *>(QStringLiteral("bugReportDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // The text starts with a To line and a Subject line, then a blank line and the body with the
    // template name unescaped, and it ends with the request for a full name.
    const QString report = Child<QPlainTextEdit>(*dialog, QStringLiteral("bugReportText"))->toPlainText();
    QVERIFY2(report.startsWith(QStringLiteral("To: support@quorware.example\nSubject: Your Vintra PlugIn doesn't work!\n\n"
                                              "Extraction with Q&A #1 100% sure doesn't seem to be working.")),
             qPrintable(report));
    QVERIFY(report.contains(QStringLiteral("Don't forget to leave your full name...")));

    // Emptied first, so the comparison proves that the button copied the text.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(Child<QPushButton>(*dialog, QStringLiteral("btnCopyReport")), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), report);
    QCOMPARE(Child<QLabel>(*dialog, QStringLiteral("bugReportCopied"))->text(), QStringLiteral("Copied to the clipboard."));
    QVERIFY(mail_.opened.isEmpty());
}

void TestOnlineWiring::bugReportOnADesktopThatNamesNoMailProgram()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty(),
             "xdg-mime is needed (xdg-utils, see scripts/setup-deps.sh)");
    // The usual desktop without a mail program: the opener is there, nothing takes mailto:.
    TestEnvironment::DesktopMailSetting desktop(false);
    auto window = startWindow(QStringLiteral("no-mail-handler"), site_.base());
    window->core().loadtemplate(QStringLiteral(ONLINE_FIXTURES_DIR "/OddName.qtp"));
    QVERIFY(window->core().templates().active());
    // The menu action finds no mail program and shows the dialog instead of opening a mail.
    Child<QAction>(*window, "acBugReport")->trigger();
    auto *dialog = window->findChild<BugReportDialog *>(QStringLiteral("bugReportDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(Child<QPlainTextEdit>(*dialog, QStringLiteral("bugReportText"))
                ->toPlainText()
                .startsWith(QStringLiteral("To: support@quorware.example\nSubject: Your Vintra PlugIn doesn't work!")));
    QVERIFY(mail_.opened.isEmpty());
}

void TestOnlineWiring::websiteItemLoadsBehindTheGridPage()
{
    auto window = startWindow(QStringLiteral("website"), site_.base());
    TQuorBrowser &WB = *window->core().WB;
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    // The side-bar item's tool tip shows the maker's site address.
    QCOMPARE(Child<SideBar>(*window, "vpl")->item(QStringLiteral("itiWebsite"))->toolTip(), site_.base());
    // Switches to the tab at index 1, so the last check can prove that the site loads without
    // changing tabs.
    Child<QTabWidget>(*window, "pg")->setCurrentIndex(1);
    // Cleared after start-up, so the count below covers only the click.
    site_.http().clearRequests();
    Child<SideBar>(*window, "vpl")->item(QStringLiteral("itiWebsite"))->click();
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    QCOMPARE(site_.http().countRequests("/"), 1);
    QCOMPARE(WB.LocationURL(), site_.base());
    QCOMPARE(Child<QTabWidget>(*window, "pg")->currentIndex(), 1);
}

QTEST_MAIN(TestOnlineWiring)
#include "tst_online_wiring.moc"
