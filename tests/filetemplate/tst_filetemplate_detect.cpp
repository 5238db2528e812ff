// Detection on the pages of the test site, unaided: the records, their
// columns and the next page found on the first page, then a whole capture
// with what was found. Served on 127.0.0.1, shown in the real engine.
#include "TemplateRunner.h"

#include "filetemplate/Detection.h"
#include "filetemplate/FileTemplate.h"

#include "MakerSiteServer.h"
#include "TestEnvironment.h"

#include <QtTest>

#include <memory>

using namespace filetemplate;
using namespace templaterunner;

namespace {
const QString SiteFolder = QStringLiteral(VINTRA_SOURCE_DIR "/tests/filetemplate/site");

// The value of the column captioned caption in a sample row.
QString valueOf(const Detection &d, int row, const QString &caption)
{
    for (std::size_t k = 0; k < d.settings.columns.size(); ++k)
        if (d.settings.columns[k].caption == caption)
            return d.sample.at(std::size_t(row)).value(qsizetype(k));
    return QStringLiteral("<no column %1>").arg(caption);
}
}

class FileTemplateDetectTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DemoSiteServer> site;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TQuorBrowser> WB;

    // The pages' load itself can take long for a huge page: loadMs.
    Detection detect(const QString &page, int loadMs = 20000)
    {
        WB->Navigate(site->base() + page);
        if (!WaitForBrowser(*WB, READYSTATE_COMPLETE, QDeadlineTimer(loadMs))) {
            Detection failed;
            failed.reason = QStringLiteral("the page did not load");
            return failed;
        }
        HostDocument *document = new HostDocument(WB.get());
        Detection d = DetectTemplate(*document);
        document->Release();
        return d;
    }

private slots:
    void initTestCase()
    {
        TestEnvironment::quietEngineMessages();
        site = std::make_unique<DemoSiteServer>(SiteFolder);
        site->start();
        // Shown (offscreen) and of a window's size: detection weighs what is laid out.
        host = std::make_unique<QWidget>();
        host->setAttribute(Qt::WA_DontShowOnScreen);
        host->resize(1280, 900);
        WB = std::make_unique<TQuorBrowser>(QStringLiteral("WB"), host.get());
        WB->view()->resize(1280, 900);
        host->show();
    }

    void cleanupTestCase()
    {
        WB.reset();
        host.reset();
        site.reset();
    }

    void findsRecordsAndNextPage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("firstRow"); // caption=value pairs of the first record
        QTest::addColumn<int>("nextKind");
        QTest::addColumn<int>("captured");         // records of a whole capture with what was found
        QTest::addColumn<QString>("lastName");     // first field of the last record captured
        QTest::newRow("a table with header cells and a rel=next link")
            << "table.html" << 10
            << QStringList{"Firm=Boulangerie Dubois", "Address=133 Rue Dubois Αθήνα", "Phone=+30 21 0555 0101",
                           "Trade=bread", "Firm link=" + site->base() + "detail/01.html"}
            << int(NextKind::Link) << 16 << "北京茶馆";
        QTest::newRow("a card grid with a \"Suivant ›\" link")
            << "cards.html" << 9
            << QStringList{"Addr=133 Rue Dubois Αθήνα", "Phone=+30 21 0555 0101", "Trade=bread"}
            << int(NextKind::Link) << 14 << "Αρμονία";
        QTest::newRow("a list turned by page numbers")
            << "list.html" << 6 << QStringList{"Title=Boulangerie Dubois", "Text=Αθήνα", "Tel=+30 21 0555 0101"}
            << int(NextKind::Link) << 16 << "北京茶馆";
        QTest::newRow("records a script draws after the page, in two steps")
            << "scripted.html" << 12 << QStringList{"Title=Boulangerie Dubois", "Where=133 Rue Dubois Αθήνα"}
            << int(NextKind::None) << 12 << "Åsa's Flowers";
        QTest::newRow("a next button that redraws the records in place")
            << "inplace.html" << 8 << QStringList{"Title=Boulangerie Dubois", "Phone=+30 21 0555 0101"}
            << int(NextKind::Button) << 20 << "Patel Pharmacy";
        QTest::newRow("an endless list") << "endless.html" << 10 << QStringList{"Title=Boulangerie Dubois"}
                                         << int(NextKind::Scroll) << 35 << "Nguyễn Phở";
        QTest::newRow("a load-more button") << "loadmore.html" << 10 << QStringList{"Title=Boulangerie Dubois"}
                                            << int(NextKind::LoadMore) << 28 << "Van der Berg";
    }

    void findsRecordsAndNextPage()
    {
        QFETCH(QString, page);
        QFETCH(int, records);
        QFETCH(QStringList, firstRow);
        QFETCH(int, nextKind);
        QFETCH(int, captured);
        QFETCH(QString, lastName);

        const Detection d = detect(page);
        QVERIFY2(d.found, qPrintable(d.reason));
        QCOMPARE(d.recordCount, records);
        QVERIFY(!d.sample.empty());
        for (const QString &pair : firstRow)
            QCOMPARE(pair.section('=', 0, 0) + '=' + valueOf(d, 0, pair.section('=', 0, 0)), pair);
        QCOMPARE(int(d.settings.next.kind), nextKind);
        QVERIFY(!DescribeDetection(d).isEmpty());

        // What was found, as a template file would hold it, runs a capture.
        const TemplateSettings settings = ParseTemplateText(TemplateFileText(d.settings), QStringLiteral("found.qtpj"));
        auto *t = new FileTemplate(settings, QStringLiteral("found.qtpj"));
        QVERIFY(open(*WB, site->base() + page));
        const QStringList lines = joined(capture(t, *WB));
        QCOMPARE(lines.size(), captured);
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), captured); // each record once
        QCOMPARE(fields(lines.last()).first(), lastName);
        for (const QString &line : lines) {
            QCOMPARE(fields(line).size(), int(settings.columns.size()));
            QVERIFY2(!fields(line).first().isEmpty(), qPrintable(line));
        }
        QVERIFY2(t->problems().isEmpty(), qPrintable(t->problems().join('\n')));
        t->Release();
    }

    void pageWithoutRecordsSaysSo()
    {
        const Detection d = detect(QStringLiteral("plain.html"));
        QVERIFY(!d.found);
        QCOMPARE(d.reason, QStringLiteral("no repeated records with text were found on this page"));
        QVERIFY(DescribeDetection(d).startsWith(QStringLiteral("No records found: no repeated records")));
    }

    // A list of 50,000 items: the search looks at a part and says so, and
    // a capture reads a capped number of them and says so. (How long this
    // takes is for a benchmark, not for this test.)
    void hugeListIsJudgedOnAPart()
    {
        const Detection d = detect(QStringLiteral("huge.html?n=50000"), 150000);
        QVERIFY2(d.found, qPrintable(d.reason));
        QVERIFY(d.capped);
        QCOMPARE(d.recordCount, 50000);
        QCOMPARE(d.sample.front().front(), QStringLiteral("item 0"));

        auto *t = new FileTemplate(d.settings, QStringLiteral("huge.qtpj"));
        // Capped by count or, on a busy machine, by time first.
        const QStringList lines = extract(t, *WB);
        QVERIFY(lines.size() > 0 && lines.size() <= MaxRecordsPerRead);
        QCOMPARE(lines.first(), QStringLiteral("item 0"));
        QCOMPARE(t->problems(), QStringList{QStringLiteral("huge.qtpj: 50000 records match on %1; only the first %2 were read.")
                                                .arg(site->base() + "huge.html?n=50000")
                                                .arg(lines.size())});
        t->Release();
    }
};

QTEST_MAIN(FileTemplateDetectTest)
#include "tst_filetemplate_detect.moc"
