// Time per results page of a capture with detail pages against one without,
// on a site generated here and served on 127.0.0.1 (25 records a page, each
// with a detail page holding its e-mail). Runs the real program headless:
//   vintra_bench_detail_pages --vintra build/bin/vintra [--pages 8] [--runs 3]
//                             [--detail-pages N] [--detail-pages-per-site M] [--in-browser]
// Prints key value lines, among them per_page_ratio (goal: at most 3).

#include "TestHttpServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int RecordsPerPage = 25;

std::string ResultsPage(int page, int pages)
{
    std::string html = "<!doctype html><html><head><title>Results " + std::to_string(page)
                       + "</title></head><body><h1>Members</h1><table id='results'>"
                         "<tr><th>Name</th><th>City</th><th>Phone</th></tr>";
    for (int r = 0; r < RecordsPerPage; ++r) {
        const int id = (page - 1) * RecordsPerPage + r + 1;
        html += "<tr class='record'><td class='name'><a href='/detail/" + std::to_string(id) + ".html'>Member "
                + std::to_string(id) + "</a></td><td class='city'>City " + std::to_string(id % 17)
                + "</td><td class='phone'>555-" + std::to_string(10000 + id) + "</td></tr>";
    }
    html += "</table>";
    if (page < pages)
        html += "<a rel='next' href='/results-" + std::to_string(page + 1) + ".html'>Next</a>";
    return html + "</body></html>";
}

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

struct Run {
    double perPageS = 0;
    int pages = 0;
    int rows = 0;
    int emails = 0;
    bool ok = false;
};

// Runs one capture and takes the time between the first and the last page
// line, so that starting the program and the engine is left out.
Run Capture(const QString &vintra, const QString &templ, const QString &start, const QString &out, bool withDetails,
            const QStringList &extra)
{
    QStringList args{QStringLiteral("--capture"), templ, QStringLiteral("--start"), start, QStringLiteral("--out"), out,
                     QStringLiteral("--delay"), QStringLiteral("0")};
    if (withDetails)
        args << QStringLiteral("--wants-email");
    args << extra;
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    std::vector<qint64> pageTimes;
    QByteArray pending;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] {
        pending += p.readAllStandardOutput();
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (line.startsWith("page "))
                pageTimes.push_back(clock.nsecsElapsed());
        }
    });
    clock.start();
    p.start(vintra, args);
    if (!p.waitForStarted(30000))
        return {};
    while (p.state() != QProcess::NotRunning)
        p.waitForFinished(600000);
    Run run;
    run.pages = int(pageTimes.size());
    if (p.exitCode() != 0 || run.pages < 2) {
        std::fprintf(stderr, "capture failed (exit %d): %s\n", p.exitCode(), p.readAllStandardError().constData());
        return run;
    }
    run.perPageS = double(pageTimes.back() - pageTimes.front()) / 1e9 / (run.pages - 1);
    QFile csv(out);
    if (csv.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = csv.readAll().split('\n');
        for (const QByteArray &l : lines) {
            if (l.startsWith("Member") || l.startsWith("\"Member"))
                ++run.rows;
            if (l.contains("@example.org"))
                ++run.emails;
        }
    }
    run.ok = true;
    return run;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("vintra"), QStringLiteral("The program to run."), QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("pages"), QStringLiteral("Results pages."), QStringLiteral("N"), QStringLiteral("8")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Captures of each kind; the best counts."),
                      QStringLiteral("N"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("detail-pages"), QStringLiteral("Passed on."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("detail-pages-per-site"), QStringLiteral("Passed on."), QStringLiteral("M")});
    parser.addOption({QStringLiteral("in-browser"), QStringLiteral("Every detail page loaded in a browser, "
                                                                   "none read from its text.")});
    parser.process(app);
    const QString vintra = parser.value(QStringLiteral("vintra"));
    const int pages = std::max(2, parser.value(QStringLiteral("pages")).toInt());
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    QStringList extra;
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
    server.get(R"(/detail/(\d+)\.html)", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content(DetailPage(std::stoi(req.matches[1])), "text/html");
    });
    server.start();

    QTemporaryDir dir;
    const QString templ = dir.filePath(QStringLiteral("bench.qtpj"));
    QFile f(templ);
    const QByteArray json = QByteArray(TemplateJson).replace(
        "%READ%", parser.isSet(QStringLiteral("in-browser")) ? "browser" : "auto");
    if (!f.open(QIODevice::WriteOnly) || f.write(json) < 0)
        return 1;
    f.close();
    const QString start = server.url(QStringLiteral("/results-1.html")).toString();

    Run best[2];
    for (int k = 0; k < runs; ++k)
        for (int details = 0; details < 2; ++details) {
            const Run r = Capture(vintra, templ, start, dir.filePath(QStringLiteral("out.csv")), details == 1, extra);
            if (!r.ok)
                return 2;
            if (!best[details].ok || r.perPageS < best[details].perPageS)
                best[details] = r;
        }
    QTextStream out(stdout);
    out << "pages " << pages << "\nrecords_per_page " << RecordsPerPage << "\n";
    out << "per_page_s_without_details " << best[0].perPageS << "\n";
    out << "per_page_s_with_details " << best[1].perPageS << "\n";
    out << "per_page_ratio " << best[1].perPageS / best[0].perPageS << "  (goal: at most 3)\n";
    out << "rows_with_details " << best[1].rows << "\nemails_captured " << best[1].emails << "\n";
    out << "load_average " << [] {
        QFile l(QStringLiteral("/proc/loadavg"));
        return l.open(QIODevice::ReadOnly) ? QString::fromLatin1(l.readAll()).section(QLatin1Char(' '), 0, 0) : QString();
    }() << "\n";
    return best[1].emails == pages * RecordsPerPage ? 0 : 3;
}
