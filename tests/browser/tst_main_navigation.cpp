/*
 * Drives MainNavigation through its event handlers and checks what each event leaves in the
 * FormState behind a NavigationPresenter. Most checks call the handlers directly with a chosen
 * browser and address. Two tests attach a real TQuorBrowser so that its own loads and clicks raise
 * the events. MainNavigation is given both browsers and tells the main one from the assistant by
 * which object an event names, so each test builds its own pair. Hooks passed to the constructor
 * record the assistant display and template loading calls so the tests can count them and check
 * their arguments.
 */
#include "app/FormState.h"
#include "app/NavigationPresenter.h"
#include "browser/EventWait.h"
#include "browser/MainNavigation.h"
#include "browser/QuorBrowser.h"
#include "installation/Globals.h"
#include "texts/MessageTexts.h"

#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <QtTest>

// What the main and assistant browsers' events show in the window.
class TestMainNavigation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void captionFollowsTheMainBrowser_data();
    void captionFollowsTheMainBrowser();
    void assistantNavigationsGoToItsDisplay();
    void statusPanelShowsProgressThenReadyText();
    void templateLinks_data();
    void templateLinks();
    void localTemplateLinkIsInterceptedOnlyFromLocalPages();

private:
    // Started once for the whole case. It serves /list, whose only link points to a .qtp file
    // address; the last test uses that page as the web origin the link must not be opened from.
    TestHttpServer server_;
    // Passed to MainNavigation as the maker's name. In both the caption rows and the assistant
    // test, addresses containing it are expected to leave the window alone.
    const QString makerName_ = QStringLiteral("quorware");
    // Bound to the message texts, as the shell binds them.
    const NavigationTexts texts_{sLoadingPage, sBrowserReady};
};

void TestMainNavigation::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    // The link's target has a template extension on a file address, which templateLinkPath accepts
    // as a template link.
    server_.page("/list", "<html><body><a id='t' href='file:///tmp/x.qtp'>template</a></body></html>");
    server_.start();
}

void TestMainNavigation::captionFollowsTheMainBrowser_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("caption");
    // Worked case: the expected caption is the prefix set in the test, then the loading text, then
    // the address. The double space shows that the part after "Vintra - " begins with a space.
    QTest::newRow("web page") << "http://example.org/a" << "Vintra -  loading page... http://example.org/a";
    // An address holding the maker's name is expected to leave the caption as it was before the
    // event.
    QTest::newRow("maker's site") << "https://www.quorware.example/vintra/x" << "unchanged";
    QTest::newRow("local page") << "about:blank" << "unchanged";
    // The web check is expected to match only a lower-case scheme, so an upper-case one is treated
    // like a local page and changes nothing.
    QTest::newRow("upper-case HTTP counts as local") << "HTTP://EXAMPLE.ORG/" << "unchanged";
}

void TestMainNavigation::captionFollowsTheMainBrowser()
{
    QFETCH(QString, url);
    QFETCH(QString, caption);
    // CaptionPrefix is a global, so it is set here to make the expected web caption in the data
    // exact whatever ran earlier.
    CaptionPrefix = QStringLiteral("Vintra - ");
    FormState state;
    NavigationPresenter view(state);
    // A known caption lets the rows that must not touch it compare against "unchanged".
    state.setCaption(QStringLiteral("unchanged"));
    TQuorBrowser WB(QStringLiteral("WB")), assist(QStringLiteral("assist"));
    MainNavigation nav(view, WB, assist, makerName_, {}, texts_);
    bool cancel = false;
    // Called directly, without a real navigation, so only the handler's decision is tested. cancel
    // starts false and no row may set it.
    nav.wb5BeforeNavigate2(WB, url, cancel);
    QCOMPARE(state.caption(), caption);
    QVERIFY(!cancel);
}

void TestMainNavigation::assistantNavigationsGoToItsDisplay()
{
    FormState state;
    NavigationPresenter view(state);
    state.setCaption(QStringLiteral("unchanged"));
    TQuorBrowser WB(QStringLiteral("WB")), assist(QStringLiteral("assist"));
    int shown = 0;
    MainNavigation::Hooks hooks;
    // Counts calls and checks that each one receives the assistant browser, never the main one.
    hooks.assistantProgress = [&](TQuorBrowser &b) {
        QCOMPARE(&b, &assist);
        ++shown;
    };
    MainNavigation nav(view, WB, assist, makerName_, hooks, texts_);
    bool cancel = false;
    // Of these three addresses, only the web page outside the maker's site is expected to reach
    // the hook, hence the count of 1 below.
    nav.wb5BeforeNavigate2(assist, QStringLiteral("http://example.org/detail"), cancel);
    nav.wb5BeforeNavigate2(assist, QStringLiteral("http://quorware.example/x"), cancel);
    nav.wb5BeforeNavigate2(assist, QStringLiteral("about:blank"), cancel);
    QCOMPARE(shown, 1);
    // None of the assistant's events changed the window caption, unlike the main browser's.
    QCOMPARE(state.caption(), QStringLiteral("unchanged"));
}

void TestMainNavigation::statusPanelShowsProgressThenReadyText()
{
    // texts_ is bound to this global, so setting it here, after texts_ was built, still decides
    // the ready text checked at the end.
    sBrowserReady = QStringLiteral("Browser ready");
    FormState state;
    NavigationPresenter view(state);
    TQuorBrowser WB(QStringLiteral("WB")), assist(QStringLiteral("assist"));
    MainNavigation nav(view, WB, assist, makerName_, {}, texts_);
    // A completed download leaves the status panel in text style rather than progress style.
    nav.wb5DownloadComplete(WB);
    QVERIFY(!state.statusProgressStyle());
    nav.wb5ProgressChange(WB, 0, 0); // a maximum of 0 still switches to the bar
    QVERIFY(state.statusProgressStyle());
    QCOMPARE(state.statusProgressMax(), 0);

    // From here the browser's own events reach the handlers; before this, only the direct calls
    // above did.
    nav.attach(WB);
    QList<bool> styles;
    // Records the order of style changes: true for each progress update, false whenever panel 0
    // gets new text.
    connect(&state, &FormState::statusProgressChanged, this, [&] { styles << true; });
    connect(&state, &FormState::statusPanelChanged, this, [&](int i) {
        if (i == 0)
            styles << false;
    });
    WB.Navigate(server_.url("/list").toString());
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    QVERIFY(styles.contains(true));
    // The last change must be back to text, so the completion handler ran after every progress
    // update.
    QCOMPARE(styles.last(), false);
    QCOMPARE(state.statusPanel(0), QStringLiteral("Browser ready"));
}

void TestMainNavigation::templateLinks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");
    // A file address is turned into a local path with percent escapes decoded, for example %20 to
    // a space.
    QTest::newRow("file address") << "file:///home/u/Demo%20Site.qtp" << "/home/u/Demo Site.qtp";
    // Plain paths are accepted too, with either the .qtp or the .qtpl extension; the next row
    // shows the extension check ignores case.
    QTest::newRow("plain path") << "/opt/vintra/templates/demo.qtpl" << "/opt/vintra/templates/demo.qtpl";
    QTest::newRow("capital extension") << "file:///t/DEMO.QTP" << "/t/DEMO.QTP";
    // An empty result means "not a template link". That holds for http addresses, for a ".q" that
    // appears only in a folder name, and for other extensions.
    QTest::newRow("over http") << "http://host/demo.qtp" << "";
    QTest::newRow("'.q' in a folder name") << "file:///data/v.quor/page.html" << "";
    QTest::newRow("other file") << "file:///t/readme.txt" << "";
}

void TestMainNavigation::templateLinks()
{
    QFETCH(QString, url);
    QFETCH(QString, path);
    QCOMPARE(MainNavigation::templateLinkPath(url), path);
}

void TestMainNavigation::localTemplateLinkIsInterceptedOnlyFromLocalPages()
{
    FormState state;
    NavigationPresenter view(state);
    TQuorBrowser WB(QStringLiteral("WB")), assist(QStringLiteral("assist"));
    QStringList loaded;
    MainNavigation::Hooks hooks;
    hooks.loadTemplate = [&](const QString &p) { loaded << p; };
    MainNavigation nav(view, WB, assist, makerName_, hooks, texts_);
    // Attached so that the click inside the loaded page raises navigation events on the handlers.
    nav.attach(WB);

    // A link clicked in a page the program wrote with a local base.
    const QString folder = TestEnvironment::freshFolder(QStringLiteral("links"));
    // The file base URL makes the relative href resolve to demo.qtp inside the fresh folder.
    WB.LoadHtml(QStringLiteral("<a id='t' href='demo.qtp'>open</a>"), QUrl::fromLocalFile(folder + "/"));
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    WB.evaluate(QStringLiteral("document.getElementById('t').click()"));
    // The hook receives the resolved local path. It is polled because the click is handled
    // asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(loaded, QStringList{folder + "/demo.qtp"}, 5000);
    // After the template is handed over, the browser is still at a file address.
    QVERIFY(WB.LocationURL().startsWith(QLatin1String("file:")));

    // The same kind of link from a web page is refused, and nothing loads.
    loaded.clear();
    bool cancel = false;
    WB.Navigate(server_.url("/list").toString());
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    // The same kind of file address, but now a web page is current in WB, so the handler must
    // cancel it.
    nav.wb5BeforeNavigate2(WB, QStringLiteral("file:///tmp/x.qtp"), cancel);
    QVERIFY(cancel);
    // Gives any delayed load call 200 ms to show up before checking that none came; the predicate
    // never ends the wait early.
    WaitUntil([] { return false; }, QDeadlineTimer(200));
    QVERIFY(loaded.isEmpty());
}

QTEST_MAIN(TestMainNavigation)
#include "tst_main_navigation.moc"
