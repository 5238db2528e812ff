// Page turns: the time a page takes in Vintra's capture without a window
// against the time it takes a bare browser engine doing the same work, on
// one generated local site.
//
// The bare engine (the anchor) runs as Vintra does: a view of 1280x900 in a
// host widget that is shown but not put on screen, on the offscreen
// platform, with the same engine flags and a profile without storage or
// HTTP cache; it checks that its page is visible, as the engine runs a
// hidden one slower. It loads a page, runs the demo template's extraction script,
// reads the next link and loads it. It is this program again, started with
// --anchor, so that both are measured from outside the same way: each is a
// child process with its engine's processes under it (see ChildRun.h).
// Vintra is the real program (`vintra --capture`) with the demo template
// library, which runs the same scripts. Both take the same pages from the
// same server; Vintra keeps its journal, as a capture does, in a scratch
// file. They take turns, the first of a round changing every round,
// and the ratio Vintra / anchor is taken round by round.
//
//   vintra_bench_capture --vintra BUILD/bin/vintra --template BUILD/bin/templates/DemoDirectory.qtp
//                        [--pages 200] [--records 25] [--rounds 4]
// prints "key value" lines; each round is told on stderr.
#include "ChildRun.h"
#include "TestHttpServer.h"
#include "templates/DemoSite.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

void WriteSite(const QString &folder, int pages, int records)
{
    for (int p = 1; p <= pages; ++p) {
        QString html = QStringLiteral("<!doctype html><html><head><meta charset=utf-8><title>Results %1</title>"
                                      "<style>body{font:14px sans-serif} td{padding:2px 6px}</style></head><body>"
                                      "<h1>Results, page %1 of %2</h1><table id=results><thead><tr><th>Name</th>"
                                      "<th>City</th><th>Phone</th><th>Category</th></tr></thead><tbody>")
                           .arg(p)
                           .arg(pages);
        for (int r = 0; r < records; ++r) {
            const int n = (p - 1) * records + r;
            html += QStringLiteral("<tr class=record><td class=name><a href=\"detail/%1.html\">Firm %1</a></td>"
                                   "<td class=city>City %2</td><td class=phone>+46 40 555 %3</td>"
                                   "<td class=category>Trade %4</td></tr>")
                        .arg(n)
                        .arg(n % 97)
                        .arg(n, 6, 10, QLatin1Char('0'))
                        .arg(n % 13);
        }
        html += QStringLiteral("</tbody></table><nav>");
        if (p < pages)
            html += QStringLiteral("<a rel=next href=\"results-%1.html\">Next</a>").arg(p + 1);
        html += QStringLiteral("</nav></body></html>");
        QFile file(QStringLiteral("%1/results-%2.html").arg(folder).arg(p));
        if (file.open(QIODevice::WriteOnly))
            file.write(html.toUtf8());
    }
}

// The anchor's run: one "page N: L lines read" line a page, as Vintra prints.
int RunAnchor(const QUrl &start)
{
    QWebEngineProfile profile; // without storage; declared first, so it goes last
    profile.setHttpCacheType(QWebEngineProfile::NoCache);
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(1280, 900);
    QWebEngineView view(&host);
    auto *page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    view.resize(1280, 900);
    host.show();

    const QString rowsScript = QString::fromStdString(demo::resultRowsScript());
    const QString nextScript = QString::fromUtf8(demo::NextLinkScript.data(), qsizetype(demo::NextLinkScript.size()));
    QStringList grid;
    int pages = 0;
    int outcome = 0;
    auto turn = [&] {
        page->runJavaScript(rowsScript, QWebEngineScript::ApplicationWorld, [&](const QVariant &answer) {
            const QStringList lines = answer.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            grid += lines;
            std::printf("page %d: %lld lines read\n", ++pages, (long long)lines.size());
            std::fflush(stdout);
            page->runJavaScript(nextScript, QWebEngineScript::ApplicationWorld, [&](const QVariant &next) {
                const QString address = next.toString();
                // Loads are started outside the engine's callback.
                QTimer::singleShot(0, page, [&, address] {
                    if (address.isEmpty())
                        QCoreApplication::quit();
                    else
                        page->load(QUrl(address));
                });
            });
        });
    };
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool ok) {
        if (!ok) {
            std::fprintf(stderr, "anchor: %s did not load\n", qPrintable(page->url().toString()));
            outcome = 2;
            QCoreApplication::quit();
        } else if (pages > 0) {
            turn();
        } else {
            // The engine runs a hidden page slower: such a page would be no anchor.
            page->runJavaScript(QStringLiteral("document.visibilityState"), QWebEngineScript::ApplicationWorld,
                                [&](const QVariant &state) {
                                    if (state.toString() == QLatin1String("visible")) {
                                        turn();
                                        return;
                                    }
                                    std::fprintf(stderr, "anchor: the page is %s, not visible\n",
                                                 qPrintable(state.toString()));
                                    outcome = 3;
                                    QCoreApplication::quit();
                                });
        }
    });
    page->load(start);
    QCoreApplication::exec();
    return outcome;
}

// Lines read over the run, from the "page N: L lines read..." lines.
qint64 LinesRead(const Bench::ChildRun &run)
{
    qint64 lines = 0;
    for (const QByteArray &line : run.pageLines)
        lines += line.split(' ').value(2).toLongLong();
    return lines;
}

void PrintSpread(const char *key, const std::vector<double> &values, int decimals)
{
    const Bench::Spread s = Bench::spreadOf(values);
    std::printf("%s_median %.*f\n%s_min %.*f\n%s_max %.*f\n", key, decimals, s.median, key, decimals, s.min, key,
                decimals, s.max);
}
}

int main(int argc, char *argv[])
{
    // As Vintra prepares the engine for a capture without a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's sandbox refuses to run as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3 --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext=false"));
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("vintra"), QStringLiteral("The program."), QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("template"), QStringLiteral("The demo template library."), QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("pages"), QStringLiteral("Pages of the site."), QStringLiteral("N"), QStringLiteral("200")});
    parser.addOption({QStringLiteral("records"), QStringLiteral("Records a page."), QStringLiteral("N"), QStringLiteral("25")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Runs of each."), QStringLiteral("N"), QStringLiteral("4")});
    parser.addOption({QStringLiteral("anchor"), QStringLiteral("Be the bare engine: turn the pages from URL."),
                      QStringLiteral("URL")});
    parser.process(app);
    if (parser.isSet(QStringLiteral("anchor")))
        return RunAnchor(QUrl(parser.value(QStringLiteral("anchor"))));

    const int pages = parser.value(QStringLiteral("pages")).toInt();
    const int records = parser.value(QStringLiteral("records")).toInt();
    const int rounds = parser.value(QStringLiteral("rounds")).toInt();
    if (!parser.isSet(QStringLiteral("vintra")) || !parser.isSet(QStringLiteral("template")) || pages < 2
        || records < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: vintra_bench_capture --vintra PATH --template PATH [--pages N] [--records N] "
                             "[--rounds N]\n");
        return 1;
    }

    QTemporaryDir folder;
    WriteSite(folder.path(), pages, records);
    TestHttpServer site;
    site.sendUncompressed();
    site.serveDirectory(QStringLiteral("/"), folder.path());
    site.start();
    const QString start = site.url(QStringLiteral("/results-1.html")).toString();
    const QString out = folder.filePath(QStringLiteral("capture.csv"));
    const QStringList anchorArguments{QStringLiteral("--anchor"), start};
    const QString journal = folder.filePath(QStringLiteral("journal.sqlite"));
    const QStringList vintraArguments{QStringLiteral("--capture"), parser.value(QStringLiteral("template")),
                                      QStringLiteral("--start"), start, QStringLiteral("--out"), out,
                                      QStringLiteral("--journal"), journal};

    Bench::adoptOrphans();
    const double loadStart = Bench::loadAverage();
    std::vector<double> anchorMs, vintraMs, ratio, anchorCpu, vintraCpu, cpuRatio, anchorRunCpu, vintraRunCpu;
    for (int round = 0; round < rounds; ++round) {
        Bench::ChildRun anchor, vintra;
        const bool anchorFirst = round % 2 == 0;
        for (const QString &file : {out, journal, journal + QStringLiteral("-wal"), journal + QStringLiteral("-shm")})
            QFile::remove(file);
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == anchorFirst)
                anchor = Bench::runChild(QCoreApplication::applicationFilePath(), anchorArguments, pages);
            else
                vintra = Bench::runChild(parser.value(QStringLiteral("vintra")), vintraArguments, pages);
        }
        const qint64 expected = qint64(pages) * records;
        if (!anchor.finished || !vintra.finished || anchor.pages() != pages || vintra.pages() != pages
            || LinesRead(anchor) != expected || LinesRead(vintra) != expected) {
            std::fprintf(stderr, "round %d: the anchor read %d pages (%lld lines, exit %d), Vintra %d pages (%lld "
                                 "lines, exit %d); %d pages of %d records expected\n%s%s",
                         round + 1, anchor.pages(), (long long)LinesRead(anchor), anchor.exitCode, vintra.pages(),
                         (long long)LinesRead(vintra), vintra.exitCode, pages, records, anchor.errorText.constData(),
                         vintra.errorText.constData());
            return 2;
        }
        anchorMs.push_back(anchor.wallMsPerPage);
        vintraMs.push_back(vintra.wallMsPerPage);
        ratio.push_back(vintra.wallMsPerPage / anchor.wallMsPerPage);
        anchorCpu.push_back(anchor.cpuMsPerPage);
        vintraCpu.push_back(vintra.cpuMsPerPage);
        cpuRatio.push_back(vintra.cpuMsPerPage / anchor.cpuMsPerPage);
        anchorRunCpu.push_back(anchor.cpuS);
        vintraRunCpu.push_back(vintra.cpuS);
        std::fprintf(stderr,
                     "round %d (%s first): anchor %.1f ms a page (CPU %.1f ms; run %.1f s, CPU %.1f s), Vintra %.1f ms "
                     "a page (CPU %.1f ms; run %.1f s, CPU %.1f s): ratio %.2f, CPU %.2f; load %.2f\n",
                     round + 1, anchorFirst ? "anchor" : "Vintra", anchor.wallMsPerPage, anchor.cpuMsPerPage,
                     anchor.wallS, anchor.cpuS, vintra.wallMsPerPage, vintra.cpuMsPerPage, vintra.wallS, vintra.cpuS,
                     ratio.back(), cpuRatio.back(), Bench::loadAverage());
        if (anchor.strayProcesses + vintra.strayProcesses > 0)
            std::fprintf(stderr, "  engine processes left at exit, waited for: anchor %d, Vintra %d\n",
                         anchor.strayProcesses, vintra.strayProcesses);
    }
    std::printf("capture_pages %d\ncapture_records_per_page %d\ncapture_rounds %d\n", pages, records, rounds);
    PrintSpread("capture_anchor_ms_per_page", anchorMs, 2);
    PrintSpread("capture_vintra_ms_per_page", vintraMs, 2);
    PrintSpread("capture_ratio", ratio, 2);
    PrintSpread("capture_anchor_cpu_ms_per_page", anchorCpu, 2);
    PrintSpread("capture_vintra_cpu_ms_per_page", vintraCpu, 2);
    PrintSpread("capture_cpu_ratio", cpuRatio, 2);
    PrintSpread("capture_anchor_run_cpu_s", anchorRunCpu, 2);
    PrintSpread("capture_vintra_run_cpu_s", vintraRunCpu, 2);
    std::printf("capture_load_start %.2f\ncapture_load_end %.2f\n", loadStart, Bench::loadAverage());
    return 0;
}
