#pragma once

// Shared by the journal tests: steps run on a grid through the journal and
// on a plain grid, to compare the two; a read-only folder for root too.

#include "journal/CaptureJournal.h"

#include "grid/Dedupe.h"
#include "grid/GridColumns.h"
#include "grid/GridModel.h"

#include <QtTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace JournalFixtures {
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);
const QChar kSign(0x00A4);

inline QStringList flatRows(const GridModel &grid)
{
    QStringList rows;
    for (int r = 0; r < grid.rowCount(); ++r)
        rows << grid.FlatRowText(r);
    return rows;
}

inline void shape(GridModel &grid)
{
    WriteColumnHeaders(grid, 3, QStringLiteral("Name|City|Phone"));
    GetColWidths(grid, 3, QStringLiteral("180|90|"));
}

// A script of grid steps, one a line:
//   page ROW ROW ...   rows as record lines (fields joined by "¤"), then a commit
//   sort COLUMN asc|desc
//   delete ROW ...      the rows with these flat texts
//   dedupe KEYS         the template's key list, as "1|0"
//   clear
//   undo
// The same steps drive a grid through the journal and a plain grid, where
// an undo means the last removal never happened.
class Script {
public:
    explicit Script(CaptureJournal &journal, GridModel &grid) : journal_(journal), grid_(grid) {}

    void run(const QStringList &steps)
    {
        for (const QString &step : steps) {
            const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QString verb = words.value(0);
            if (verb == QLatin1String("page")) {
                for (const QString &line : words.mid(1))
                    journal_.addRow(line.split(kSign));
                ++pages_;
                journal_.commitPage(pages_, QStringLiteral("http://127.0.0.1/p%1").arg(pages_), QString());
            } else if (verb == QLatin1String("sort")) {
                grid_.sortByColumn(words[1].toInt(), order(words[2]));
                journal_.recordSort(words[1].toInt(), order(words[2]));
            } else if (verb == QLatin1String("delete")) {
                journal_.deleteRows(positionsOf(grid_, words.mid(1)));
            } else if (verb == QLatin1String("dedupe")) {
                journal_.deduplicate(GetDupes(3, words.value(1)));
            } else if (verb == QLatin1String("clear")) {
                journal_.clearGrid();
            } else if (verb == QLatin1String("undo")) {
                journal_.undo();
                for (qsizetype i = done_.size() - 1; i >= 0; --i) {
                    if (isRemoval(done_[i])) {
                        done_.removeAt(i);
                        break;
                    }
                }
                continue;
            } else {
                QTest::qFail(qPrintable(QStringLiteral("unknown step ") + step), __FILE__, __LINE__);
            }
            done_ << step;
        }
    }

    // The grid the steps give, with each undone removal left out.
    void expected(GridModel &grid) const
    {
        shape(grid);
        for (const QString &step : done_) {
            const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QString verb = words.value(0);
            if (verb == QLatin1String("page"))
                for (const QString &line : words.mid(1))
                    grid.addRow(line.split(kSign));
            else if (verb == QLatin1String("sort"))
                grid.sortByColumn(words[1].toInt(), order(words[2]));
            else if (verb == QLatin1String("delete"))
                grid.removeRows(positionsOf(grid, words.mid(1)));
            else if (verb == QLatin1String("dedupe"))
                Deduplicate(grid, GetDupes(3, words.value(1)));
            else if (verb == QLatin1String("clear"))
                grid.clear();
        }
    }

private:
    static Qt::SortOrder order(const QString &word)
    {
        return word == QLatin1String("desc") ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    static bool isRemoval(const QString &step)
    {
        return step.startsWith(QLatin1String("delete")) || step.startsWith(QLatin1String("dedupe"))
            || step.startsWith(QLatin1String("clear"));
    }
    static QList<int> positionsOf(const GridModel &grid, const QStringList &lines)
    {
        QList<int> positions;
        for (const QString &line : lines)
            for (int r = 0; r < grid.rowCount(); ++r)
                if (grid.FlatRowText(r) == line) {
                    positions << r;
                    break;
                }
        return positions;
    }

    CaptureJournal &journal_;
    GridModel &grid_;
    QStringList done_;
    int pages_ = 0;
};

// Permission checks apply to root too while this is alive.
class WithoutFileOverride {
public:
    WithoutFileOverride()
    {
        if (geteuid() != 0)
            return;
        syscall(SYS_capget, &header_, data_);
        __user_cap_data_struct reduced[2] = {data_[0], data_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        active_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutFileOverride()
    {
        if (active_)
            syscall(SYS_capset, &header_, data_);
    }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data_[2]{};
    bool active_ = false;
};

} // namespace JournalFixtures
