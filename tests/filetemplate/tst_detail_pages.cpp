// Detail pages read several at once: a template file's detail columns in the
// real engine, read from the pages' text the host fetches, or loaded
// in the browser the host lends and those its pool lends beside it, against
// a server that holds each detail page for a while and counts how many it
// holds at the same time.
#include "TemplateRunner.h"

#include "browser/BrowserPool.h"
#include "browser/EventWait.h"
#include "filetemplate/FileTemplate.h"
#include "filetemplate/PageScripts.h"
#include "plugins/PageTextFetcher.h"

#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <QtTest>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace filetemplate;
using namespace templaterunner;

namespace {
constexpr int Records = 12;

// Detail pages answered after holdMs; the most answered at once is kept.
struct DetailCounter {
    std::atomic<int> now{0};
    std::atomic<int> most{0};
    std::atomic<int> served{0};
    std::atomic<int> holdMs{600};
    void reset()
    {
        now = most = served = 0;
    }
};

TemplateSettings firmsWithEmail(bool inBrowser)
{
    TemplateSettings settings;
    settings.name = QStringLiteral("Firms");
    settings.records = QStringLiteral("#firms tr.firm");
    ColumnSettings name;
    name.caption = QStringLiteral("Firm");
    name.selector = QStringLiteral("td.n");
    ColumnSettings email;
    email.caption = QStringLiteral("E-mail");
    email.selector = QStringLiteral("a.mail");
    email.attribute = QStringLiteral("href");
    email.regex = QStringLiteral("^mailto:([^?]+)");
    email.detail = true;
    settings.columns = {name, email};
    settings.detail.link = QStringLiteral("td.n a");
    settings.detail.timeoutMs = 8000;
    settings.detail.inBrowser = inBrowser;
    return settings;
}

// A template that reads a shop's detail pages: its owner, e-mail and site.
TemplateSettings shopsWithDetails(bool inBrowser)
{
    TemplateSettings settings;
    settings.name = QStringLiteral("Shops");
    settings.records = QStringLiteral("li.shop");
    auto column = [](const char *caption, const char *selector, const char *attribute, bool detail) {
        ColumnSettings c;
        c.caption = QString::fromLatin1(caption);
        c.selector = QString::fromLatin1(selector);
        c.attribute = QString::fromLatin1(attribute);
        c.detail = detail;
        return c;
    };
    settings.columns = {column("Shop", "a", "", false), column("Owner", ".owner", "", true),
                        column("E-mail", "a.mail", "href", true), column("Site", "a.site", "href", true)};
    settings.detail.link = QStringLiteral("a");
    settings.detail.timeoutMs = 8000;
    settings.detail.inBrowser = inBrowser;
    return settings;
}
}

class DetailPagesTest : public QObject {
    Q_OBJECT
    TestHttpServer server;
    std::shared_ptr<DetailCounter> counter = std::make_shared<DetailCounter>();
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TQuorBrowser> wb2;
    BrowserPool::Limits limits;
    std::unique_ptr<BrowserPool> pool;
    std::shared_ptr<PageTextFetcher> texts;

    // The lines ExtractData gives for a list page, with e-mails wanted.
    QStringList extractWithEmails(FileTemplate *t, HostBrowser *lent, const QString &list = QStringLiteral("/list"))
    {
        t->SetBrowser(lent);
        t->SetWantsEmail(1);
        t->setDetailPagesAtOnce([this] { return limits.ofOneSite(); });
        t->setPageTexts(texts);
        if (!open(*wb2, server.url(list).toString()))
            return {};
        return extract(t, *wb2);
    }

    // How the shop's detail page was asked for: "text" when read from its
    // text, "browser" when a browser loaded it, in that order.
    QStringList waysAsked(const std::string &path) const
    {
        QStringList ways;
        for (const TestHttpServer::RecordedRequest &r : requestsFor(path))
            ways << (r.header("Sec-Fetch-Dest") == "document" ? QStringLiteral("browser") : QStringLiteral("text"));
        return ways;
    }

    std::vector<TestHttpServer::RecordedRequest> requestsFor(const std::string &path) const
    {
        std::vector<TestHttpServer::RecordedRequest> found;
        for (const TestHttpServer::RecordedRequest &r : server.requests())
            if (r.path == path)
                found.push_back(r);
        return found;
    }

private slots:
    void initTestCase()
    {
        TestEnvironment::quietEngineMessages();
        std::string rows;
        for (int k = 1; k <= Records; ++k)
            rows += "<tr class='firm'><td class='n'><a href='/firm/" + std::to_string(k) + "'>Firm " + std::to_string(k)
                    + "</a></td></tr>";
        server.page("/list", "<html><body><table id='firms'>" + rows + "</table></body></html>");
        server.page("/two-firms", "<html><body><table id='firms'>"
                                  "<tr class='firm'><td class='n'><a href='/firm/1'>Firm 1</a></td></tr>"
                                  "<tr class='firm'><td class='n'><a href='/firm/2'>Firm 2</a></td></tr>"
                                  "</table></body></html>");
        auto c = counter;
        server.get(R"(/firm/(\d+))", [c](const httplib::Request &req, httplib::Response &res) {
            const int inside = ++c->now;
            int most = c->most;
            while (inside > most && !c->most.compare_exchange_weak(most, inside)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(c->holdMs.load()));
            const int k = std::stoi(req.matches[1]);
            --c->now;
            ++c->served;
            if (k % 5 == 0) { // firms 5 and 10 have no page
                res.status = 404;
                res.set_content("<html><body>gone</body></html>", "text/html");
                return;
            }
            res.set_content("<html><body><h1>Firm " + std::to_string(k) + "</h1><a class='mail' href='mailto:firm"
                                + std::to_string(k) + "@example.org'>write</a></body></html>",
                            "text/html");
        });
        ServeShops();
        ServeShopForBrowsersOnly();
        ServeMembers();
        server.start();
        host = std::make_unique<QWidget>();
        host->setAttribute(Qt::WA_DontShowOnScreen);
        wb2 = std::make_unique<TQuorBrowser>(QStringLiteral("wb2"), host.get());
        host->show();
        pool = std::make_unique<BrowserPool>([this] { return limits; });
        texts = std::make_shared<PageTextFetcher>(*wb2->page()->profile());
    }

    void cleanupTestCase()
    {
        texts.reset();
        pool.reset();
        wb2.reset();
        host.reset();
    }

    void init()
    {
        counter->reset();
        counter->holdMs = 600;
    }

    void detailPagesLoadSeveralAtOnceInOrder_data()
    {
        QTest::addColumn<bool>("inBrowser");
        QTest::addColumn<int>("atOnce");
        QTest::addColumn<int>("perSite");
        QTest::addColumn<int>("expectedAtOnce");
        for (const bool inBrowser : {false, true}) {
            const char *how = inBrowser ? "loaded in browsers" : "read from their text";
            QTest::addRow("by default at most two pages of one site load at once, %s", how) << inBrowser << 4 << 2 << 2;
            QTest::addRow("four at once when one site may have four, %s", how) << inBrowser << 4 << 4 << 4;
            QTest::addRow("never more in all than the user allows, %s", how) << inBrowser << 3 << 8 << 3;
            QTest::addRow("one at a time when the user allows one, %s", how) << inBrowser << 1 << 1 << 1;
        }
    }

    void detailPagesLoadSeveralAtOnceInOrder()
    {
        QFETCH(bool, inBrowser);
        QFETCH(int, atOnce);
        QFETCH(int, perSite);
        QFETCH(int, expectedAtOnce);
        limits = {atOnce, perSite};
        auto *lent = new HostBrowser(wb2.get(), pool.get());
        auto *t = new FileTemplate(firmsWithEmail(inBrowser), QStringLiteral("firms.qtpj"));
        const QStringList lines = extractWithEmails(t, lent);
        QCOMPARE(lines.size(), Records);
        for (int k = 1; k <= Records; ++k) {
            // Each record keeps its own place and its own page's e-mail.
            const QString expected = QStringLiteral("Firm %1\u00A4%2").arg(k).arg(
                k % 5 == 0 ? QString() : QStringLiteral("firm%1@example.org").arg(k));
            QCOMPARE(lines[k - 1], expected);
        }
        QCOMPARE(counter->most.load(), expectedAtOnce);
        // The pages that did not load are told, each tried twice.
        QCOMPARE(counter->served.load(), Records + 2);
        QCOMPARE(t->problems().size(), 1);
        QVERIFY2(t->problems().front().contains(QStringLiteral("2 detail page(s)")), qPrintable(t->problems().front()));
        QCOMPARE(pool->lentCount(), 0); // every browser handed back
        t->Release();
        lent->Release();
    }

    void aStopEndsEveryDetailPageAtOnce_data()
    {
        QTest::addColumn<bool>("inBrowser");
        QTest::newRow("pages read from their text") << false;
        QTest::newRow("pages loaded in browsers") << true;
    }

    void aStopEndsEveryDetailPageAtOnce()
    {
        QFETCH(bool, inBrowser);
        limits = {4, 4};
        counter->holdMs = 5000;
        auto *lent = new HostBrowser(wb2.get(), pool.get());
        auto *t = new FileTemplate(firmsWithEmail(inBrowser), QStringLiteral("firms.qtpj"));
        // The user stops while the first pages load: the host blocks the
        // template's calls, as a run being stopped does.
        QTimer stopper;
        stopper.setInterval(20);
        connect(&stopper, &QTimer::timeout, this, [&] {
            if (counter->now.load() < 1)
                return;
            stopper.stop();
            t->SetStop(1);
            wb2->setTemplateAccessBlocked(true);
        });
        stopper.start();
        const QStringList lines = extractWithEmails(t, lent);
        const int answeredBeforeReturn = counter->served.load();
        wb2->setTemplateAccessBlocked(false);
        // The records came back without waiting for any page held, and no
        // page was asked for after the first four.
        QCOMPARE(answeredBeforeReturn, 0);
        QVERIFY(Wait([&] { return counter->now.load() == 0; }));
        QVERIFY(counter->served.load() >= 1);
        QVERIFY2(counter->served.load() <= 4, qPrintable(QString::number(counter->served.load())));
        QCOMPARE(lines.size(), Records);
        for (const QString &line : lines)
            QVERIFY2(!line.contains(QLatin1Char('@')), qPrintable(line));
        QVERIFY(Wait([&] { return pool->lentCount() == 0; }));
        t->Release();
        lent->Release();
    }

    // Pages read from their text give what a browser would show; those
    // whose columns only their scripts write are loaded in a browser.
    void detailPagesAreReadFromTheirTextWhereThatGivesTheirValues_data()
    {
        QTest::addColumn<bool>("inBrowser");
        QTest::addColumn<QStringList>("waysAskedForEachShop");
        QTest::newRow("by default: from their text, in a browser where their scripts write the columns")
            << false
            << QStringList{QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("text,browser"),
                           QStringLiteral("text,browser"), QStringLiteral("text"), QStringLiteral("text,browser")};
        QTest::newRow("every page in a browser when the template says so")
            << true << QStringList(6, QStringLiteral("browser"));
    }

    void detailPagesAreReadFromTheirTextWhereThatGivesTheirValues()
    {
        QFETCH(bool, inBrowser);
        QFETCH(QStringList, waysAskedForEachShop);
        limits = {4, 2};
        server.clearRequests();
        auto *lent = new HostBrowser(wb2.get(), pool.get());
        auto *t = new FileTemplate(shopsWithDetails(inBrowser), QStringLiteral("shops.qtpj"));
        const QStringList lines = extractWithEmails(t, lent, QStringLiteral("/shops"));
        const QString site = server.base();
        const QStringList expected{
            // Addresses resolve against the detail page's own address.
            QStringLiteral("Ann's\u00A4Ann Lee\u00A4mailto:ann@example.org\u00A4%1/about/ann").arg(site),
            // A page in Latin-1, said in its header.
            QStringLiteral("Café\u00A4Zoë Müller\u00A4mailto:cafe@example.org\u00A4%1/shop/cafe/site").arg(site),
            // The e-mail written by the page's script.
            QStringLiteral("Bob's\u00A4Bob Ray\u00A4mailto:bob@example.org\u00A4"),
            // What a page shows only without scripts is not read.
            QStringLiteral("Dee's\u00A4\u00A4mailto:dee@example.org\u00A4"),
            // A page in Windows-1252, said in a <meta>.
            QStringLiteral("Señor\u00A4José Nuñez\u00A4mailto:jose@example.org\u00A4https://example.org/jose"),
            // A page the site sends to browsers only.
            QStringLiteral("Fay's\u00A4Fay Lin\u00A4mailto:fay@example.org\u00A4%1/fay").arg(site)};
        QCOMPARE(lines, expected);
        const char *shops[] = {"ann", "cafe", "bob", "dee", "jose", "fay"};
        for (int k = 0; k < 6; ++k)
            QCOMPARE(waysAsked(std::string("/shop/") + shops[k]).join(u','), waysAskedForEachShop[k]);
        QVERIFY2(t->problems().isEmpty(), qPrintable(t->problems().join(u'\n')));
        t->Release();
        lent->Release();
    }

    // A page that does not answer in time is asked for once more, then told
    // as not read; a browser would wait as long again for nothing.
    void aDetailPageWithoutAnAnswerInTimeIsAskedForTwiceThenTold()
    {
        limits = {4, 2};
        counter->holdMs = 1500;
        server.clearRequests();
        auto *lent = new HostBrowser(wb2.get(), pool.get());
        TemplateSettings settings = firmsWithEmail(false);
        settings.detail.timeoutMs = 300;
        auto *t = new FileTemplate(settings, QStringLiteral("firms.qtpj"));
        const QStringList lines = extractWithEmails(t, lent, QStringLiteral("/two-firms"));
        QCOMPARE(lines, (QStringList{QStringLiteral("Firm 1\u00A4"), QStringLiteral("Firm 2\u00A4")}));
        QCOMPARE(t->problems().size(), 1);
        QVERIFY2(t->problems().front().contains(QStringLiteral("2 detail page(s) could not be read within 0.3 s")),
                 qPrintable(t->problems().front()));
        // Each page asked for twice, none loaded in a browser after.
        QVERIFY(Wait([&] { return counter->now.load() == 0; }));
        QCOMPARE(counter->served.load(), 4);
        t->Release();
        lent->Release();
    }

    // Under load a detail page may show before what the template waits for:
    // read then, it would pass for a page with empty fields.
    void aDetailPageWhoseAwaitedPartNeverComesIsLoadedTwiceThenCounted()
    {
        limits = {4, 2};
        counter->holdMs = 0;
        auto *lent = new HostBrowser(wb2.get(), pool.get());
        TemplateSettings settings = firmsWithEmail(true);
        settings.detail.waitFor = QStringLiteral("#never-there");
        settings.detail.timeoutMs = 1000;
        auto *t = new FileTemplate(settings, QStringLiteral("firms.qtpj"));
        const QStringList lines = extractWithEmails(t, lent, QStringLiteral("/two-firms"));
        QCOMPARE(lines, (QStringList{QStringLiteral("Firm 1\u00A4"), QStringLiteral("Firm 2\u00A4")}));
        QCOMPARE(t->problems().size(), 1);
        QVERIFY2(t->problems().front().contains(QStringLiteral("2 detail page(s) could not be read")),
                 qPrintable(t->problems().front()));
        QCOMPARE(counter->served.load(), 4);
        // Counted as pages that did not load, which the run's ending tells.
        IPluginDetails *details = nullptr;
        QCOMPARE(t->QueryInterface(&IID_PluginDetails, reinterpret_cast<void **>(&details)), 0);
        QCOMPARE(details->DetailPagesNotLoaded(), 2);
        details->Release();
        t->Release();
        lent->Release();
    }

    // A page read from its text is asked for as the browser would ask: with
    // the session cookie the list page set and the browser's identity; what
    // it sets in turn reaches the browser.
    void aDetailPageReadFromItsTextIsAskedForWithTheBrowsersCookies()
    {
        limits = {4, 2};
        server.clearRequests();
        auto *lent = new HostBrowser(wb2.get(), pool.get());
        auto *t = new FileTemplate(firmsWithEmail(false), QStringLiteral("members.qtpj"));
        const QStringList lines = extractWithEmails(t, lent, QStringLiteral("/members"));
        QCOMPARE(lines, (QStringList{QStringLiteral("Firm 1\u00A4firm1@example.org"),
                                     QStringLiteral("Firm 2\u00A4firm2@example.org")}));
        for (const char *member : {"/member/1", "/member/2"}) {
            QCOMPARE(waysAsked(member).join(u','), QStringLiteral("text"));
            const TestHttpServer::RecordedRequest asked = requestsFor(member).front();
            QVERIFY2(QString::fromStdString(asked.header("Cookie")).contains(QStringLiteral("session=s3cr3t")),
                     asked.header("Cookie").c_str());
            QCOMPARE(asked.header("User-Agent"), requestsFor("/members").front().header("User-Agent"));
            QVERIFY(asked.header("Referer").find("/members") != std::string::npos);
        }
        // The cookie reaches the browser's store a moment after the page.
        bool seenByBrowser = false;
        for (int k = 0; k < 20 && !seenByBrowser; ++k) {
            QVERIFY(open(*wb2, server.url(QStringLiteral("/members")).toString()));
            seenByBrowser = requestsFor("/members").back().header("Cookie").find("seen=") != std::string::npos;
        }
        QVERIFY(seenByBrowser);
        t->Release();
        lent->Release();
    }

    // What the maker asks on the detail page it shows, before it lets the
    // capture read such pages from their text.
    void aDetailPageTellsWhetherItsTextGivesWhatItShows_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("expected");
        QTest::newRow("a page without scripts gives the same")
            << QStringLiteral("/shop/ann") << int(DetailTextCheck::Same);
        QTest::newRow("a page whose script rewrites a column does not")
            << QStringLiteral("/shop/eve") << int(DetailTextCheck::Different);
        QTest::newRow("a page whose script writes a column lacks it in its text")
            << QStringLiteral("/shop/bob") << int(DetailTextCheck::Missing);
    }

    void aDetailPageTellsWhetherItsTextGivesWhatItShows()
    {
        QFETCH(QString, page);
        QFETCH(int, expected);
        QVERIFY(open(*wb2, server.url(page).toString()));
        HostDocument *document = new HostDocument(wb2.get());
        const DetailTextCheck check = CheckDetailText(*document, shopsWithDetails(false), PageScriptLibrary());
        document->Release();
        QCOMPARE(int(check), expected);
    }

private:
    // Detail pages in other character sets, with relative links, written by
    // their scripts.
    void ServeShops()
    {
        server.page("/shops", "<html><body><ul>"
                              "<li class='shop'><a href='/shop/ann'>Ann's</a></li>"
                              "<li class='shop'><a href='/shop/cafe'>Café</a></li>"
                              "<li class='shop'><a href='/shop/bob'>Bob's</a></li>"
                              "<li class='shop'><a href='/shop/dee'>Dee's</a></li>"
                              "<li class='shop'><a href='/shop/jose'>Señor</a></li>"
                              "<li class='shop'><a href='/shop/fay'>Fay's</a></li></ul></body></html>");
        server.page("/shop/ann", "<html><body><p class='owner'>Ann <b>Lee</b></p>"
                                 "<a class='mail' href='mailto:ann@example.org'>mail</a>"
                                 "<a class='site' href='../about/ann'>site</a></body></html>");
        server.get("/shop/cafe", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html><body><p class='owner'>Zo\xeb M\xfcller</p>"
                            "<a class='mail' href='mailto:cafe@example.org'>mail</a>"
                            "<a class='site' href='cafe/site'>site</a></body></html>",
                            "text/html; charset=ISO-8859-1");
        });
        server.page("/shop/bob", "<html><body><p class='owner'>Bob Ray</p><p id='contact'></p><script>"
                                 "document.getElementById('contact').innerHTML ="
                                 " '<a class=mail href=\"mailto:' + 'bob' + '@example.org\">mail</a>';"
                                 "</script></body></html>");
        server.page("/shop/dee", "<html><body><noscript><p class='owner'>Turn on scripts</p>"
                                 "<a class='mail' href='mailto:noscript@example.org'>mail</a></noscript>"
                                 "<p id='contact'></p><script>"
                                 "document.getElementById('contact').innerHTML ="
                                 " '<a class=mail href=\"mailto:dee@example.org\">mail</a>';"
                                 "</script></body></html>");
        server.page("/shop/eve", "<html><body><p class='owner'>Loading...</p>"
                                 "<a class='mail' href='mailto:eve@example.org'>mail</a>"
                                 "<a class='site' href='/eve'>site</a><script>"
                                 "document.querySelector('.owner').textContent = 'Eve Adams';"
                                 "</script></body></html>");
        server.get("/shop/jose", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html><head><meta charset='windows-1252'></head><body><p class='owner'>Jos\xe9 Nu\xf1" "ez</p>"
                            "<a class='mail' href='mailto:jose@example.org'>mail</a>"
                            "<a class='site' href='https://example.org/jose'>site</a></body></html>",
                            "text/html");
        });
    }

    // A list page that opens a session (a cookie scripts cannot read); its
    // detail pages give an e-mail only within it, and note the last one seen.
    void ServeMembers()
    {
        server.get("/members", [](const httplib::Request &, httplib::Response &res) {
            res.set_header("Set-Cookie", "session=s3cr3t; Path=/; HttpOnly");
            res.set_content("<html><body><table id='firms'>"
                            "<tr class='firm'><td class='n'><a href='/member/1'>Firm 1</a></td></tr>"
                            "<tr class='firm'><td class='n'><a href='/member/2'>Firm 2</a></td></tr>"
                            "</table></body></html>",
                            "text/html");
        });
        server.get(R"(/member/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
            const std::string k = req.matches[1];
            if (req.get_header_value("Cookie").find("session=s3cr3t") == std::string::npos) {
                res.set_content("<html><body>Please sign in.</body></html>", "text/html");
                return;
            }
            res.set_header("Set-Cookie", "seen=" + k + "; Path=/");
            res.set_content("<html><body><a class='mail' href='mailto:firm" + k + "@example.org'>write</a></body></html>",
                            "text/html");
        });
    }

    // A page refused to whatever does not ask as a browser navigating.
    void ServeShopForBrowsersOnly()
    {
        server.get("/shop/fay", [](const httplib::Request &req, httplib::Response &res) {
            if (req.get_header_value("Sec-Fetch-Dest") != "document") {
                res.status = 403;
                res.set_content("<html><body>Forbidden</body></html>", "text/html");
                return;
            }
            res.set_content("<html><body><p class='owner'>Fay Lin</p><a class='mail' href='mailto:fay@example.org'>mail</a>"
                            "<a class='site' href='/fay'>site</a></body></html>",
                            "text/html");
        });
    }

    static bool Wait(const std::function<bool()> &condition) { return WaitUntil(condition, QDeadlineTimer(20000)); }
};

QTEST_MAIN(DetailPagesTest)
#include "tst_detail_pages.moc"
