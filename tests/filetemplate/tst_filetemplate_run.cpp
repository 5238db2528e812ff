// Template files run by the built-in template in the real engine: detail
// pages on request, problems told with nothing captured, the demo site's
// template files against its template libraries, the kit's text helper and
// the host's waits.
#include "TemplateRunner.h"

#include "filetemplate/FileTemplate.h"
#include "plugins/TemplateLibrary.h"

#include "MakerSiteServer.h"
#include "TestEnvironment.h"

#include "PluginKit.h"

#include <QtTest>

#include <memory>

using namespace filetemplate;
using namespace templaterunner;

namespace {
// The demo site's files, served by a local server in these tests.
const QString SiteFolder = QStringLiteral(VINTRA_SOURCE_DIR "/tests/filetemplate/site");
// Template files and libraries are looked up in the build's templates folder.
QString templatePath(const QString &file) { return QStringLiteral(VINTRA_BIN_DIR "/templates/") + file; }

// The firms table with its e-mail read on each firm's detail page.
TemplateSettings firmsWithEmail()
{
    TemplateSettings settings;
    settings.name = QStringLiteral("Firms");
    settings.records = QStringLiteral("#firms > tbody > tr");
    // Builds a column that has only a caption and a selector; the other settings keep their
    // defaults.
    auto column = [](const char *caption, const char *selector) {
        ColumnSettings c;
        c.caption = QString::fromUtf8(caption);
        c.selector = QString::fromUtf8(selector);
        return c;
    };
    settings.columns = {column("Firm", ":scope > td:nth-of-type(1)"), column("Address", ":scope > td:nth-of-type(2)"),
                    column("E-mail", "a.mail")};
    // The reference is taken after the vector is assigned and nothing is added afterwards, so it
    // stays valid.
    ColumnSettings &email = settings.columns.back();
    email.key = true;
    email.attribute = QStringLiteral("href");
    email.regex = QStringLiteral("^mailto:([^?]+)");
    email.detail = true;
    // The first link in each record is the one followed to its detail page.
    settings.detail.link = QStringLiteral("a");
    settings.next.kind = NextKind::Link;
    // ~= matches rel when "next" is one of its space-separated tokens.
    settings.next.selector = QStringLiteral("a[rel~=next]");
    return settings;
}
}

class FileTemplateRunTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DemoSiteServer> site;
    // WB shows the list pages. wb2 and WBassist are only lent to templates; WBassist gets the
    // download options below.
    std::unique_ptr<TQuorBrowser> WB, wb2, WBassist;

private slots:
    void initTestCase()
    {
        TestEnvironment::quietEngineMessages();
        site = std::make_unique<DemoSiteServer>(SiteFolder);
        site->start();
        WB = std::make_unique<TQuorBrowser>(QStringLiteral("WB"));
        wb2 = std::make_unique<TQuorBrowser>(QStringLiteral("wb2"));
        WBassist = std::make_unique<TQuorBrowser>(QStringLiteral("WBassist"));
        // Turns off scripts, Java and ActiveX, skips the cache and suppresses dialogs, so the
        // assistant row runs without page scripts.
        WBassist->SetDownloadOptions({DLCTL_NO_SCRIPTS, DLCTL_NO_JAVA, DLCTL_NO_RUNACTIVEXCTLS,
                                      DLCTL_NO_DLACTIVEXCTLS, DLCTL_PRAGMA_NO_CACHE, DLCTL_SILENT});
        // Both lendable browsers hold a loaded blank page before any test lends them.
        for (TQuorBrowser *b : {wb2.get(), WBassist.get()})
            QVERIFY(open(*b, QStringLiteral("about:blank")));
    }

    void cleanupTestCase()
    {
        // The browsers are released before the server that served their pages.
        WB.reset();
        wb2.reset();
        WBassist.reset();
        site.reset();
    }

    // The detail columns are read only with the switch on, in the lent
    // browser, one detail page per record; lines broken by <br> stay apart.
    void detailColumnsOnlyWhenWanted()
    {
        // The template is created with new and ended with Release below. It gets the lent wb2 for
        // detail pages while WB keeps the list.
        auto *t = new FileTemplate(firmsWithEmail(), QStringLiteral("firms.qtpj"));
        Lent lent(*wb2);
        t->SetBrowser(lent.object);
        QVERIFY(open(*WB, site->base() + "table.html"));
        int before = site->detailPageRequests();
        // Fields are joined by ¤. With e-mails off the last field stays empty and the server sees
        // no detail requests.
        QStringList lines = extract(t, *WB);
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines[0], QStringLiteral("Boulangerie Dubois¤133 Rue Dubois Αθήνα¤"));
        QCOMPARE(site->detailPageRequests(), before);

        t->SetWantsEmail(1);
        lines = extract(t, *WB);
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines[0], QStringLiteral("Boulangerie Dubois¤133 Rue Dubois Αθήνα¤shop01@example.test"));
        QCOMPARE(lines[9], QStringLiteral("Smith Plumbing¤5 Briggate Leeds¤shop10@example.test"));
        QCOMPARE(site->detailPageRequests() - before, 10);

        // A stop from inside the visits ends them; the lines still come.
        before = site->detailPageRequests();
        // The zero-delay timer fires once extract's event loop runs, so the stop lands while the
        // visits are under way; at most one detail page is fetched.
        QTimer::singleShot(0, this, [t] { t->SetStop(1); });
        lines = extract(t, *WB);
        QCOMPARE(lines.size(), 10);
        QVERIFY(site->detailPageRequests() - before <= 1);
        QVERIFY(lines.filter(QStringLiteral("@example.test")).size() <= 1);
        // A stop is not reported as a problem.
        QVERIFY(t->problems().isEmpty());
        t->Release();
    }

    void problemsAreToldAndNothingIsLost_data()
    {
        // Each row replaces the records selector and the first column's selector, and gives the
        // expected line count, the single message and whether a next page is still found.
        QTest::addColumn<QString>("records");
        QTest::addColumn<QString>("firmSelector");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("nextPage");
        QTest::newRow("a records selector that matches nothing captures nothing and ends the run")
            << "#firms > tbody > tr.none" << ":scope > td" << 0
            << "firms.qtpj: the records selector \"#firms > tbody > tr.none\" matches nothing on " + site->base()
                   + "table.html. Nothing was captured from that page."
            << false;
        QTest::newRow("a records selector that is not CSS is named")
            << "#firms >> tr" << ":scope > td" << 0
            << "firms.qtpj: records: #firms >> tr is not a valid CSS selector. Nothing was captured." << false;
        QTest::newRow("a column selector that is not CSS is named with its column")
            << "#firms > tbody > tr" << "td[" << 0
            << "firms.qtpj: columns[0].selector: td[ is not a valid CSS selector. Nothing was captured." << false;
        QTest::newRow("a column found in no record is told, the records still come")
            << "#firms > tbody > tr" << ":scope > td.gone" << 10
            << "firms.qtpj: the column \"Firm\" (selector \":scope > td.gone\") is found in none of the records on "
                   + site->base() + "table.html; it stays empty there."
            << true;
    }

    void problemsAreToldAndNothingIsLost()
    {
        QFETCH(QString, records);
        QFETCH(QString, firmSelector);
        QFETCH(int, lines);
        QFETCH(QString, problem);
        QFETCH(bool, nextPage);
        TemplateSettings settings = firmsWithEmail();
        settings.records = records;
        settings.columns[0].selector = firmSelector;
        // Bounds the wait for records that never appear to 1.5 s.
        settings.wait.timeoutMs = 1500;
        auto *t = new FileTemplate(settings, QStringLiteral("firms.qtpj"));
        QStringList told;
        t->setProblemHandler([&told](const QString &text) { told << text; });
        QVERIFY(open(*WB, site->base() + "table.html"));
        QCOMPARE(extract(t, *WB).size(), lines);
        QCOMPARE(told, QStringList{problem});
        // A bad selector ends the run, so no next page is offered; a missing column keeps paging.
        QCOMPARE(templaterunner::nextPage(t, *WB).first, nextPage);
        // Told once, not on every page.
        extract(t, *WB);
        QCOMPARE(told.size(), 1);
        t->Release();
    }

    // The demo site's templates written as files give the lines their
    // libraries give, page after page, e-mails from detail pages included.
    void demoFilesMatchTheLibraries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("assistant");
        QTest::newRow("Demo Directory, with e-mails") << "DemoDirectory" << "results-1.html" << false;
        QTest::newRow("QX-ML, e-mails read in the assistant browser without page scripts")
            << "QX-ML" << "results-3.html" << true;
        QTest::newRow("Demo Quick View, turned by its button") << "DemoQuickView" << "browse.html" << false;
    }

    void demoFilesMatchTheLibraries()
    {
        QFETCH(QString, name);
        QFETCH(QString, page);
        QFETCH(bool, assistant);
        // A separate server per row. The texts must contain its base, which shows that the start
        // page is built from the server's address.
        DemoSiteServer demo;
        demo.start();
        QList<QList<QStringList>> runs;
        QStringList texts;
        // The same template is loaded once as a library and once as a file; the two must agree on
        // every text and every captured line.
        for (const QString &file : {name + ".qtp", name + ".qtpj"}) {
            TPlugin plugin(templatePath(file));
            IPlugin *t = plugin.Instance();
            TQuorBrowser &browser = assistant ? *WBassist : *wb2;
            Lent lent(browser);
            // A browser is lent only to a template that asks for one, as the assistant or as the
            // main browser according to the row.
            if (t->WantsBrowser())
                assistant ? t->SetAssistBrowser(lent.object) : t->SetBrowser(lent.object);
            t->SetWantsEmail(1);
            texts << QString::fromUtf16(t->GetTemplateName()) + '/' + QString::fromUtf16(t->GetStartPage()) + '/'
                         + QString::fromUtf16(t->GetColumnHeaders()) + '/' + QString::fromUtf16(t->GetColumnWidths())
                         + '/' + QString::fromUtf16(t->GetDupeColumns()) + '/' + QString::number(t->WantsBrowser())
                         + QString::number(t->IsSlowProcess());
            QVERIFY(open(*WB, demo.base() + page));
            // capture returns one list of lines per page, so at least two entries mean paging
            // worked.
            runs << capture(t, *WB);
        }
        QCOMPARE(texts[1], texts[0]);
        QVERIFY(texts[0].contains(demo.base()));
        QVERIFY(runs[0].size() >= 2);
        QCOMPARE(runs[1], runs[0]);
        // Quick View reads no e-mails; the other two need at least five lines holding "@".
        if (name != QLatin1String("DemoQuickView"))
            QVERIFY(joined(runs[0]).filter(QStringLiteral("@")).size() >= 5);
    }

    // The kit's text helper: lines apart, blanks collapsed, no separator.
    void textHelperKeepsLinesApart_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("a line break between two lines") << "br" << "133 Rue Dubois Αθήνα";
        QTest::newRow("blocks inside a cell") << "blocks" << "Name Street 1 City";
        QTest::newRow("a hidden element keeps its lines apart too") << "hidden" << "first second";
        QTest::newRow("tabs, line breaks and the field separator become single spaces") << "blanks" << "a b c d";
        QTest::newRow("a table row gives its cells apart") << "row" << "one two";
    }

    void textHelperKeepsLinesApart()
    {
        QFETCH(QString, id);
        QFETCH(QString, text);
        // The blanks paragraph holds the field separator ¤ (U+00A4), which must become a space so
        // it cannot split a line into extra fields.
        static const char *const Page =
            "<p id=br>133 Rue Dubois<br>Αθήνα</p>"
            "<div id=blocks><div>Name</div><p>Street 1</p><span>City</span></div>"
            "<div id=hidden style='display:none'>first<br>second</div>"
            "<p id=blanks>a\tb\n\n c \u00A4 d</p>"
            "<table><tr id=row><td>one</td><td>two</td></tr></table>";
        WB->LoadHtml(QString::fromUtf8(Page), QUrl(site->base()));
        QVERIFY(WaitForBrowser(*WB, READYSTATE_COMPLETE, QDeadlineTimer(15000)));
        // TextScript defines vintraText; the appended call runs it on the chosen element in the
        // same evaluation.
        const QString script = QString::fromUtf8(vintra::kit::TextScript.data(), vintra::kit::TextScript.size())
                               + QStringLiteral("vintraText(document.getElementById('%1'))").arg(id);
        QCOMPARE(EvaluateToText(*WB, script), text);
    }

    // The host's waits and the length of a text holding U+0000.
    void hostWaitsForScripts()
    {
        // The class appears only after 300 ms, so the wait has to poll rather than check once.
        WB->LoadHtml(QStringLiteral("<p id=later></p><script>setTimeout(function () {"
                                    " document.getElementById('later').className = 'ready'; }, 300);</script>"),
                     QUrl(site->base()));
        QVERIFY(WaitForBrowser(*WB, READYSTATE_COMPLETE, QDeadlineTimer(15000)));
        HostDocument *document = new HostDocument(WB.get());
        QVERIFY(vintra::kit::waitForSelector(*document, "#later.ready", 15000));
        QVERIFY(!vintra::kit::waitForSelector(*document, "#never", 300));
        // A script that throws counts as a condition not met.
        QVERIFY(!vintra::kit::waitForScript(*document, "undefinedName.property", 300));
        // The condition is already true, so the wait succeeds whatever the timeout value.
        QVERIFY(vintra::kit::waitForScript(*document, "1 + 1 === 2", -1));

        PluginBool ok = 0;
        // The result holds U+0000, so its length comes from LastTextLength (3) rather than from
        // scanning for a terminator.
        const char16_t *text = document->EvalScript(u"'a' + String.fromCharCode(0) + 'b'", &ok);
        QVERIFY(ok);
        QCOMPARE(document->LastTextLength(), 3);
        QCOMPARE(QString::fromUtf16(text, document->LastTextLength()), QString::fromUtf16(u"a\u0000b", 3));
        document->Release();
    }

    // The kit reads a page's texts whole, U+0000 and what follows included:
    // script results, the body's text and the markup.
    void kitReadsTextsHoldingNulWhole()
    {
        WB->LoadHtml(QStringLiteral("<p id=cell></p><p>after</p><script>document.getElementById('cell')"
                                    ".textContent = 'a' + String.fromCharCode(0) + 'b\u0001c_x0041_';</script>"),
                     QUrl(site->base()));
        QVERIFY(WaitForBrowser(*WB, READYSTATE_COMPLETE, QDeadlineTimer(15000)));
        HostDocument *document = new HostDocument(WB.get());
        // The explicit length 12 keeps the bytes after the NUL; "\x01" and "c" are separate
        // literals so the c is not read as part of the hex escape.
        const std::string cell("a\0b\x01" "c_x0041_", 12);
        bool ok = false;
        QCOMPARE(vintra::kit::evalScript(*document, "document.getElementById('cell').textContent", &ok), cell);
        QVERIFY(ok);
        const std::string scripted = vintra::kit::evalScript(
            *document, std::string(vintra::kit::TextScript) + "vintraText(document.getElementById('cell'))");
        QCOMPARE(scripted, cell);
        const std::string body = vintra::kit::bodyText(*document);
        // "after" must also be present, which shows the body text is not cut at the NUL.
        QVERIFY2(body.find(cell) != std::string::npos && body.find("after") != std::string::npos, body.c_str());
        const std::string markup = vintra::kit::pageMarkup(*document);
        QVERIFY(markup.find(cell) != std::string::npos);
        // The closing tag shows the markup is returned to its end.
        QVERIFY(markup.find("</html>") != std::string::npos);
        document->Release();
    }
};

QTEST_MAIN(FileTemplateRunTest)
#include "tst_filetemplate_run.moc"
