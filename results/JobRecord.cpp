/*
 * Formats job records as the --jobs-status table plus a totals line. Cells are flattened to one
 * line first. Widths are the longest cell per column over the header and every job, and each line
 * is padded, then stripped of trailing spaces. Totals count jobs per state, in the order states
 * first appear, and sum pages and rows.
 */
#include "JobRecord.h"

#include <QHash>
#include <QStringList>

namespace {

// CR LF is replaced before lone CR and LF so the pair becomes one space, not two; tabs go too, so
// a cell cannot break a row or shift a column.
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

QString formatJobsTable(const QList<JobRecord> &jobs)
{
    QList<QStringList> lines{{QStringLiteral("job"), QStringLiteral("state"), QStringLiteral("pages"),
                              QStringLiteral("rows"), QStringLiteral("last error")}};
    for (const JobRecord &job : jobs) {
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
        // Trailing spaces remain from the padding when the last error is empty.
        while (out.endsWith(QLatin1Char(' ')))
            out.chop(1);
        text += out + QLatin1Char('\n');
    }
    // Totals, the states in the order they first come.
    QStringList states;
    QHash<QString, int> byState;
    int pages = 0;
    // Summed as qint64, since each job's rows are.
    qint64 rows = 0;
    for (const JobRecord &job : jobs) {
        if (!byState.contains(job.state))
            states << job.state;
        ++byState[job.state];
        pages += job.pages;
        rows += job.rows;
    }
    QStringList counts;
    for (const QString &state : states)
        counts << QStringLiteral("%1 %2").arg(byState.value(state)).arg(oneLine(state));
    text += QStringLiteral("%1 jobs%2; %3 pages, %4 rows\n")
                .arg(jobs.size())
                .arg(counts.isEmpty() ? QString() : QStringLiteral(": ") + counts.join(QStringLiteral(", ")))
                .arg(pages)
                .arg(rows);
    return text;
}
