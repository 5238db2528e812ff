// Every headless run ends by itself and says how it ended: sites that stall,
// go round in loops or lead to local files, pages whose script never lets
// them be read, and templates that would reach beyond what the user gave.
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <httplib.h>

#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <csignal>

namespace {
// Path of the program under test, fixed at build time from the VINTRA_BIN_DIR definition; the
// tests start it as a child process and judge it only by its exit code, its printed text and the
// files it leaves.
const QString Vintra = QStringLiteral(VINTRA_BIN_DIR "/vintra");

// Three records a page, "Item P-1" to "Item P-3", and a next link from a
// function of the page number (none when it gives an empty address).
std::string listPage(const std::string &title, int page, const std::string &next, const std::string &extra = {})
{
    // Record k on page p links to /detail/(p*10+k), so page 2's third record leads to /detail/23,
    // and the detail route below turns that number into the record's mail link. Any extra markup
    // goes after the list, just before the body closes.
    std::string html = "<!DOCTYPE html><html><head><meta charset=utf-8><title>" + title + "</title></head><body><ul id=items>";
    for (int k = 1; k <= 3; ++k)
        html += "<li class=item><span class=name>Item " + std::to_string(page) + "-" + std::to_string(k)
                + "</span> <a class=more href=\"/detail/" + std::to_string(page * 10 + k) + "\">more</a></li>";
    html += "</ul>";
    // With no next address the page has no #next element, so a template whose next step is a link
    // finds nothing to follow there.
    if (!next.empty())
        html += "<p><a id=next href=\"" + next + "\">Next</a></p>";
    return html + extra + "</body></html>";
}

int pageOf(const httplib::Request &req)
{
    // A request without a page parameter counts as page 1, so a link to the bare path is a link
    // back to the first page.
    return req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
}

QByteArray templateText(const QString &start, const QString &nextKind = QStringLiteral("link"),
                        const QString &extraColumns = QString())
{
    // The three arguments fill %1, %2 and %3 in one pass, so a percent sign inside a start address
    // is not taken for a placeholder. The extra columns are spliced straight after the Name column
    // and must begin with a comma; Name is the key column, and each record's detail page is
    // reached through its a.more link.
    return QStringLiteral(R"({"format": 1, "name": "Items", "author": "Tests", "start": "%1",
 "records": "#items > li.item",
 "columns": [{"caption": "Name", "key": true, "selector": ".name"}%3],
 "detail": {"link": "a.more", "timeoutMs": 4000},
 "next": {"kind": "%2", "selector": "#next"}})")
        .arg(start, nextKind, extraColumns)
        .toUtf8();
}
}

// The slots run in order under QtTest against one local HTTP server and one scratch folder, both
// prepared in initTestCase; several tests write the same template name, list.qtpj, each time with
// the same text.
class RunEndingsTest : public QObject {
    Q_OBJECT
    TestHttpServer site_;
    // Holds the templates, CSV files and journals the tests write; its path also appears inside
    // expected messages.
    QString folder_;
    // A file on disk reachable only by a file URL; its one record, "Local secret", shows up in an
    // output only if the program read the file.
    QString localPage_;

    using Outcome = TestEnvironment::ProgramRun;
    // Runs the program to its end and gathers its exit code, standard output and standard error;
    // without an explicit environment the child inherits the test's own.
    Outcome run(const QStringList &arguments, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        return TestEnvironment::runProgram(Vintra, arguments, env);
    }
    // The same gathering for a process the test started itself, so that the test can signal or
    // kill it first.
    static Outcome finish(QProcess &vintra) { return TestEnvironment::finishProgram(vintra); }
    // On a failed write the returned path is empty, and the test then hands an empty template path
    // to the program.
    QString writeTemplate(const QString &name, const QByteArray &text)
    {
        const QString path = folder_ + '/' + name;
        if (!TestEnvironment::writeFile(path, text))
            return QString();
        return path;
    }
    // Absolute address on the test server, as text; the same string goes into templates and into
    // the messages the program is expected to print, so the two agree exactly.
    QString url(const QString &path) const { return site_.url(path).toString(); }

private slots:
    // Runs once before the first test. The local page is written first because two routes embed
    // its file URL, and every route is registered before the server starts.
    void initTestCase()
    {
        TestEnvironment::quietEngineMessages();
        folder_ = TestEnvironment::freshFolder(QStringLiteral("run-endings"));
        localPage_ = folder_ + QStringLiteral("/local.html");
        // Besides the record, the page holds a mail link, so reading it with an E-mail column
        // would also bring a value from disk into the output.
        QVERIFY(TestEnvironment::writeFile(
            localPage_, "<html><body><ul id=items><li class=item><span class=name>Local secret</span>"
                        "<a class=more href=\"#\">more</a></li></ul>"
                        "<p><a href=\"mailto:secret@local.test\">secret@local.test</a></p></body></html>"));
        // The file URL in the form the web pages below link to it.
        const std::string local = QUrl::fromLocalFile(localPage_).toString().toStdString();

        // Three pages, then none.
        site_.get("/list", [](const httplib::Request &req, httplib::Response &res) {
            const int p = pageOf(req);
            // Pages 1 and 2 link on and page 3 has none, so a full run yields nine records; that
            // is why several tests expect a header plus nine lines.
            res.set_content(listPage("List", p, p < 3 ? "/list?page=" + std::to_string(p + 1) : ""), "text/html");
        });
        // 1, 2, 1, 2, ... by its links.
        site_.get("/loop", [](const httplib::Request &req, httplib::Response &res) {
            const int p = pageOf(req);
            // Page 1 links to ?page=2 and page 2 links to the bare path, which pageOf reads as
            // page 1; the third page fetched is thus the first one again under its plain address.
            res.set_content(listPage("Loop", p, p == 1 ? "/loop?page=2" : "/loop"), "text/html");
        });
        // Page 3 sends the browser back to page 1.
        site_.get("/hop", [](const httplib::Request &req, httplib::Response &res) {
            const int p = pageOf(req);
            // The request for ?page=3 is answered with a redirect to the bare path, so the browser
            // ends up on page 1 under the address url("/hop").
            if (p == 3)
                res.set_redirect("/hop");
            else
                res.set_content(listPage("Hop", p, "/hop?page=" + std::to_string(p + 1)), "text/html");
        });
        // A next button that shows the two halves of a list in turn, in place.
        site_.page("/inplace",
                   "<html><body><ul id=items></ul><button id=next>Next</button><script>"
                   "let half = 0;"
                   "function draw() { const box = document.getElementById('items'); box.textContent = '';"
                   "  for (let k = 1; k <= 3; ++k) { const li = document.createElement('li'); li.className = 'item';"
                   "    li.innerHTML = '<span class=name>Half ' + half + '-' + k + '</span>'; box.appendChild(li); } }"
                   "document.getElementById('next').onclick = () => { half = 1 - half; draw(); };"
                   "draw();</script></body></html>");
        // Pages without end, showing the same two sets of records in turn.
        site_.get("/same", [](const httplib::Request &req, httplib::Response &res) {
            const int p = pageOf(req);
            // The set shown is 1 + p % 2: requests 1, 2, 3, 4 show sets 2, 1, 2, 1, while every
            // address differs and every page has a next link, so the run has to end through its
            // count of pages without new rows.
            res.set_content(listPage("Same", 1 + p % 2, "/same?page=" + std::to_string(p + 1)), "text/html");
        });
        // Page 2's own script holds it once it has loaded.
        site_.get("/busy", [](const httplib::Request &req, httplib::Response &res) {
            const int p = pageOf(req);
            const std::string hold =
                p == 2 ? "<script>addEventListener('load', () => setTimeout(() => { for (;;) {} }, 0));</script>" : "";
            res.set_content(listPage("Busy", p, p < 3 ? "/busy?page=" + std::to_string(p + 1) : "", hold),
                            "text/html");
        });
        // A web page whose next link, or one record's detail link, is a local file.
        site_.page("/to-local", listPage("Remote", 1, local));
        // Two records: the first has a detail link on the server, the second points its detail
        // link at the local file.
        site_.page("/local-detail",
                   "<html><body><ul id=items>"
                   "<li class=item><span class=name>Web record</span> <a class=more href=\"/detail/1\">more</a></li>"
                   "<li class=item><span class=name>Record with a local page</span> <a class=more href=\""
                       + local + "\">more</a></li></ul></body></html>");
        site_.get(R"(/detail/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
            // The captured digits follow "item" in the mail link's local part, so /detail/23
            // answers with item23 at the example.test domain.
            res.set_content("<html><body><p><a href=\"mailto:item" + req.matches[1].str()
                                + "@example.test\">mail</a></p></body></html>",
                            "text/html");
        });
        // One page with no next link; the template-variables test reads the query string this page
        // was asked for with.
        site_.page("/echo", listPage("Echo", 1, ""));
        site_.start();
    }

    void aStartPageThatNeverAnswersEndsAfterItsDeadline()
    {
        QTcpServer silent; // connections are taken by the system and never answered
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString start = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort());
        const QString t = writeTemplate(QStringLiteral("stall.qtpj"), templateText(start));
        // With --page-timeout 3 the program must give up on its own; the expected message quotes
        // the start address exactly as the template has it. Here and in the interrupt test, exit
        // code 3 goes with a run that ended before its first page.
        const Outcome o = run({"--capture", t, "--no-journal", "--page-timeout", "3", "--out", folder_ + "/stall.csv"});
        QVERIFY2(o.code == 3, qPrintable(o.all()));
        QVERIFY2(o.err.contains(QStringLiteral("Cannot reach the start page %1: it did not finish loading within 3 s")
                                    .arg(start)),
                 qPrintable(o.err));
        // No CSV is created when not even the start page was read.
        QVERIFY(!QFile::exists(folder_ + "/stall.csv"));
    }

    // A page timeout of 600 s keeps the deadline from ending the run before the interrupt does;
    // SIGINT is sent with the POSIX kill call, so this test needs a POSIX system.
    void anInterruptWhileTheStartPageLoadsEndsTheProgram()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString t = writeTemplate(QStringLiteral("stall2.qtpj"),
                                        templateText(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())));
        QProcess vintra;
        vintra.start(Vintra, {"--capture", t, "--no-journal", "--page-timeout", "600"});
        QString printed;
        // The start page is asked for once the template is named.
        while (!printed.contains(QStringLiteral("Template:")) && vintra.waitForReadyRead(60000))
            printed += QString::fromUtf8(vintra.readAllStandardOutput());
        // The read loop ends either when "Template:" has been printed or when no output arrives
        // within 60 s; this check tells the two apart before the signal is sent.
        QVERIFY2(printed.contains(QStringLiteral("Template:")), qPrintable(printed));
        ::kill(pid_t(vintra.processId()), SIGINT);
        const Outcome o = finish(vintra);
        // An interrupt during the start page ends with the same code 3 as the stalled start, but
        // with its own message.
        QVERIFY2(o.code == 3, qPrintable(o.all()));
        QVERIFY2(o.err.contains(QStringLiteral("Stopped before the first page")), qPrintable(o.err));
    }

    // Each row makes the third page the first one again by a different route: a link, a redirect,
    // or a button that redraws the list in place. Pages 1 and 2 give six records, and the run
    // stops when page 3 turns out to repeat page 1; for /hop the message names the address after
    // the redirect, not the ?page=3 one that was asked for.
    void pagesThatComeBackEndTheRun_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("nextKind");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("said");
        QTest::newRow("a next link back to the first page ends after two pages")
            << "/loop" << "link" << QStringList{"Item 1-1", "Item 1-2", "Item 1-3", "Item 2-1", "Item 2-2", "Item 2-3"}
            << "page 3 (" + url("/loop") + ") is page 1 again";
        QTest::newRow("a redirect to the first page ends after two pages")
            << "/hop" << "link" << QStringList{"Item 1-1", "Item 1-2", "Item 1-3", "Item 2-1", "Item 2-2", "Item 2-3"}
            << "page 3 (" + url("/hop") + ") is page 1 again";
        QTest::newRow("records turned in place that come back end the run")
            << "/inplace" << "button" << QStringList{"Half 0-1", "Half 0-2", "Half 0-3", "Half 1-1", "Half 1-2", "Half 1-3"}
            << "page 3 (" + url("/inplace") + ") is page 1 again";
    }
    void pagesThatComeBackEndTheRun()
    {
        QFETCH(QString, path);
        QFETCH(QString, nextKind);
        QFETCH(QStringList, names);
        QFETCH(QString, said);
        // Every data row reuses the same template and CSV names.
        const QString t = writeTemplate(QStringLiteral("loop.qtpj"), templateText(url(path), nextKind));
        const QString csv = folder_ + QStringLiteral("/loop.csv");
        // Removing the CSV keeps a file from an earlier row from passing this row's comparison.
        QFile::remove(csv);
        const Outcome o = run({"--capture", t, "--no-journal", "--out", csv});
        // A repeated page is a normal end: exit code 0, a "Capture ended:" line naming page 3 and
        // its address, and no "completed" wording.
        QVERIFY2(o.code == 0, qPrintable(o.all()));
        QVERIFY2(o.out.contains(QStringLiteral("Capture ended: ") + said), qPrintable(o.out));
        QVERIFY2(!o.out.contains(QStringLiteral("completed")), qPrintable(o.out));
        // Every CSV field, the header included, is written in double quotes.
        QStringList expected{QStringLiteral("\"Name\"")};
        for (const QString &n : names)
            expected << '"' + n + '"';
        QCOMPARE(TestEnvironment::csvLines(csv), expected);
    }

    void aRunThatTakesNoNewLineForSomePagesEnds()
    {
        const QString t = writeTemplate(QStringLiteral("same.qtpj"), templateText(url("/same")));
        const QString csv = folder_ + QStringLiteral("/same.csv");
        // Traced with a limit of 4: page 1 brings set 2's three records, page 2 set 1's three, and
        // pages 3 to 6 bring nothing new, so the run stops after page 6 with six rows.
        const Outcome o = run({"--capture", t, "--no-journal", "--max-pages-without-new-rows", "4", "--out", csv});
        QVERIFY2(o.code == 0, qPrintable(o.all()));
        // Each page's progress line starts a new line of output, so six pages give six matches.
        QCOMPARE(o.out.count(QStringLiteral("\npage ")), 6);
        QVERIFY2(o.out.contains(QStringLiteral("Capture ended: no new row in the last 4 pages.")), qPrintable(o.out));
        QCOMPARE(TestEnvironment::csvLines(csv).size(), 1 + 6);
    }

    void aPageWhoseScriptHoldsItCutsTheRunShort()
    {
        const QString t = writeTemplate(QStringLiteral("busy.qtpj"), templateText(url("/busy")));
        const QString csv = folder_ + QStringLiteral("/busy.csv");
        // Page 2 loads, but its script then holds the page longer than the 3 s page timeout.
        const Outcome o = run({"--capture", t, "--no-journal", "--page-timeout", "3", "--out", csv});
        // Here and in the local-file test, exit code 5 goes with a run cut short after its first
        // page was taken; the rows already taken are still written.
        QVERIFY2(o.code == 5, qPrintable(o.all()));
        QVERIFY2(o.err.contains(QStringLiteral("Page 2 (%1) could not be read: it did not answer within 3 s.")
                                    .arg(url("/busy?page=2"))),
                 qPrintable(o.err));
        // Page 1's rows are written.
        QCOMPARE(TestEnvironment::csvLines(csv),
                 (QStringList{"\"Name\"", "\"Item 1-1\"", "\"Item 1-2\"", "\"Item 1-3\""}));
    }

    void aWebPageNeverLeadsToALocalFile()
    {
        const QString t = writeTemplate(QStringLiteral("local.qtpj"), templateText(url("/to-local")));
        const QString csv = folder_ + QStringLiteral("/local.csv");
        // The run stops at the file URL instead of following it.
        const Outcome o = run({"--capture", t, "--no-journal", "--out", csv});
        QVERIFY2(o.code == 5, qPrintable(o.all()));
        QVERIFY2(o.err.contains(QStringLiteral("the next page after page 1 is a local file (%1)")
                                    .arg(QUrl::fromLocalFile(localPage_).toString())),
                 qPrintable(o.err));
        // Header plus page 1's three records, and nothing read from the local file.
        const QStringList lines = TestEnvironment::csvLines(csv);
        QCOMPARE(lines.size(), 1 + 3);
        QVERIFY(!lines.join('\n').contains(QStringLiteral("Local secret")));
    }

    void aDetailPageIsNeverReadFromALocalFile()
    {
        // Begins with a comma because it is spliced after the Name column; the regex keeps what
        // follows "mailto:" in the href found on each record's detail page.
        const QString email = QStringLiteral(R"j(, {"caption": "E-mail", "detail": true, "selector": "a[href^='mailto:']",
 "attribute": "href", "regex": "mailto:(.+)"})j");
        const QString t = writeTemplate(QStringLiteral("local-detail.qtpj"), templateText(url("/local-detail"), "link", email));
        const QString csv = folder_ + QStringLiteral("/local-detail.csv");
        const Outcome o = run({"--capture", t, "--no-journal", "--wants-email", "--out", csv});
        // A detail page that cannot be loaded does not fail the run: the record keeps an empty
        // E-mail, and the end summary counts it.
        QVERIFY2(o.code == 0, qPrintable(o.all()));
        QVERIFY2(o.out.contains(QStringLiteral("1 detail pages did not load.")), qPrintable(o.out));
        QStringList lines = TestEnvironment::csvLines(csv);
        // Rows past the header are sorted, so the comparison does not depend on the order in which
        // rows are written.
        std::sort(lines.begin() + 1, lines.end());
        QCOMPARE(lines, (QStringList{"\"Name\",\"E-mail\"", "\"Record with a local page\",\"\"",
                                     "\"Web record\",\"item1@example.test\""}));
    }

    void aLocalStartPageTheUserGivesIsRead()
    {
        const QString t = writeTemplate(QStringLiteral("local-start.qtpj"), templateText(url("/list")));
        const QString csv = folder_ + QStringLiteral("/local-start.csv");
        // --start replaces the template's own start address, and a local file given this way is
        // read, unlike one reached from a web page.
        const Outcome o = run({"--capture", t, "--no-journal", "--start", localPage_, "--out", csv});
        QVERIFY2(o.code == 0, qPrintable(o.all()));
        // The local page has no next link, so its one record is all there is.
        QCOMPARE(TestEnvironment::csvLines(csv), (QStringList{"\"Name\"", "\"Local secret\""}));
    }

    // Each run's environment sets HOME to a folder path and VINTRA_KIND to "shops"; the template
    // writes ${NAME:-default}, so an unfilled name yields the text after ":-". The rows expect
    // plain HOME to stay unfilled while the prefixed variable is taken, --set to fill HOME, and
    // --set to override the environment's VINTRA_KIND.
    void templateVariablesComeOnlyFromWhatTheUserGives_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("kind");
        QTest::newRow("the environment's HOME is not sent; a VINTRA_ variable is")
            << QStringList{} << "none" << "shops";
        QTest::newRow("a value given with --set fills its name")
            << QStringList{"--set", "HOME=given"} << "given" << "shops";
        QTest::newRow("a value given with --set wins over the environment")
            << QStringList{"--set", "VINTRA_KIND=farms"} << "none" << "farms";
    }
    void templateVariablesComeOnlyFromWhatTheUserGives()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, home);
        QFETCH(QString, kind);
        const QString t = writeTemplate(QStringLiteral("vars.qtpj"),
                                        templateText(url("/echo") + "?h=${HOME:-none}&k=${VINTRA_KIND:-x}"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), folder_ + QStringLiteral("/secret-home"));
        env.insert(QStringLiteral("VINTRA_KIND"), QStringLiteral("shops"));
        // Clearing the server's log leaves only this row's requests to count.
        site_.clearRequests();
        const Outcome o = run(QStringList{"--capture", t, "--no-journal", "--out", folder_ + "/vars.csv"} + arguments, env);
        QVERIFY2(o.code == 0, qPrintable(o.all()));
        QStringList asked;
        for (const auto &r : site_.requests())
            if (r.path == "/echo")
                asked << QString::fromStdString(r.target);
        // Exactly one request reaches /echo, with both values filled as the row expects.
        QCOMPARE(asked, QStringList{QStringLiteral("/echo?h=%1&k=%2").arg(home, kind)});
        // The environment's HOME value must appear nowhere in the output either.
        QVERIFY(!o.all().contains(QStringLiteral("secret-home")));
    }

    void aJournalThatCannotBeWrittenIsToldWithItsCause()
    {
        // A folder under a plain file cannot be made, whoever runs the test.
        const QString blocker = folder_ + QStringLiteral("/not-a-folder");
        // The plain file named not-a-folder stands where the journal's parent folder would have to
        // go.
        QVERIFY(TestEnvironment::writeFile(blocker, "x"));
        const QString t = writeTemplate(QStringLiteral("list.qtpj"), templateText(url("/list")));
        const QString journal = blocker + QStringLiteral("/sub/journal.sqlite");
        const Outcome o = run({"--capture", t, "--journal", journal, "--out", folder_ + "/nojournal.csv"});
        // A journal that cannot be kept is reported but does not stop the capture: exit code 0 and
        // all nine rows.
        QVERIFY2(o.code == 0, qPrintable(o.all()));
        QVERIFY2(o.err.contains(QStringLiteral("The capture journal %1 cannot be kept:").arg(journal)), qPrintable(o.err));
        // "Not a directory" is the system's text for the ENOTDIR error, given as the cause.
        QVERIFY2(o.err.contains(QStringLiteral("Not a directory")), qPrintable(o.err));
        // The failure must not be reported as a journal held by another running instance.
        QVERIFY2(!o.err.contains(QStringLiteral("another Vintra")), qPrintable(o.err));
        QCOMPARE(TestEnvironment::csvLines(folder_ + "/nojournal.csv").size(), 1 + 9);
    }

    void resumingARunWhosePagesAreAllKeptWritesTheFile()
    {
        const QString t = writeTemplate(QStringLiteral("list.qtpj"), templateText(url("/list")));
        const QString journal = folder_ + QStringLiteral("/complete.journal.sqlite");
        // The first run goes through all three pages and keeps them in the journal.
        const Outcome first = run({"--capture", t, "--journal", journal, "--out", folder_ + "/first.csv"});
        QVERIFY2(first.code == 0, qPrintable(first.all()));
        // Resuming with nothing left to capture still writes the whole file, the same nine rows as
        // the first run.
        const Outcome again = run({"--capture", t, "--journal", journal, "--resume", "--out", folder_ + "/again.csv"});
        QVERIFY2(again.code == 0, qPrintable(again.all()));
        QCOMPARE(TestEnvironment::csvLines(folder_ + "/again.csv"), TestEnvironment::csvLines(folder_ + "/first.csv"));
        QCOMPARE(TestEnvironment::csvLines(folder_ + "/again.csv").size(), 1 + 9);
    }

    void aPageLineOnTheScreenMeansItsRowsAreKept()
    {
        const QString t = writeTemplate(QStringLiteral("list.qtpj"), templateText(url("/list")));
        const QString journal = folder_ + QStringLiteral("/killed.journal.sqlite");
        QProcess vintra;
        // A long pause after each page: the kill comes while page 2's line is the last.
        vintra.start(Vintra, {"--capture", t, "--journal", journal, "--delay", "60", "--out", folder_ + "/killed.csv"});
        QString printed;
        // Each wait lasts up to 120 s; the loop stops at page 2's line or when output stalls.
        while (!printed.contains(QStringLiteral("\npage 2:")) && vintra.waitForReadyRead(120000))
            printed += QString::fromUtf8(vintra.readAllStandardOutput());
        QVERIFY2(printed.contains(QStringLiteral("\npage 2:")), qPrintable(printed));
        // On Unix QProcess::kill sends SIGKILL, so the program gets no chance to finish anything;
        // only what the journal already held survives.
        vintra.kill();
        vintra.waitForFinished();
        // --restore builds the CSV from the journal alone; the six rows expected are those of
        // pages 1 and 2.
        const Outcome restored = run({"--restore", "--journal", journal, "--out", folder_ + "/restored.csv"});
        QVERIFY2(restored.code == 0, qPrintable(restored.all()));
        QCOMPARE(TestEnvironment::csvLines(folder_ + "/restored.csv").size(), 1 + 6);
    }

    void aResumedRunKeepsItsOwnOptions()
    {
        const QString email = QStringLiteral(R"j(, {"caption": "E-mail", "detail": true, "selector": "a[href^='mailto:']",
 "attribute": "href", "regex": "mailto:(.+)"})j");
        const QString t = writeTemplate(QStringLiteral("list-email.qtpj"), templateText(url("/list"), "link", email));
        const QString journal = folder_ + QStringLiteral("/email.journal.sqlite");
        QProcess vintra;
        // The first run asks for e-mails and a 60 s pause, and is killed once page 1's line
        // appears.
        vintra.start(Vintra, {"--capture", t, "--journal", journal, "--wants-email", "--delay", "60"});
        QString printed;
        while (!printed.contains(QStringLiteral("\npage 1:")) && vintra.waitForReadyRead(120000))
            printed += QString::fromUtf8(vintra.readAllStandardOutput());
        QVERIFY2(printed.contains(QStringLiteral("\npage 1:")), qPrintable(printed));
        vintra.kill();
        vintra.waitForFinished();
        // Neither the e-mails nor the pause are asked for again.
        const QString csv = folder_ + QStringLiteral("/email.csv");
        // The resumed run leaves out --wants-email and passes --delay 0, yet every row, including
        // those of pages taken after the resume, must carry its e-mail.
        const Outcome o = run({"--capture", t, "--journal", journal, "--resume", "--delay", "0", "--out", csv});
        QVERIFY2(o.code == 0, qPrintable(o.all()));
        QStringList expected{QStringLiteral("\"Name\",\"E-mail\"")};
        for (int p = 1; p <= 3; ++p)
            for (int k = 1; k <= 3; ++k)
                expected << QStringLiteral("\"Item %1-%2\",\"item%1%2@example.test\"").arg(p).arg(k);
        QStringList lines = TestEnvironment::csvLines(csv);
        // With single-digit page and record numbers, the sorted lines fall in the same order as
        // the expected list.
        std::sort(lines.begin() + 1, lines.end());
        QCOMPARE(lines, expected);
    }

    void aTemplateFileTooLargeForATemplateIsRefused()
    {
        QByteArray text = templateText(url("/list"));
        // A 2 MiB "note" field goes in after the first comma, which follows "format": 1, so the
        // JSON stays well formed and only the file's size can cause the refusal.
        text.insert(text.indexOf(',') + 1, " \"note\": \"" + QByteArray(2 * 1024 * 1024, 'x') + "\",");
        const QString t = writeTemplate(QStringLiteral("huge.qtpj"), text);
        const Outcome o = run({"--capture", t, "--no-journal"});
        // Exit code 2, with a message giving the file's exact byte count against the 1048576-byte
        // limit.
        QVERIFY2(o.code == 2, qPrintable(o.all()));
        QVERIFY2(o.err.contains(QStringLiteral("is %1 bytes long; a template file has at most 1048576 bytes")
                                    .arg(text.size())),
                 qPrintable(o.err));
    }
};

// QTEST_GUILESS_MAIN provides a QCoreApplication with an event loop, which QProcess and QTcpServer
// need here.
QTEST_GUILESS_MAIN(RunEndingsTest)
#include "tst_run_endings.moc"
