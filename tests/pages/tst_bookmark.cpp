// The bookmarked page: stored in the settings and the menu entry, restored
// at the next start, opened again.
#include "CoreUnderTest.h"
#include "TestHttpServer.h"

#include "app/SubsystemTexts.h"
#include "pages/Bookmark.h"

#include <QSettings>
#include <QtTest>

namespace {
// Opens the settings store under the fixed organization and application names on each call. A
// fresh object each time reads what Bookmark wrote through its own instance, so the "My Page" and
// "My URL" checks below see the stored values.
QSettings bookmarkSettings() { return QSettings(QStringLiteral("Quorware"), QStringLiteral("VintraMain")); }
}

// Each case builds its own core and Bookmark. The HTTP server is shared, and the settings are
// wiped before each case, so every case starts as a first run.
class TestBookmark : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void bookmarkKeptForTheNextStart_data();
    void bookmarkKeptForTheNextStart();
    void secondBookmarkReplacesTheFirst();
    void firstRunEntryIsEmptyAndDoesNothing();
    void nothingShownNothingStored();

private:
    // Started once in initTestCase. Its request log is cleared per case, so request counts belong
    // to the case that reads them.
    TestHttpServer server_;
};

void TestBookmark::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    // The titled page gives a non-empty caption. The untitled page makes the stored title an empty
    // string. The other page gives a second, different bookmark.
    server_.page("/titled", "<html><head><title>Titled page</title></head><body>titled</body></html>");
    server_.page("/untitled", "<html><body>no title here</body></html>");
    server_.page("/other", "<html><head><title>Other page</title></head><body>other</body></html>");
    server_.start();
}

void TestBookmark::init()
{
    // Without this, a bookmark saved by an earlier case would be restored by ReadFavoritePage and
    // break the empty first-run expectations.
    bookmarkSettings().clear();
    server_.clearRequests();
}

void TestBookmark::bookmarkKeptForTheNextStart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("page with a title") << QStringLiteral("/titled") << QStringLiteral("Titled page");
    // For the untitled page the expected notice is "QuorBookMark Saved", an empty line, then the
    // address, because the empty title sits between the two line breaks.
    QTest::newRow("page without a title") << QStringLiteral("/untitled") << QString();
}

void TestBookmark::bookmarkKeptForTheNextStart()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    const QString address = server_.base() + path;
    {
        // The block ends this core and Bookmark before the "next start", so the second reader can
        // only learn the entry from the settings.
        CoreUnderTest core(QStringLiteral("first-run"), server_.base() + "/");
        QVERIFY(Open(*core->WB, address));
        Bookmark bookmark(core.notices, *core->WB, pagesTexts());
        QSignalSpy changed(&bookmark, &Bookmark::favoritePageChanged);
        // Stores the current page's title and address in both settings keys and in the menu entry.
        // It then emits favoritePageChanged with title first and address second.
        bookmark.AdvToolBarButton1Click();
        QCOMPARE(bookmarkSettings().value("My Page").toString(), title);
        QCOMPARE(bookmarkSettings().value("My URL").toString(), address);
        QCOMPARE(bookmark.caption(), title);
        QCOMPARE(bookmark.hint(), address);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toString(), title);
        QCOMPARE(changed.last().at(1).toString(), address);
        QCOMPARE(core.notices.messages(), QStringList{"QuorBookMark Saved\n" + title + "\n" + address});
    }

    // The next start: a new reader takes the entry from the settings.
    CoreUnderTest core(QStringLiteral("next-run"), server_.base() + "/");
    Bookmark bookmark(core.notices, *core->WB, pagesTexts());
    // Fills caption and hint from the settings written in the block above.
    bookmark.ReadFavoritePage();
    QCOMPARE(bookmark.caption(), title);
    QCOMPARE(bookmark.hint(), address);
    // Only the load caused by the menu click should be counted below.
    server_.clearRequests();
    bookmark.mnPopFavoritePageClick();
    QVERIFY(WaitForBrowser(*core->WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    QCOMPARE(core->WB->LocationURL(), address);
    // Exactly one request: the click loads the stored address once.
    QCOMPARE(server_.countRequests(path.toStdString()), 1);
}

// There is a single bookmark slot. The second click overwrites both keys, and a reader built
// afterwards restores only the second page.
void TestBookmark::secondBookmarkReplacesTheFirst()
{
    CoreUnderTest core(QStringLiteral("replace"), server_.base() + "/");
    Bookmark bookmark(core.notices, *core->WB, pagesTexts());
    QVERIFY(Open(*core->WB, server_.base() + "/titled"));
    bookmark.AdvToolBarButton1Click();
    QVERIFY(Open(*core->WB, server_.base() + "/other"));
    bookmark.AdvToolBarButton1Click();
    QCOMPARE(bookmark.caption(), QStringLiteral("Other page"));
    QCOMPARE(bookmark.hint(), server_.base() + "/other");
    QCOMPARE(bookmarkSettings().value("My Page").toString(), QStringLiteral("Other page"));
    QCOMPARE(bookmarkSettings().value("My URL").toString(), server_.base() + "/other");

    Bookmark reader(core.notices, *core->WB, pagesTexts());
    reader.ReadFavoritePage();
    QCOMPARE(reader.caption(), QStringLiteral("Other page"));
    QCOMPARE(reader.hint(), server_.base() + "/other");
}

void TestBookmark::firstRunEntryIsEmptyAndDoesNothing()
{
    CoreUnderTest core(QStringLiteral("empty"), server_.base() + "/");
    QVERIFY(Open(*core->WB, server_.base() + "/titled"));
    Bookmark bookmark(core.notices, *core->WB, pagesTexts());
    QSignalSpy changed(&bookmark, &Bookmark::favoritePageChanged);
    // With the settings cleared, reading still emits the change signal, now with an empty caption
    // and hint.
    bookmark.ReadFavoritePage();
    QVERIFY(!changed.isEmpty());
    QCOMPARE(bookmark.caption(), QString());
    QCOMPARE(bookmark.hint(), QString());

    server_.clearRequests();
    bookmark.mnPopFavoritePageClick();
    // The predicate never holds, so this only runs the event loop for 300 ms, giving any
    // navigation the click might start time to happen.
    WaitUntil([] { return false; }, QDeadlineTimer(300));
    QCOMPARE(core->WB->LocationURL(), server_.base() + "/titled");
    // The icon of the page shown may still be asked for on a busy machine;
    // no page may be.
    QStringList asked;
    // Favicon requests are ignored; every other target is collected so a failure message lists
    // them.
    for (const TestHttpServer::RecordedRequest &request : server_.requests())
        if (request.path != "/favicon.ico")
            asked << QString::fromStdString(request.target);
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QLatin1Char(' '))));
}

void TestBookmark::nothingShownNothingStored()
{
    // Seeded so that any write by a failed save would show up as a changed value.
    bookmarkSettings().setValue("My Page", "Kept");
    CoreUnderTest core(QStringLiteral("no-document"), server_.base() + "/");
    Bookmark bookmark(core.notices, *core->WB, pagesTexts());
    QSignalSpy changed(&bookmark, &Bookmark::favoritePageChanged);
    // No page has been opened in this core, so saving throws BookmarkError. The checks below
    // require that nothing was written, signalled or announced before the throw.
    QVERIFY_THROWS_EXCEPTION(BookmarkError, bookmark.AdvToolBarButton1Click());
    QCOMPARE(bookmarkSettings().value("My Page").toString(), QStringLiteral("Kept"));
    QVERIFY(!bookmarkSettings().contains("My URL"));
    QVERIFY(changed.isEmpty());
    QVERIFY(core.notices.messages().isEmpty());
}

QTEST_MAIN(TestBookmark)
#include "tst_bookmark.moc"
