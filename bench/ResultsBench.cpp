// Pages written to the results database: a page of new rows in its own
// transaction (the pages row, then COPY), a page written again (the pages
// row finds it there), and what the capture's thread pays to hand a page to
// the writer. Prints "key value" lines for run.sh.
//
//   vintra_bench_results [--pages N] [--rows R] [--url URL]
//
// Without --url it starts a PostgreSQL server of its own (pg-start.sh) in a
// temporary folder and stops it at the end.

#include "BenchSupport.h"
#include "TestPostgres.h"
#include "results/ResultsDatabase.h"
#include "results/ResultsWriter.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace Bench;

namespace {

const QStringList kCaptions{"Name", "Street", "City", "Postcode", "Phone", "Email", "Web site", "Category"};

// R rows of 8 values of 10 to 40 characters, some with tabs and accents.
QList<QStringList> pageRows(int page, int rows)
{
    QList<QStringList> result;
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < kCaptions.size(); ++c) {
            QString value = QStringLiteral("p%1 r%2 c%3 ").arg(page).arg(r).arg(c);
            value += QString((page + r * 7 + c * 13) % 30, QChar(c == 3 ? 0x00E9 : 'x'));
            if (c == 6)
                value += QStringLiteral("\tand more");
            row << value;
        }
        result << row;
    }
    return result;
}

double perSecond(int count, double ms)
{
    return ms > 0 ? count * 1000.0 / ms : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int pages = 400;
    int rows = 25;
    QString url;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--pages"))
            pages = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--url"))
            url = args[i + 1];
    }

    QTemporaryDir folder;
    std::unique_ptr<TestPostgres> server;
    if (url.isEmpty()) {
        server = std::make_unique<TestPostgres>(folder.path(), true);
        if (!server->ready()) {
            std::fprintf(stderr, "vintra_bench_results: %s\n", qPrintable(server->why()));
            return 1;
        }
        url = server->freshDatabase(QStringLiteral("bench"));
    }
    report("results_pages", pages);
    report("results_rows_per_page", rows);

    std::vector<QList<QStringList>> data;
    for (int page = 1; page <= pages; ++page)
        data.push_back(pageRows(page, rows));

    try {
        const QString templateName = QStringLiteral("Bench %1").arg(QCoreApplication::applicationPid());
        ResultsDatabase db(url);
        db.prepareTemplate(templateName, kCaptions);

        // New pages, one transaction each.
        std::vector<double> times;
        auto start = Clock::now();
        for (int page = 1; page <= pages; ++page) {
            const auto one = Clock::now();
            db.writePage(templateName, QStringLiteral("job"), page, QString(), data[page - 1]);
            times.push_back(msSince(one));
        }
        const double newMs = msSince(start);
        report("results_new_pages_per_s", perSecond(pages, newMs));
        report("results_new_rows_per_s", perSecond(pages * rows, newMs));
        report("results_new_page_median_ms", median(times));
        report("results_new_page_max_ms", maximum(times));

        // The same pages again, as a resumed run sends them: nothing added.
        times.clear();
        start = Clock::now();
        for (int page = 1; page <= pages; ++page) {
            const auto one = Clock::now();
            db.writePage(templateName, QStringLiteral("job"), page, QString(), data[page - 1]);
            times.push_back(msSince(one));
        }
        const double againMs = msSince(start);
        report("results_again_pages_per_s", perSecond(pages, againMs));
        report("results_again_page_median_ms", median(times));

        // Through the writer: the capture's thread only hands the page over.
        times.clear();
        ResultsWriter writer(url);
        writer.prepareTemplate(templateName, kCaptions);
        start = Clock::now();
        for (int page = 1; page <= pages; ++page) {
            const auto one = Clock::now();
            writer.enqueuePage(templateName, QStringLiteral("writer job"), page, QString(), data[page - 1]);
            times.push_back(msSince(one));
        }
        const bool complete = writer.finish(QDeadlineTimer(600000));
        const double writerMs = msSince(start);
        report("results_enqueue_median_ms", median(times));
        report("results_enqueue_max_ms", maximum(times));
        report("results_writer_pages_per_s", perSecond(pages, writerMs));
        report("results_writer_complete", complete ? 1 : 0);
    } catch (const ResultsError &error) {
        std::fprintf(stderr, "vintra_bench_results: %s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
