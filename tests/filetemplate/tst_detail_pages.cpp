// Detail pages read several at once: a template file's detail columns in the
// real engine, with the browser the host lends and those its pool lends
// beside it, against a server that holds each detail page for a while and
// counts how many it holds at the same time.
#include "TemplateRunner.h"

#include "browser/BrowserPool.h"
#include "browser/EventWait.h"
#include "filetemplate/FileTemplate.h"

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

TemplateSettings firmsWithEmail()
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

    // The lines ExtractData gives for the list page, with e-mails wanted.
    QStringList extractWithEmails(FileTemplate *t, HostBrowser *lent)
    {
        t->SetBrowser(lent);
        t->SetWantsEmail(1);
        if (!open(*wb2, server.url(QStringLiteral("/list")).toString()))
            return {};
        return extract(t, *wb2);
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
        server.start();
        host = std::make_unique<QWidget>();
        host->setAttribute(Qt::WA_DontShowOnScreen);
        wb2 = std::make_unique<TQuorBrowser>(QStringLiteral("wb2"), host.get());
        host->show();
        pool = std::make_unique<BrowserPool>([this] { return limits; });
    }

    void cleanupTestCase()
    {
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
        QTest::addColumn<int>("atOnce");
        QTest::addColumn<int>("perSite");
        QTest::addColumn<int>("expectedAtOnce");
        QTest::newRow("by default at most two pages of one site load at once") << 4 << 2 << 2;
        QTest::newRow("four at once when one site may have four") << 4 << 4 << 4;
        QTest::newRow("never more in all than the user allows") << 3 << 8 << 3;
        QTest::newRow("one at a time when the user allows one") << 1 << 1 << 1;
    }

    void detailPagesLoadSeveralAtOnceInOrder()
    {
        QFETCH(int, atOnce);
        QFETCH(int, perSite);
        QFETCH(int, expectedAtOnce);
        limits = {atOnce, perSite};
        auto *lent = new HostBrowser(wb2.get(), pool.get());
        auto *t = new FileTemplate(firmsWithEmail(), QStringLiteral("firms.qtpj"));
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

    void aStopEndsEveryDetailPageAtOnce()
    {
        limits = {4, 4};
        counter->holdMs = 5000;
        auto *lent = new HostBrowser(wb2.get(), pool.get());
        auto *t = new FileTemplate(firmsWithEmail(), QStringLiteral("firms.qtpj"));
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

private:
    static bool Wait(const std::function<bool()> &condition) { return WaitUntil(condition, QDeadlineTimer(20000)); }
};

QTEST_MAIN(DetailPagesTest)
#include "tst_detail_pages.moc"
