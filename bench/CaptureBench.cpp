// Page turns: the time a page takes with the bare engine against the time it
// takes in Vintra's capture without a window, on one generated local site.
//
// The bare engine is a plain QWebEnginePage loop: load a page, run the demo
// template's extraction script, read the next link, load it. Vintra is the
// real program (`vintra --capture`) with the demo template library, which
// runs the same scripts. Both take the same pages from the same server; the
// two are run in turns so that a busy machine slows both alike. The time
// per page is taken between the first page read and the last, so that
// start-up is not counted.
//
//   vintra_bench_capture --vintra BUILD/bin/vintra --template BUILD/bin/templates/DemoDirectory.qtp
//                        [--pages 300] [--records 25] [--rounds 3]
// prints "key value" lines.
#include "TestHttpServer.h"
#include "templates/DemoSite.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <algorithm>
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

struct Timing {
    double msPerPage = 0;
    int pages = 0;
    qint64 rows = 0;
};

// Milliseconds from the first page read to the last, per page turned.
double PerPage(const std::vector<qint64> &stamps)
{
    if (stamps.size() < 2)
        return 0;
    return double(stamps.back() - stamps.front()) / double(stamps.size() - 1);
}

Timing RunBare(const QUrl &start)
{
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    const QString rowsScript = QString::fromStdString(demo::resultRowsScript());
    const QString nextScript = QString::fromUtf8(demo::NextLinkScript.data(), qsizetype(demo::NextLinkScript.size()));
    std::vector<qint64> stamps;
    qint64 rows = 0;
    QStringList grid;
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [&](bool ok) {
        if (!ok) {
            loop.quit();
            return;
        }
        page.runJavaScript(rowsScript, QWebEngineScript::ApplicationWorld, [&](const QVariant &answer) {
            const QStringList lines = answer.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            rows += lines.size();
            grid += lines;
            stamps.push_back(clock.elapsed());
            page.runJavaScript(nextScript, QWebEngineScript::ApplicationWorld, [&](const QVariant &next) {
                const QString address = next.toString();
                // Loads are started outside the engine's callback.
                QTimer::singleShot(0, &page, [&, address] {
                    if (address.isEmpty())
                        loop.quit();
                    else
                        page.load(QUrl(address));
                });
            });
        });
    });
    clock.start();
    page.load(start);
    loop.exec();
    return {PerPage(stamps), int(stamps.size()), rows};
}

Timing RunVintra(const QString &vintra, const QString &templatePath, const QUrl &start, const QString &out)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(vintra, {QStringLiteral("--capture"), templatePath, QStringLiteral("--start"), start.toString(),
                           QStringLiteral("--out"), out});
    std::vector<qint64> stamps;
    QElapsedTimer clock;
    clock.start();
    QByteArray pending;
    qint64 rows = 0;
    auto take = [&] {
        pending += process.readAllStandardOutput();
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("page ")) {
                stamps.push_back(clock.elapsed());
                // "page N: L lines read, A rows added, G rows in grid"
                const QList<QByteArray> words = line.split(' ');
                if (words.size() >= 10)
                    rows = words.at(8).toLongLong();
            }
        }
    };
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(1000);
        take();
    }
    take();
    return {PerPage(stamps), int(stamps.size()), rows};
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's sandbox refuses to run as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3 --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("vintra"), QStringLiteral("The program."), QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("template"), QStringLiteral("The demo template library."), QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("pages"), QStringLiteral("Pages of the site."), QStringLiteral("N"), QStringLiteral("300")});
    parser.addOption({QStringLiteral("records"), QStringLiteral("Records a page."), QStringLiteral("N"), QStringLiteral("25")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Runs of each."), QStringLiteral("N"), QStringLiteral("3")});
    parser.process(app);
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
    site.serveDirectory(QStringLiteral("/"), folder.path());
    site.start();
    const QUrl start = site.url(QStringLiteral("/results-1.html"));
    const QString out = folder.filePath(QStringLiteral("capture.csv"));

    std::vector<double> bare, vintra;
    for (int round = 0; round < rounds; ++round) {
        const Timing b = RunBare(start);
        const Timing v = RunVintra(parser.value(QStringLiteral("vintra")), parser.value(QStringLiteral("template")),
                                   start, out);
        if (b.pages != pages || v.pages != pages || v.rows != qint64(pages) * records || b.rows != v.rows) {
            std::fprintf(stderr, "round %d: the bare engine read %d pages (%lld rows), Vintra %d pages (%lld rows); "
                                 "%d pages of %d records expected\n",
                         round + 1, b.pages, (long long)b.rows, v.pages, (long long)v.rows, pages, records);
            return 2;
        }
        bare.push_back(b.msPerPage);
        vintra.push_back(v.msPerPage);
        std::fprintf(stderr, "round %d: bare %.1f ms a page, Vintra %.1f ms a page\n", round + 1, b.msPerPage,
                     v.msPerPage);
    }
    const double bareMedian = Median(bare);
    const double vintraMedian = Median(vintra);
    std::printf("capture_pages %d\n", pages);
    std::printf("capture_bare_ms_per_page %.2f\n", bareMedian);
    std::printf("capture_vintra_ms_per_page %.2f\n", vintraMedian);
    std::printf("capture_ratio %.2f\n", bareMedian > 0 ? vintraMedian / bareMedian : 0.0);
    return 0;
}
