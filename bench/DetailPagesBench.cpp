// Time per results page of a capture with detail pages against one without,
// on a site generated here and served on 127.0.0.1 (25 records a page, each
// with a detail page holding its e-mail). Runs the real program headless,
// with and without --wants-email, in turns: the first of a round changes
// every round, and the ratio is taken round by round. Each run is a child
// process timed from outside with its engine's processes (see ChildRun.h):
// wall and CPU time per page between the first page line and the last, so
// that starting the program and the engine is left out.
//   vintra_bench_detail_pages --vintra build/bin/vintra [--pages 20] [--rounds 4]
//                             [--detail-pages N] [--detail-pages-per-site M] [--in-browser]
// Prints key value lines, among them detail_ratio_median (goal: at most 3);
// each round is told on stderr.

#include "ChildRun.h"
#include "TestHttpServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// Records on each generated results page; a capture is expected to yield pages times this many
// rows, and as many e-mails with detail pages.
constexpr int RecordsPerPage = 25;

// Builds results page `page` of `pages`: a header row, then one record row per id, and a Next link
// on every page but the last, so the template's next selector finds nothing on the final page.
std::string ResultsPage(int page, int pages)
{
    std::string html = "<!doctype html><html><head><title>Results " + std::to_string(page)
                       + "</title></head><body><h1>Members</h1><table id='results'>"
                         "<tr><th>Name</th><th>City</th><th>Phone</th></tr>";
    for (int r = 0; r < RecordsPerPage; ++r) {
        // Ids run on across pages without gaps: page 1 holds 1 to 25, and page 2 starts at (2 - 1)
        // * 25 + 0 + 1 = 26.
        const int id = (page - 1) * RecordsPerPage + r + 1;
        // The name cell links to /detail/<id>.html, the link the template's detail ".name a"
        // follows. The city repeats every 17 ids, but the phone, 555- followed by 10000 + id,
        // differs on every record and is the template's key column.
        html += "<tr class='record'><td class='name'><a href='/detail/" + std::to_string(id) + ".html'>Member "
                + std::to_string(id) + "</a></td><td class='city'>City " + std::to_string(id % 17)
                + "</td><td class='phone'>555-" + std::to_string(10000 + id) + "</td></tr>";
    }
    html += "</table>";
    // Only pages before the last link onward; with pages = 20, page 20 has no Next link.
    if (page < pages)
        html += "<a rel='next' href='/results-" + std::to_string(page + 1) + ".html'>Next</a>";
    return html + "</body></html>";
}

// Builds the detail page for one id, whose mailto link carries member<id>@example.org. The
// template's E-mail regex keeps the part before any '?', and Count looks for the domain.
std::string DetailPage(int id)
{
    std::string html = "<!doctype html><html><head><title>Member " + std::to_string(id)
                       + "</title></head><body><h1>Member " + std::to_string(id) + "</h1><p>";
    // A detail page of an ordinary size, not a stub.
    for (int k = 0; k < 40; ++k)
        html += "About this member, line " + std::to_string(k) + ". ";
    return html + "</p><p>Write to <a href='mailto:member" + std::to_string(id)
           + "@example.org'>the member</a>.</p></body></html>";
}

// Capture template written to disk at run time; %READ% is replaced by "browser" with --in-browser
// and "auto" otherwise before writing.
const char *TemplateJson = R"json({
  "format": 1,
  "name": "Detail bench",
  "records": "#results tr.record",
  "columns": [
    {"caption": "Name", "selector": ".name"},
    {"caption": "City", "selector": ".city"},
    {"caption": "Phone", "key": true, "selector": ".phone"},
    {"caption": "E-mail", "detail": true, "selector": "a[href^='mailto:']", "attribute": "href",
     "regex": "^mailto:([^?]*)"}
  ],
  "detail": {"link": ".name a", "timeoutMs": 20000, "read": "%READ%"},
  "next": {"kind": "link", "selector": "a[rel~='next']"},
  "wait": {"timeoutMs": 20000}
})json";

// What one CSV output holds: lines counted as records, and lines that carry an address.
struct Captured {
    int rows = 0;
    int emails = 0;
};

// Counts record lines by their leading name ("Member …", quoted or not), which leaves the header
// line out, and e-mails by the address domain. A file that cannot be opened gives zeros, which the
// check after each round turns into exit code 3.
Captured Count(const QString &csvPath)
{
    Captured c;
    QFile csv(csvPath);
    if (csv.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = csv.readAll().split('\n');
        for (const QByteArray &l : lines) {
            if (l.startsWith("Member") || l.startsWith("\"Member"))
                ++c.rows;
            if (l.contains("@example.org"))
                ++c.emails;
        }
    }
    return c;
}

// Prints three key value lines, key_median, key_min and key_max, each with the given number of
// decimals.
void PrintSpread(const char *key, const std::vector<double> &values, int decimals)
{
    const Bench::Spread s = Bench::spreadOf(values);
    std::printf("%s_median %.*f\n%s_min %.*f\n%s_max %.*f\n", key, decimals, s.median, key, decimals, s.min, key,
                decimals, s.max);
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("vintra"), QStringLiteral("The program to run."), QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("pages"), QStringLiteral("Results pages."), QStringLiteral("N"), QStringLiteral("20")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Captures of each kind, in turns."),
                      QStringLiteral("N"), QStringLiteral("4")});
    parser.addOption({QStringLiteral("detail-pages"), QStringLiteral("Passed on."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("detail-pages-per-site"), QStringLiteral("Passed on."), QStringLiteral("M")});
    parser.addOption({QStringLiteral("in-browser"), QStringLiteral("Every detail page loaded in a browser, "
                                                                   "none read from its text.")});
    parser.process(app);
    const QString vintra = parser.value(QStringLiteral("vintra"));
    // Values that do not parse as numbers become 0 and are raised here, to 2 pages and 1 round.
    const int pages = std::max(2, parser.value(QStringLiteral("pages")).toInt());
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());
    QStringList extra;
    // Each of these options is passed on as "--name value" to both captures, and only when it was
    // given.
    for (const char *o : {"detail-pages", "detail-pages-per-site"})
        if (parser.isSet(QString::fromLatin1(o)))
            extra << QStringLiteral("--") + QString::fromLatin1(o) << parser.value(QString::fromLatin1(o));
    if (vintra.isEmpty()) {
        std::fprintf(stderr, "usage: %s --vintra PATH/TO/vintra\n", argv[0]);
        return 1;
    }

    TestHttpServer server;
    server.sendUncompressed();
    for (int page = 1; page <= pages; ++page)
        server.page("/results-" + std::to_string(page) + ".html", ResultsPage(page, pages));
    // Any number in the path is served, so a detail page exists for every id the results pages
    // link to.
    server.get(R"(/detail/(\d+)\.html)", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content(DetailPage(std::stoi(req.matches[1])), "text/html");
    });
    server.start();

    QTemporaryDir dir;
    const QString templ = dir.filePath(QStringLiteral("bench.qtpj"));
    QFile f(templ);
    const QByteArray json = QByteArray(TemplateJson).replace(
        "%READ%", parser.isSet(QStringLiteral("in-browser")) ? "browser" : "auto");
    // A template that cannot be written ends the program with code 1 and no message.
    if (!f.open(QIODevice::WriteOnly) || f.write(json) < 0)
        return 1;
    f.close();
    const QString start = server.url(QStringLiteral("/results-1.html")).toString();
    // Each kind writes its own CSV and journal, so the two runs of a round never read each other's
    // files. Both run with no delay between pages, only the run with details gets --wants-email,
    // and the passed-on options go last.
    auto arguments = [&](bool withDetails) {
        QStringList args{QStringLiteral("--capture"), templ, QStringLiteral("--start"), start, QStringLiteral("--out"),
                         dir.filePath(withDetails ? QStringLiteral("with.csv") : QStringLiteral("without.csv")),
                         QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("--journal"),
                         dir.filePath(withDetails ? QStringLiteral("with.sqlite") : QStringLiteral("without.sqlite"))};
        if (withDetails)
            args << QStringLiteral("--wants-email");
        return args + extra;
    };

    Bench::adoptOrphans();
    // Kept so that the load at the start can be printed beside the load at the end.
    const double loadStart = Bench::loadAverage();
    std::vector<double> withS, withoutS, ratio, withCpu, withoutCpu, cpuRatio, withRunCpu, withoutRunCpu;
    const int expected = pages * RecordsPerPage;
    for (int round = 0; round < rounds; ++round) {
        // Indexed by whether the run reads detail pages: index 0 is without them, index 1 with
        // them.
        Bench::ChildRun runs[2]; // without, with
        const bool withoutFirst = round % 2 == 0;
        // Every output from the last round is removed, the SQLite -wal and -shm files included, so
        // each capture starts from no files.
        for (const char *name : {"with.csv", "without.csv", "with.sqlite", "without.sqlite", "with.sqlite-wal",
                                 "without.sqlite-wal", "with.sqlite-shm", "without.sqlite-shm"})
            QFile::remove(dir.filePath(QString::fromLatin1(name)));
        for (int turn = 0; turn < 2; ++turn) {
            // Picks which run this turn is. In round 0 (without first), turn 0 gives (true ==
            // true) ? 0 : 1 = 0 and turn 1 gives 1. In round 1, turn 0 gives (true == false) ? 0 :
            // 1 = 1, so the capture with details goes first.
            const int details = (turn == 0) == withoutFirst ? 0 : 1;
            runs[details] = Bench::runChild(vintra, arguments(details == 1), pages);
        }
        const Captured without = Count(dir.filePath(QStringLiteral("without.csv")));
        const Captured with = Count(dir.filePath(QStringLiteral("with.csv")));
        // A run that did not finish, or saw a different number of pages than the site has, ends
        // everything with code 2 and the child's error text.
        for (int details = 0; details < 2; ++details)
            if (!runs[details].finished || runs[details].pages() != pages) {
                std::fprintf(stderr, "round %d: the capture %s detail pages read %d of %d pages (exit %d)\n%s",
                             round + 1, details ? "with" : "without", runs[details].pages(), pages,
                             runs[details].exitCode, runs[details].errorText.constData());
                return 2;
            }
        // With 20 pages, both files must hold 500 records and the file with details 500 e-mails;
        // otherwise exit code 3.
        if (without.rows != expected || with.rows != expected || with.emails != expected) {
            std::fprintf(stderr, "round %d: %d rows without detail pages, %d rows and %d e-mails with them; %d "
                                 "expected\n",
                         round + 1, without.rows, with.rows, with.emails, expected);
            return 3;
        }
        const Bench::ChildRun &a = runs[0], &b = runs[1];
        // Per-page times arrive in ms and are kept in seconds.
        withoutS.push_back(a.wallMsPerPage / 1000);
        withS.push_back(b.wallMsPerPage / 1000);
        // The ratio pairs the two runs of the same round, so both see the same machine state. For
        // example, 0.9 s against 0.3 s a page gives 3.00, just at the goal.
        ratio.push_back(b.wallMsPerPage / a.wallMsPerPage);
        withoutCpu.push_back(a.cpuMsPerPage / 1000);
        withCpu.push_back(b.cpuMsPerPage / 1000);
        cpuRatio.push_back(b.cpuMsPerPage / a.cpuMsPerPage);
        // CPU seconds of the whole run, start-up included, unlike the per-page figures.
        withoutRunCpu.push_back(a.cpuS);
        withRunCpu.push_back(b.cpuS);
        std::fprintf(stderr,
                     "round %d (%s first): without %.3f s a page (CPU %.3f s; run %.1f s, CPU %.1f s), with %.3f s a "
                     "page (CPU %.3f s; run %.1f s, CPU %.1f s): ratio %.2f, CPU %.2f; load %.2f\n",
                     round + 1, withoutFirst ? "without" : "with", a.wallMsPerPage / 1000, a.cpuMsPerPage / 1000,
                     a.wallS, a.cpuS, b.wallMsPerPage / 1000, b.cpuMsPerPage / 1000, b.wallS, b.cpuS, ratio.back(),
                     cpuRatio.back(), Bench::loadAverage());
    }
    // The summary goes to stdout, and the per-round lines above went to stderr.
    std::printf("detail_pages %d\ndetail_records_per_page %d\ndetail_rounds %d\n", pages, RecordsPerPage, rounds);
    PrintSpread("detail_without_s_per_page", withoutS, 3);
    PrintSpread("detail_with_s_per_page", withS, 3);
    PrintSpread("detail_ratio", ratio, 2);
    PrintSpread("detail_without_cpu_s_per_page", withoutCpu, 3);
    PrintSpread("detail_with_cpu_s_per_page", withCpu, 3);
    PrintSpread("detail_cpu_ratio", cpuRatio, 2);
    PrintSpread("detail_without_run_cpu_s", withoutRunCpu, 2);
    PrintSpread("detail_with_run_cpu_s", withRunCpu, 2);
    // Printing `expected` as the e-mails captured holds, because every round passed the check that
    // with.emails equals it.
    std::printf("detail_emails_captured %d\ndetail_load_start %.2f\ndetail_load_end %.2f\n", expected, loadStart,
                Bench::loadAverage());
    return 0;
}
