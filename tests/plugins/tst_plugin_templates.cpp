// The shipped templates against the demo site, served on 127.0.0.1 and shown
// in the real browser engine, called the way the host calls them: a document
// of the main browser for ExtractData and GetNextPage, a lent browser for
// the detail pages.
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "plugins/TemplateLibrary.h"
#include "MakerSiteServer.h"
#include "TestEnvironment.h"

#include <QtTest>

#include <memory>

namespace {
QString templatePath(const QString &file) { return QStringLiteral(VINTRA_BIN_DIR "/templates/") + file; }

// A browser as the host lends it: the template takes its own reference.
struct Lent {
    explicit Lent(TQuorBrowser &browser) : object(new HostBrowser(&browser)) {}
    ~Lent() { object->Release(); }
    HostBrowser *object;
};

// ExtractData of the page the browser shows, split into lines.
QStringList extract(IPlugin *t, TQuorBrowser &browser)
{
    HostDocument *document = new HostDocument(&browser);
    const QString text = QString::fromUtf16(t->ExtractData(document));
    document->Release();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// GetNextPage: whether there is one, and the address given (may be empty).
std::pair<bool, QString> nextPage(IPlugin *t, TQuorBrowser &browser)
{
    HostDocument *document = new HostDocument(&browser);
    const char16_t *address = nullptr;
    const bool more = t->GetNextPage(document, &address) != 0;
    document->Release();
    return {more, address ? QString::fromUtf16(address) : QString()};
}

QStringList field(const QStringList &lines, int k)
{
    QStringList values;
    for (const QString &line : lines)
        values << line.split(u'¤').value(k);
    return values;
}
}

class PluginTemplatesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DemoSiteServer> site;
    std::unique_ptr<TQuorBrowser> WB, wb2, WBassist;

    void show(const QString &page)
    {
        WB->Navigate(site->url(page).toString());
        QVERIFY(WaitForBrowser(*WB, READYSTATE_COMPLETE, QDeadlineTimer(15000)));
    }

private slots:
    void initTestCase()
    {
        TestEnvironment::quietEngineMessages();
        site = std::make_unique<DemoSiteServer>();
        site->start();
        WB = std::make_unique<TQuorBrowser>(QStringLiteral("WB"));
        wb2 = std::make_unique<TQuorBrowser>(QStringLiteral("wb2"));
        WBassist = std::make_unique<TQuorBrowser>(QStringLiteral("WBassist"));
        // The assistant browser runs no page scripts.
        WBassist->SetDownloadOptions({DLCTL_NO_SCRIPTS, DLCTL_NO_JAVA, DLCTL_NO_RUNACTIVEXCTLS,
                                      DLCTL_NO_DLACTIVEXCTLS, DLCTL_PRAGMA_NO_CACHE, DLCTL_SILENT});
        for (TQuorBrowser *b : {wb2.get(), WBassist.get()}) {
            b->Navigate(QStringLiteral("about:blank"));
            QVERIFY(WaitForBrowser(*b, READYSTATE_COMPLETE, QDeadlineTimer(15000)));
        }
    }

    void cleanupTestCase()
    {
        WB.reset();
        wb2.reset();
        WBassist.reset();
        site.reset();
    }

    // A whole run's pages: records, the repeated record, other scripts, the
    // next addresses and the end. Without the switch no detail page is read.
    void demoDirectoryTurnsPages()
    {
        TPlugin plugin(templatePath("DemoDirectory.qtp"));
        IPlugin *t = plugin.Instance();
        Lent lent(*wb2);
        t->SetBrowser(lent.object);
        QCOMPARE(QString::fromUtf16(t->GetStartPage()), site->base() + "index.html");

        show("results-1.html?what=all&where=Europe");
        QList<QStringList> pages;
        for (int k = 1; k <= 5; ++k) {
            pages << extract(t, *WB);
            const auto [more, address] = nextPage(t, *WB);
            if (!more) {
                QVERIFY(address.isEmpty());
                break;
            }
            QCOMPARE(address, site->base() + QStringLiteral("results-%1.html").arg(k + 1));
            show(address.mid(site->base().size()));
        }
        QCOMPARE(pages.size(), 4);
        QCOMPARE(pages[0].size(), 12);
        QCOMPARE(pages[1].size(), 12);
        QCOMPARE(pages[2].size(), 12);
        QCOMPARE(pages[3].size(), 7);
        QCOMPARE(pages[0][0], QString("Café Müller¤Zürich¤+41 44 555 01 01¤Café¤"));
        QCOMPARE(pages[0][1], QString("Ταβέρνα Ο Μάκης¤Αθήνα¤+30 21 0555 0102¤Restaurant¤"));
        QCOMPARE(pages[0][2], QString("Книжный дом «Глобус»¤Москва¤+7 495 555 01 03¤Books¤"));
        QCOMPARE(pages[0][3], QString("上海书店¤上海¤+86 21 5555 0104¤Books¤"));
        QCOMPARE(pages[0][4], QString("O'Brien & Sons Hardware¤Dublin¤+353 1 555 0105¤Hardware¤"));
        // The same line on two pages, as the host's duplicate test needs it.
        QCOMPARE(pages[1][0], pages[0][11]);
        for (const QStringList &page : pages)
            for (const QString &line : page)
                QCOMPARE(line.count(u'¤'), 4);
        QCOMPARE(site->detailPageRequests(), 0);
        QCOMPARE(wb2->LocationURL(), QString("about:blank"));
    }

    void emailsOnlyWhenWanted_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("assistant");
        QTest::addColumn<int>("emailColumn");
        QTest::newRow("Demo Directory, working browser") << "DemoDirectory.qtp" << false << 4;
        QTest::newRow("QX-ML, assistant browser without scripts") << "QX-ML.qtp" << true << 3;
    }

    void emailsOnlyWhenWanted()
    {
        QFETCH(QString, file);
        QFETCH(bool, assistant);
        QFETCH(int, emailColumn);
        TPlugin plugin(templatePath(file));
        IPlugin *t = plugin.Instance();
        QVERIFY(t->WantsBrowser());
        TQuorBrowser &browser = assistant ? *WBassist : *wb2;
        Lent lent(browser);
        if (assistant)
            t->SetAssistBrowser(lent.object);
        else
            t->SetBrowser(lent.object);
        show("results-1.html");
        const int before = site->detailPageRequests();

        t->SetWantsEmail(1);
        QStringList lines = extract(t, *WB);
        QCOMPARE(lines.size(), 12);
        const QStringList emails = field(lines, emailColumn);
        QCOMPARE(emails[0], QString("info@cafe-mueller.example"));
        QCOMPARE(emails[1], QString("makis@taverna.example"));
        // Łódź Bike Works and Ristorante Da Gino list none.
        QCOMPARE(emails[6], QString());
        QCOMPARE(emails[10], QString());
        QCOMPARE(emails[11], QString("asa@flowers.example"));
        QCOMPARE(emails.filter(QStringLiteral("@")).size(), 10);
        QCOMPARE(site->detailPageRequests() - before, 12);
        QVERIFY(browser.LocationURL().endsWith("/detail/0012.html"));

        t->SetWantsEmail(0);
        lines = extract(t, *WB);
        QCOMPARE(lines.size(), 12);
        QCOMPARE(field(lines, emailColumn).filter(QStringLiteral("@")).size(), 0);
        QCOMPARE(site->detailPageRequests() - before, 12);
    }

    // Stop ends the visits at once: before the first, or from inside the
    // wait for one. The lines still come, without the missing e-mails.
    void stopEndsDetailVisits()
    {
        TPlugin plugin(templatePath("DemoDirectory.qtp"));
        IPlugin *t = plugin.Instance();
        Lent lent(*wb2);
        t->SetBrowser(lent.object);
        t->SetWantsEmail(1);
        show("results-2.html");

        int before = site->detailPageRequests();
        t->SetStop(1);
        QStringList lines = extract(t, *WB);
        QCOMPARE(lines.size(), 12);
        QCOMPARE(field(lines, 4).filter(QStringLiteral("@")).size(), 0);
        QCOMPARE(site->detailPageRequests(), before);

        t->SetStop(0);
        before = site->detailPageRequests();
        QTimer::singleShot(0, this, [t] { t->SetStop(1); }); // arrives during the extraction's waits
        lines = extract(t, *WB);
        QCOMPARE(lines.size(), 12);
        QVERIFY(site->detailPageRequests() - before <= 1);
        QVERIFY(field(lines, 4).filter(QStringLiteral("@")).size() <= 1);
    }

    // The quick view turns its page by a click in the page; no address.
    void quickViewClicksNext()
    {
        TPlugin plugin(templatePath("DemoQuickView.qtp"));
        IPlugin *t = plugin.Instance();
        QVERIFY(!t->WantsBrowser());
        QCOMPARE(QString::fromUtf16(t->GetStartPage()), site->base() + "browse.html");
        show("browse.html");
        const QString address = WB->LocationURL();

        QStringList page1 = extract(t, *WB);
        QCOMPARE(page1.size(), 15);
        QCOMPARE(page1[0], QString("Café Müller¤Zürich¤+41 44 555 01 01¤Café"));

        auto [more, next] = nextPage(t, *WB);
        QVERIFY(more);
        QVERIFY(next.isEmpty());
        QVERIFY(WaitForBrowser(*WB, READYSTATE_COMPLETE, QDeadlineTimer(15000)));
        const QStringList page2 = extract(t, *WB);
        QCOMPARE(page2.size(), 15);
        QCOMPARE(page2[0], QString("北京茶馆¤北京¤+86 10 5555 0116¤Tea house"));
        QCOMPARE(WB->LocationURL(), address);

        std::tie(more, next) = nextPage(t, *WB);
        QVERIFY(more);
        const QStringList page3 = extract(t, *WB);
        QCOMPARE(page3.size(), 12);
        QCOMPARE(page3.last(), QString("Kaya Halı¤İstanbul¤+90 212 555 0142¤Carpets"));

        std::tie(more, next) = nextPage(t, *WB);
        QVERIFY(!more);
        QCOMPARE(extract(t, *WB), page3);
    }

    // The archive's page 2 repeats page 1: the same text twice, which is how
    // the host sees that a turn reached nothing new.
    void repeatedPageGivesTheSameText()
    {
        TPlugin plugin(templatePath("DemoDirectory.qtp"));
        IPlugin *t = plugin.Instance();
        show("archive-1.html");
        const QStringList first = extract(t, *WB);
        QCOMPARE(first.size(), 10);
        const auto [more, address] = nextPage(t, *WB);
        QVERIFY(more);
        QCOMPARE(address, site->base() + "archive-2.html");
        show("archive-2.html");
        QCOMPARE(extract(t, *WB), first);
    }
};

QTEST_MAIN(PluginTemplatesTest)
#include "tst_plugin_templates.moc"
