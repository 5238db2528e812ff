// The program without a window: `vintra --detect` on a directory site it
// was never written for, then `vintra --capture` with the file it wrote;
// and the causes of files that cannot be used.
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <httplib.h>

#include <QProcess>
#include <QtTest>

namespace {
// The program under test is the built binary, started as a separate process for each run, so these
// tests see only its exit code, stdout, stderr and the files it writes.
const QString Vintra = QStringLiteral(VINTRA_BIN_DIR "/vintra");
// 88 firms at 25 per page make four list pages holding 25, 25, 25 and 13 rows; the capture test
// counts on those four pages and the detail test on the 25 of page one.
constexpr int Firms = 88;
constexpr int PerPage = 25;

struct Firm {
    QString name, street, town, phone, sector, founded;
};

// Builds firm i from i alone, so the server's pages and the test's expected rows agree without
// sharing state. For example, i = 1 gives "Brönnimann Bakery", "5 Harbour Road", "10107 Göteborg",
// "+44 117 496 1001", "bakery" and 1963. The pair (i % 30, i % 7) repeats only every 210 firms, so
// the 88 names are distinct.
Firm firm(int i)
{
    static const char *const surnames[] = {"Abernathy", "Brönnimann", "Castellanos", "Dąbrowski", "Eriksson",
                                           "Fitzgerald", "Γεωργίου", "Hoffmann", "Ivanova", "Jääskeläinen",
                                           "Kowalczyk", "Lindqvist", "Moreau", "Nakamura", "Oyelaran",
                                           "Petrović", "Quintero", "Rasmussen", "Соколов", "Tanaka",
                                           "Urquhart", "Varga", "Whitfield", "Xu", "Yılmaz", "Zielinski",
                                           "Achterberg", "Bianchi", "Córdoba", "Dupont"};
    static const char *const kinds[] = {"Joinery", "Bakery", "Opticians", "Printing", "Removals", "Dental Care",
                                        "Bookbinders"};
    static const char *const towns[] = {"Bristol", "Göteborg", "Łódź", "Αθήνα", "Montréal", "Zaragoza", "Kraków"};
    Firm f;
    f.name = QString::fromUtf8(surnames[i % 30]) + ' ' + kinds[i % 7];
    f.street = QStringLiteral("%1 Harbour Road").arg(3 + i * 2);
    f.town = QStringLiteral("%1 %2").arg(10100 + i * 7).arg(QString::fromUtf8(towns[i % 7]));
    f.phone = QStringLiteral("+44 117 496 %1").arg(1000 + i);
    f.sector = QString::fromUtf8(kinds[i % 7]).toLower();
    f.founded = QString::number(1950 + (i * 13) % 70);
    return f;
}

// Escapes for HTML and converts to UTF-8, matching the charset the pages declare, so names such as
// "Γεωργίου" reach the program intact.
std::string esc(const QString &s) { return s.toHtmlEscaped().toStdString(); }

std::string listPage(int page)
{
    // Ceiling division: (88 + 24) / 25 = 4.
    const int pages = (Firms + PerPage - 1) / PerPage;
    std::string html = "<!DOCTYPE html><html><head><meta charset=utf-8><title>Harbour Business Register</title></head>"
                       "<body><h1>Harbour Business Register</h1>"
                       "<ul><li><a href=/>Home</a></li><li><a href=/about>About the register</a></li>"
                       "<li><a href=/join>Join</a></li></ul>"
                       "<table border=1 cellpadding=3><tr><th>Company</th><th>Address</th><th>Telephone</th>"
                       "<th>Sector</th><th>Founded</th></tr>\n";
    // Rows use 0-based indexes, and detail links use 1-based ids. Page 4 runs from 75 to min(88,
    // 100) = 88, which gives 13 rows. A page past the end gives an empty table that still reads
    // "Page n of 4".
    for (int i = (page - 1) * PerPage; i < std::min(Firms, page * PerPage); ++i) {
        const Firm f = firm(i);
        html += "<tr><td><a href=\"/register/firm/" + std::to_string(i + 1) + "\">" + esc(f.name) + "</a></td><td>"
                + esc(f.street) + "<br>" + esc(f.town) + "</td><td>" + esc(f.phone) + "</td><td>" + esc(f.sector)
                + "</td><td>" + esc(f.founded) + "</td></tr>\n";
    }
    html += "</table><p>Page " + std::to_string(page) + " of " + std::to_string(pages) + " ";
    // Previous appears only after page 1 and Next only before the last page, so the Next link is
    // the only way forward that a detected template can find.
    if (page > 1)
        html += "<a href=\"/register?page=" + std::to_string(page - 1) + "\">« Previous</a> ";
    if (page < pages)
        html += "<a href=\"/register?page=" + std::to_string(page + 1) + "\">Next »</a>";
    return html + "</p><p><small>Listings are provided by members.</small></p></body></html>";
}

// Wraps every field in double quotes and doubles any quote inside it, so a"b becomes "a""b".
// Expected rows built this way compare with the written file as whole lines.
QString csvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &f : fields)
        quoted << '"' + QString(f).replace('"', QStringLiteral("\"\"")) + '"';
    return quoted.join(',');
}

}

// One HTTP site and one output folder are set up once and shared by every test, which keeps each
// test's files apart by name.
class FileTemplateHeadlessTest : public QObject {
    Q_OBJECT
    TestHttpServer site_;
    QString folder_;

    using Outcome = TestEnvironment::ProgramRun;
    Outcome run(const QStringList &arguments) { return TestEnvironment::runProgram(Vintra, arguments); }

private slots:
    void initTestCase()
    {
        // A missing page parameter serves page 1, which is the start URL both runs use.
        site_.get("/register", [](const httplib::Request &req, httplib::Response &res) {
            const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
            res.set_content(listPage(page), "text/html; charset=utf-8");
        });
        // The captured id is 1-based, so /register/firm/1 serves firm(0). Every detail page
        // carries the same mailto address, so each row's e-mail is predictable.
        site_.get(R"(/register/firm/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
            const Firm f = firm(std::stoi(req.matches[1].str()) - 1);
            res.set_content("<html><body><h1>" + esc(f.name) + "</h1><p>" + esc(f.street) + "<br>" + esc(f.town)
                                + "</p><p><a href=\"mailto:office@example.test\">office@example.test</a></p></body></html>",
                            "text/html; charset=utf-8");
        });
        // Has no table at all; the load-failure and no-records cases run against it.
        site_.page("/plain", "<html><body><h1>Closed</h1><p>The register is closed for the holidays.</p></body></html>");
        site_.start();
        folder_ = TestEnvironment::freshFolder(QStringLiteral("headless-files"));
    }

    // Every record of every page, each visible field in its own column.
    void detectThenCaptureAnUnseenDirectory()
    {
        const QString start = site_.url(QStringLiteral("/register")).toString();
        const QString file = folder_ + QStringLiteral("/t.qtpj");
        // Detection writes the template it finds to the file given with --out, which the capture
        // below reads back.
        const Outcome detected = run({QStringLiteral("--detect"), start, QStringLiteral("--out"), file});
        QVERIFY2(detected.code == 0, qPrintable(detected.out + detected.err));
        QVERIFY2(detected.out.contains(QStringLiteral("Records: 25 on the page")), qPrintable(detected.out));
        QVERIFY2(detected.out.contains(QStringLiteral("Abernathy Joinery")), qPrintable(detected.out));
        // Detection must report following the link by its text "Next »".
        QVERIFY2(detected.out.contains(QStringLiteral("Next page: link \"Next »\"")), qPrintable(detected.out));
        QVERIFY(QFile::exists(file));

        const QString csv = folder_ + QStringLiteral("/x.csv");
        const Outcome captured =
            run({QStringLiteral("--capture"), file, QStringLiteral("--start"), start, QStringLiteral("--out"), csv});
        QVERIFY2(captured.code == 0, qPrintable(captured.out + captured.err));
        // One progress line per list page: four pages for 88 firms.
        QCOMPARE(captured.out.count(QStringLiteral("\npage ")), 4);
        const QStringList lines = TestEnvironment::csvLines(csv);
        QCOMPARE(lines.size(), 1 + Firms);
        // The address column joins street and town with a single space where the page has <br>,
        // and the sixth column holds the absolute URL of each company link.
        QCOMPARE(lines.first(), csvLine({"Company", "Address", "Telephone", "Sector", "Founded", "Company link"}));
        // The grid keeps its rows in its own order.
        QStringList expected;
        for (int i = 0; i < Firms; ++i) {
            const Firm f = firm(i);
            expected << csvLine({f.name, f.street + ' ' + f.town, f.phone, f.sector, f.founded,
                                 site_.url(QStringLiteral("/register/firm/%1").arg(i + 1)).toString()});
        }
        // Both sides are sorted because only the set of rows is checked, not their order.
        QStringList rows = lines.mid(1);
        rows.sort();
        expected.sort();
        QCOMPARE(rows, expected);
    }

    void unusableTemplatesTellWhy_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("cause");
        QTest::newRow("a template file with a bad regular expression")
            << "bad.qtpj"
            << QByteArray("{\"format\": 1, \"name\": \"x\", \"records\": \"tr\",\n \"columns\": [\n"
                          "  {\"caption\": \"A\", \"regex\": \"(\"}]}")
            << "bad.qtpj, line 3: columns[0].regex: the regular expression does not compile";
        QTest::newRow("a text file named as a library")
            << "text.qtp" << QByteArray("not a library\n") << "text.qtp: file too short";
    }

    void unusableTemplatesTellWhy()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, cause);
        const QString path = folder_ + '/' + file;
        QVERIFY(TestEnvironment::writeFile(path, content));
        // No --out is given; loading must fail before any capture starts.
        const Outcome o = run({QStringLiteral("--capture"), path, QStringLiteral("--start"),
                               site_.url(QStringLiteral("/plain")).toString()});
        // Exit code 2 marks a template that cannot be loaded. The specific cause and the general
        // message must both reach stderr.
        QCOMPARE(o.code, 2);
        QVERIFY2(o.err.contains(cause), qPrintable(o.err));
        QVERIFY2(o.err.contains(QStringLiteral("Cannot load the template")), qPrintable(o.err));
    }

    // At capture time: the message on stderr, no file written, and the exit
    // code of a run that captured nothing.
    // A capture that collects e-mails reads the detail pages from their
    // text: no browser navigates to any of them.
    void detailPagesAreReadFromTheirTextInACapture()
    {
        const QString file = folder_ + QStringLiteral("/emails.qtpj");
        // "table tr + tr" skips the header row. The E-mail column is read from each detail page,
        // and "next" kind "none" keeps the run to the first page's 25 rows.
        QVERIFY(TestEnvironment::writeFile(
            file, "{\"format\": 1, \"name\": \"Register\", \"records\": \"table tr + tr\",\n"
                  " \"columns\": [{\"caption\": \"Company\", \"selector\": \"td a\"},\n"
                  "  {\"caption\": \"E-mail\", \"detail\": true, \"selector\": \"a[href^='mailto:']\"}],\n"
                  " \"detail\": {\"link\": \"td a\"}, \"next\": {\"kind\": \"none\"}}"));
        const QString csv = folder_ + QStringLiteral("/emails.csv");
        // Earlier tests hit the same server, so the log is cleared to count only this run's
        // requests.
        site_.clearRequests();
        const Outcome o = run({QStringLiteral("--capture"), file, QStringLiteral("--start"),
                               site_.url(QStringLiteral("/register")).toString(), QStringLiteral("--out"), csv,
                               QStringLiteral("--wants-email")});
        QVERIFY2(o.code == 0, qPrintable(o.out + o.err));
        const QStringList lines = TestEnvironment::csvLines(csv);
        QCOMPARE(lines.size(), 1 + PerPage);
        QCOMPARE(lines.filter(QStringLiteral("office@example.test")).size(), PerPage);
        int detailRequests = 0;
        for (const TestHttpServer::RecordedRequest &r : site_.requests())
            if (r.path.rfind("/register/firm/", 0) == 0) {
                ++detailRequests;
                // A browser navigating to a page sends Sec-Fetch-Dest "document"; any other value
                // shows the page was fetched for its text.
                QVERIFY2(r.header("Sec-Fetch-Dest") != "document", r.path.c_str());
            }
        // Exactly one fetch per record; any repeats would raise the count above 25.
        QCOMPARE(detailRequests, PerPage);
    }

    void selectorThatMatchesNothingIsTold()
    {
        const QString file = folder_ + QStringLiteral("/nothing.qtpj");
        // No element on the register page matches div.firm, and the 500 ms wait makes the run give
        // up quickly.
        QVERIFY(TestEnvironment::writeFile(file, "{\"format\": 1, \"name\": \"x\", \"records\": \"div.firm\",\n"
                                                 " \"columns\": [{\"caption\": \"A\"}], \"wait\": {\"timeoutMs\": 500}}"));
        const QString csv = folder_ + QStringLiteral("/nothing.csv");
        const QString start = site_.url(QStringLiteral("/register")).toString();
        const Outcome o = run({QStringLiteral("--capture"), file, QStringLiteral("--start"), start,
                               QStringLiteral("--out"), csv});
        // Exit code 6 is the code of a run that captured nothing.
        QCOMPARE(o.code, 6);
        QVERIFY2(o.err.contains("nothing.qtpj: the records selector \"div.firm\" matches nothing on " + start), qPrintable(o.err));
        QVERIFY2(o.out.contains(QStringLiteral("No rows captured; nothing written.")), qPrintable(o.out));
        QVERIFY(!QFile::exists(csv));
    }

    void pageWithoutRecords()
    {
        const QString file = folder_ + QStringLiteral("/none.qtpj");
        // Detection on a page without a table must fail before writing a template.
        const Outcome o = run({QStringLiteral("--detect"), site_.url(QStringLiteral("/plain")).toString(),
                               QStringLiteral("--out"), file});
        QCOMPARE(o.code, 6);
        QVERIFY2(o.err.contains(QStringLiteral("No records found")), qPrintable(o.err));
        QVERIFY(!QFile::exists(file));
    }
};

QTEST_GUILESS_MAIN(FileTemplateHeadlessTest)
#include "tst_filetemplate_headless.moc"
