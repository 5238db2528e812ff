/*
 * Formats job states as the --jobs-status table: a header, then a line per job, with each cell
 * flattened to one line. Widths are measured over the header and all jobs. The last column is
 * never padded, and trailing spaces are stripped from each line.
 */
#include "JobState.h"

#include <QStringList>

namespace {

// Replacing CR LF first turns the pair into one space; tabs are replaced so a cell keeps the
// columns aligned.
QString oneLine(const QString &text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return line;
}

} // namespace

QString formatJobsTable(const QList<JobState> &jobs)
{
    QList<QStringList> lines{{QStringLiteral("job"), QStringLiteral("state"), QStringLiteral("pages"),
                              QStringLiteral("rows"), QStringLiteral("last error")}};
    for (const JobState &job : jobs) {
        lines << QStringList{oneLine(job.job), oneLine(job.state), QString::number(job.pages),
                             QString::number(job.rows), oneLine(job.lastError)};
    }
    // Every column but the last is padded; the counts sit to the right.
    const int columns = 5;
    QList<qsizetype> widths(columns, 0);
    for (const QStringList &line : lines) {
        for (int c = 0; c < columns - 1; ++c)
            widths[c] = std::max(widths[c], line.at(c).size());
    }
    QString text;
    for (const QStringList &line : lines) {
        QString out;
        for (int c = 0; c < columns; ++c) {
            const bool count = c == 2 || c == 3;
            if (c == columns - 1)
                out += line.at(c);
            else if (count)
                out += line.at(c).rightJustified(widths[c]) + QStringLiteral("  ");
            else
                out += line.at(c).leftJustified(widths[c]) + QStringLiteral("  ");
        }
        // An empty last error leaves only padding at the end of the line, which this removes.
        while (out.endsWith(QLatin1Char(' ')))
            out.chop(1);
        text += out + QLatin1Char('\n');
    }
    return text;
}
