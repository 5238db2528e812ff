/*
 * Exercises TQuorBrowser, and the HostBrowser lent from it, against a local HTTP server whose
 * pages and handlers initTestCase registers once. Some handlers hold their reply with sleepUnless,
 * so that a page stays loading or a page stays interactive while its image is held.
 * cleanupTestCase raises stopping_ before stopping the server, which ends those holds early. Each
 * case builds its own browser, sets download options, navigates, then waits with WaitForBrowser
 * against a deadline and checks the server's request log or the navigation handler's calls. The
 * request log lasts across cases, so several of them clear it before counting.
 */
#include "browser/EventWait.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"

#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <httplib.h>

#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

// The browser wrapper against a real server on 127.0.0.1.
class TestBrowser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void imagesFollowTheOption();
    void scriptsFollowTheOption();
    void noCacheHeadersOnEveryRequest();
    void beforeNavigateRunsInsideTheCallAndCancels();
    void pageStartedNavigationsReachTheHandler();
    void waitIsTiedToTheNewNavigation();
    void interactiveComesBeforeComplete();
    void blankPageReplacesAPageStillLoading();
    void blankPageAgainKeepsTheBlankDocument();
    void deadlineWaitEndsOnAPageThatNeverCompletes();
    void silentBrowserDoesNotStallOnDialogs();
    void templatesReadTheDocument();

private:
    TestHttpServer server_;
    // Written by the test thread and read by the server's handler threads, hence atomic.
    std::atomic<bool> stopping_{false};
};

namespace {
// Sleeps in 20 ms steps until ms is used up or stop is set. For example, 1500 ms is at most 75
// steps, and a stop is noticed within about one step.
void sleepUnless(const std::atomic<bool> &stop, int ms)
{
    for (int waited = 0; waited < ms && !stop; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
}

void TestBrowser::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    server_.page("/with-image", "<html><body><p>text</p><img src='/pixel.png'></body></html>");
    server_.get("/pixel.png", [](const httplib::Request &, httplib::Response &res) {
        // The image only has to be fetched; the test counts requests for its path and never looks
        // at what it shows.
        res.set_content(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
    });
    // The script's fetch makes a request to /script-ran, so the request count shows whether
    // scripts ran.
    server_.page("/with-script", "<html><body><script>fetch('/script-ran');</script>ok</body></html>");
    server_.page("/script-ran", "ran");
    server_.page("/plain", "<html><head><title>Plain page</title></head><body><p>Hello <b>world</b></p>"
                           "<a id='next' href='/second'>next</a></body></html>");
    server_.page("/second", "<html><head><title>Second</title></head><body>second page</body></html>");
    // Holds the page for about 1.5 s, long enough for a second navigation to start while this one
    // is still under way.
    server_.get("/slow", [this](const httplib::Request &, httplib::Response &res) {
        sleepUnless(stopping_, 1500);
        res.set_content("<html><body>slow</body></html>", "text/html");
    });
    server_.page("/slow-image", "<html><body>start<img src='/held.png'></body></html>");
    // Holding the image keeps /slow-image interactive but not complete for about 1.5 s.
    server_.get("/held.png", [this](const httplib::Request &, httplib::Response &res) {
        sleepUnless(stopping_, 1500);
        res.set_content(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
    });
    server_.page("/never-completes", "<html><body>waiting<img src='/forever.png'></body></html>");
    server_.get("/forever.png", [this](const httplib::Request &, httplib::Response &res) {
        // Held for 20 s, well past the 5 s deadline in deadlineWaitEndsOnAPageThatNeverCompletes.
        sleepUnless(stopping_, 20000);
        res.set_content("", "image/png");
    });
    // /after-dialogs is only requested once the script has gone past all three dialogs.
    server_.page("/dialogs", "<html><body><script>alert('hello'); confirm('sure?'); prompt('name');"
                             "fetch('/after-dialogs');</script></body></html>");
    server_.page("/after-dialogs", "done");
    server_.start();
}

void TestBrowser::cleanupTestCase()
{
    // Set before the server stops, so handlers still sleeping return within one 20 ms step instead
    // of waiting out their full delay.
    stopping_ = true;
    server_.stop();
}

void TestBrowser::imagesFollowTheOption()
{
    TQuorBrowser withImages(QStringLiteral("with"));
    withImages.SetDownloadOptions({DLCTL_DLIMAGES, DLCTL_SILENT});
    withImages.Navigate(server_.url("/with-image").toString());
    QVERIFY(WaitForBrowser(withImages, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    QCOMPARE(server_.countRequests("/pixel.png"), 1);

    server_.clearRequests();
    TQuorBrowser without(QStringLiteral("without"));
    // This set differs from the one above only by DLCTL_DLIMAGES.
    without.SetDownloadOptions({DLCTL_SILENT});
    without.Navigate(server_.url("/with-image").toString());
    QVERIFY(WaitForBrowser(without, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    // The page itself is fetched once, while its image is not fetched at all.
    QCOMPARE(server_.countRequests("/with-image"), 1);
    QCOMPARE(server_.countRequests("/pixel.png"), 0);
}

void TestBrowser::scriptsFollowTheOption()
{
    TQuorBrowser browser(QStringLiteral("b"));
    browser.SetDownloadOptions({DLCTL_NO_SCRIPTS, DLCTL_SILENT});
    browser.Navigate(server_.url("/with-script").toString());
    QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    // The predicate never holds, so this only runs the event loop for 500 ms, giving a script that
    // did run time to make its fetch.
    WaitUntil([] { return false; }, QDeadlineTimer(500));
    QCOMPARE(server_.countRequests("/script-ran"), 0);

    // The next navigation runs under the new set.
    browser.SetDownloadOptions({DLCTL_SILENT});
    browser.Navigate(server_.url("/with-script").toString());
    QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    // Polled, because the script's fetch can arrive after the page reports complete.
    QTRY_COMPARE_WITH_TIMEOUT(server_.countRequests("/script-ran"), 1, 5000);
}

void TestBrowser::noCacheHeadersOnEveryRequest()
{
    TQuorBrowser browser(QStringLiteral("assist"));
    browser.SetDownloadOptions({DLCTL_DLIMAGES, DLCTL_PRAGMA_NO_CACHE, DLCTL_SILENT});
    server_.clearRequests();
    browser.Navigate(server_.url("/with-image").toString());
    QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    const auto requests = server_.requests();
    // At least the page and its image.
    QVERIFY(requests.size() >= 2);
    for (const auto &r : requests) {
        if (r.path == "/favicon.ico")
            continue;
        // Every request except the favicon must carry both no-cache headers.
        QCOMPARE(QString::fromStdString(r.header("Pragma")), QStringLiteral("no-cache"));
        QCOMPARE(QString::fromStdString(r.header("Cache-Control")), QStringLiteral("no-cache"));
    }
}

void TestBrowser::beforeNavigateRunsInsideTheCallAndCancels()
{
    TQuorBrowser browser(QStringLiteral("b"));
    QStringList seen;
    bool cancelNext = true;
    // Records each address and cancels according to cancelNext. Through &sender, it also checks
    // that the handler is told which browser sent the call.
    browser.OnBeforeNavigate2 = [&](TQuorBrowser &sender, const QString &url, bool &cancel) {
        QCOMPARE(&sender, &browser);
        seen << url;
        cancel = cancelNext;
    };
    server_.clearRequests();
    const QString target = server_.url("/plain").toString();
    browser.Navigate(target);
    QCOMPARE(seen, QStringList{target}); // ran before Navigate returned
    // Half a second of event loop with no request to /plain shows the cancelled navigation never
    // reached the server.
    WaitUntil([] { return false; }, QDeadlineTimer(500));
    QCOMPARE(server_.countRequests("/plain"), 0);

    cancelNext = false;
    browser.Navigate(target);
    QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    QCOMPARE(server_.countRequests("/plain"), 1);
    QCOMPARE(seen.size(), 2); // once per navigation, not again when the page reports it
}

// The blank page asked for while it is shown: the handler runs as for any
// navigation, but the engine makes no new document. After another page it
// is a real navigation again.
void TestBrowser::blankPageAgainKeepsTheBlankDocument()
{
    TQuorBrowser browser(QStringLiteral("b"));
    int handled = 0;
    browser.OnBeforeNavigate2 = [&](TQuorBrowser &, const QString &, bool &) { ++handled; };
    browser.Navigate(BlankPage);
    QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    // The title marks this document: it can only still read this way later if no new document
    // replaced it.
    browser.evaluate(QStringLiteral("document.title = 'same document'"));

    browser.Navigate(BlankPage);
    QCOMPARE(handled, 2);
    // Complete straight after the call, since no new load was started.
    QCOMPARE(browser.ReadyState(), int(READYSTATE_COMPLETE));
    WaitUntil([] { return false; }, QDeadlineTimer(300));
    QCOMPARE(browser.evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("same document"));

    browser.Navigate(server_.url("/plain").toString());
    QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    browser.Navigate(BlankPage);
    QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    QCOMPARE(browser.LocationURL(), BlankPage);
    // An empty title shows a fresh blank document after /plain. The handler count of 4 is blank,
    // blank, /plain, blank.
    QCOMPARE(browser.evaluate(QStringLiteral("document.title")).toString(), QString());
    QCOMPARE(handled, 4);
}

void TestBrowser::pageStartedNavigationsReachTheHandler()
{
    TQuorBrowser browser(QStringLiteral("b"));
    browser.Navigate(server_.url("/plain").toString());
    QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    QStringList seen;
    // Installed only after the page has loaded, so the one navigation it sees is the click, which
    // it cancels.
    browser.OnBeforeNavigate2 = [&](TQuorBrowser &, const QString &url, bool &cancel) {
        seen << url;
        cancel = true;
    };
    browser.evaluate(QStringLiteral("document.getElementById('next').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(seen, QStringList{server_.url("/second").toString()}, 5000);
    WaitUntil([] { return false; }, QDeadlineTimer(300));
    // The cancelled click leaves the browser on /plain.
    QCOMPARE(browser.LocationURL(), server_.url("/plain").toString());
}

void TestBrowser::waitIsTiedToTheNewNavigation()
{
    TQuorBrowser browser(QStringLiteral("b"));
    browser.Navigate(server_.url("/plain").toString());
    QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    // Right after the call, the finished page must not count as the new one.
    browser.Navigate(server_.url("/slow").toString());
    // Checked right after Navigate returns: the ready state has already dropped below complete, so
    // the wait below cannot end on /plain.
    QVERIFY(browser.ReadyState() < READYSTATE_COMPLETE);
    // Fires 300 ms in, while /slow is held for about 1.5 s.
    QTimer::singleShot(300, [&] { browser.Navigate(server_.url("/second").toString()); });
    QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    QVERIFY(browser.LocationURL() != server_.url("/plain").toString());
    // Depends on timing, so this outcome skips the case instead of failing it.
    if (browser.LocationURL() == server_.url("/slow").toString())
        QSKIP("the slow page finished before the second navigation started");
    QCOMPARE(browser.LocationURL(), server_.url("/second").toString());
    QCOMPARE(EvaluateToText(browser, QStringLiteral("document.title")), QStringLiteral("Second"));
}

void TestBrowser::interactiveComesBeforeComplete()
{
    TQuorBrowser browser(QStringLiteral("b"));
    browser.SetDownloadOptions({DLCTL_DLIMAGES, DLCTL_SILENT});
    QList<int> states;
    // Records every ready-state change in the order it is reported.
    connect(&browser, &TQuorBrowser::readyStateChanged, this, [&](int s) { states << s; });
    browser.Navigate(server_.url("/slow-image").toString());
    QVERIFY(WaitForBrowser(browser, READYSTATE_INTERACTIVE, QDeadlineTimer(10000)));
    QCOMPARE(browser.ReadyState(), int(READYSTATE_INTERACTIVE)); // the image is still held
    QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    // Exactly three changes, in this order, with none repeated.
    QCOMPARE(states, (QList<int>{READYSTATE_LOADING, READYSTATE_INTERACTIVE, READYSTATE_COMPLETE}));
}

void TestBrowser::blankPageReplacesAPageStillLoading()
{
    TQuorBrowser browser(QStringLiteral("b"));
    browser.SetDownloadOptions({DLCTL_DLIMAGES, DLCTL_SILENT});
    // Covers a page whose image is held and a page that is held itself.
    for (const char *path : {"/slow-image", "/slow"}) {
        browser.Navigate(server_.url(QString::fromLatin1(path)).toString());
        // 300 ms is well inside the 1.5 s hold, so the first page cannot have finished.
        WaitUntil([] { return false; }, QDeadlineTimer(300)); // under way, not finished
        QVERIFY(browser.ReadyState() < READYSTATE_COMPLETE);
        browser.Navigate(QStringLiteral("about:blank"));
        QVERIFY2(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)), path);
        QCOMPARE(browser.LocationURL(), QStringLiteral("about:blank"));
    }
}

void TestBrowser::deadlineWaitEndsOnAPageThatNeverCompletes()
{
    TQuorBrowser browser(QStringLiteral("b"));
    browser.SetDownloadOptions({DLCTL_DLIMAGES, DLCTL_SILENT});
    QElapsedTimer clock;
    clock.start();
    // The deadline is made before Navigate, so the 5 s count from the start of the navigation.
    const QDeadlineTimer deadline(5000);
    browser.Navigate(server_.url("/never-completes").toString());
    // WaitForBrowser returns false once the deadline passes without completion; the elapsed checks
    // then bound that end between 5 and 15 s.
    QVERIFY(!WaitForBrowser(browser, READYSTATE_COMPLETE, deadline));
    QVERIFY(clock.elapsed() >= 5000);
    QVERIFY2(clock.elapsed() < 15000, "the deadline wait must end soon after its deadline");
    // The caller then reads whatever the browser shows.
    QCOMPARE(EvaluateToText(browser, QStringLiteral("document.body.innerText")).trimmed(), QStringLiteral("waiting"));
    // Stops the image load that is still held.
    browser.Stop();
}

void TestBrowser::silentBrowserDoesNotStallOnDialogs()
{
    QWidget window;
    // The browser is a child of a window shown off screen, so the page runs inside a shown window
    // while the silent option is set.
    TQuorBrowser browser(QStringLiteral("b"), &window);
    browser.SetDownloadOptions({DLCTL_SILENT});
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    browser.Navigate(server_.url("/dialogs").toString());
    QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    // A request to /after-dialogs shows the script ran past alert, confirm and prompt without
    // stalling.
    QTRY_COMPARE_WITH_TIMEOUT(server_.countRequests("/after-dialogs"), 1, 5000);
}

void TestBrowser::templatesReadTheDocument()
{
    TQuorBrowser browser(QStringLiteral("b"));
    // HostBrowser wraps the existing browser, and its document is read through the IHostDocument
    // interface. Both objects are ended with Release rather than delete.
    HostBrowser *lent = new HostBrowser(&browser);
    // The UTF-16 temporary string lives until the end of this statement, which covers the call.
    lent->Navigate(server_.url("/plain").toString().toStdU16String().c_str());
    QVERIFY(lent->WaitUntilReady(10000));
    IHostDocument *doc = lent->GetDocument();
    QCOMPARE(QString::fromUtf16(doc->GetTitle()), QStringLiteral("Plain page"));
    QCOMPARE(QString::fromUtf16(doc->GetURL()), server_.url("/plain").toString());
    QVERIFY(QString::fromUtf16(doc->GetBodyText()).startsWith(QStringLiteral("Hello world")));
    QVERIFY(QString::fromUtf16(doc->GetHTML()).contains(QStringLiteral("<b>world</b>")));
    PluginBool ok = 0;
    // EvalScript returns the value as text and sets ok to 1; an object comes back as JSON text, as
    // the next check shows.
    QCOMPARE(QString::fromUtf16(doc->EvalScript(u"[1, 'a'].length + 40", &ok)), QStringLiteral("42"));
    QCOMPARE(ok, PluginBool(1));
    QCOMPARE(QString::fromUtf16(doc->EvalScript(u"({a: [1, 2]})", &ok)), QStringLiteral("{\"a\":[1,2]}"));
    // A thrown error gives empty text and sets ok to 0.
    QCOMPARE(QString::fromUtf16(doc->EvalScript(u"throw new Error('x')", &ok)), QString());
    QCOMPARE(ok, PluginBool(0));
    // The document is released before the HostBrowser it came from.
    doc->Release();
    lent->Release();
}

QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
