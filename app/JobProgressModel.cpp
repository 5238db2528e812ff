/*
 * Keeps one line per job in a vector, with a hash from job id to row so that each event method
 * finds its line by id. An id that setJobs was not given is ignored. Each event rewrites its line
 * and marks the whole row as changed, while the counts scan every line. setJobs resets the model
 * and comes before the events of a list.
 */
#include "JobProgressModel.h"

#include "HeadlessCapture.h"
#include "JobWorker.h"
#include "texts/MessageTexts.h"

JobProgressModel::JobProgressModel(QObject *parent) : QAbstractTableModel(parent) {}

void JobProgressModel::setJobs(const QStringList &ids)
{
    beginResetModel();
    jobs_.clear();
    rowOf_.clear();
    for (const QString &id : ids) {
        // With a duplicate id the hash keeps the later row, so events reach only that line and the
        // earlier one stays Waiting.
        rowOf_.insert(id, int(jobs_.size()));
        Line line;
        line.id = id;
        jobs_.push_back(line);
    }
    endResetModel();
}

void JobProgressModel::jobStarted(const QString &id)
{
    const auto row = rowOf_.constFind(id);
    if (row == rowOf_.cend())
        return;
    jobs_[*row].state = State::Running;
    changed(*row);
}

void JobProgressModel::pageTaken(const QString &id, int page, int rowsInGrid)
{
    const auto row = rowOf_.constFind(id);
    if (row == rowOf_.cend())
        return;
    jobs_[*row].pages = page;
    jobs_[*row].rows = rowsInGrid;
    changed(*row);
}

void JobProgressModel::jobEnded(const QString &id, int code, const QString &ending, const QString &why)
{
    const auto row = rowOf_.constFind(id);
    if (row == rowOf_.cend())
        return;
    Line &line = jobs_[*row];
    // The done-before ending is told apart only under the completed code; any code but completed
    // and nothing found makes the job one to run again.
    if (code == ExitCompleted)
        line.state = ending == QLatin1String(EndingDoneBefore) ? State::DoneBefore : State::Done;
    else if (code == ExitNothingFound)
        line.state = State::NothingFound;
    else
        line.state = State::ToRunAgain;
    // An empty cause falls back to the ending: a job ended as "stopped" with no error shows
    // "stopped" as its tip.
    line.why = why.isEmpty() ? ending : why;
    changed(*row);
}

int JobProgressModel::ended() const
{
    int count = 0;
    for (const Line &line : jobs_)
        count += line.state != State::Waiting && line.state != State::Running;
    return count;
}

int JobProgressModel::complete() const
{
    int count = 0;
    for (const Line &line : jobs_)
        count += line.state == State::Done || line.state == State::DoneBefore || line.state == State::NothingFound;
    return count;
}

int JobProgressModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(jobs_.size()); }

int JobProgressModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant JobProgressModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(jobs_.size()))
        return {};
    const Line &line = jobs_[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case JobColumn:
            return line.id;
        case StateColumn:
            return JobStateText(line.state);
        case PagesColumn:
            return line.pages;
        case RowsColumn:
            return line.rows;
        }
    }
    // Only jobs to run again show their cause as a tip; the other states show none.
    if (role == Qt::ToolTipRole && index.column() == StateColumn && line.state == State::ToRunAgain)
        return line.why;
    if (role == Qt::TextAlignmentRole && (index.column() == PagesColumn || index.column() == RowsColumn))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant JobProgressModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case JobColumn:
        return sJobColumnJob;
    case StateColumn:
        return sJobColumnState;
    case PagesColumn:
        return sJobColumnPages;
    case RowsColumn:
        return sJobColumnRows;
    }
    return {};
}

// Covers columns 0 to ColumnCount - 1, so a view repaints the state, pages and rows of the line
// together.
void JobProgressModel::changed(int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); }

QString JobStateText(JobProgressModel::State state)
{
    switch (state) {
    case JobProgressModel::State::Waiting:
        return sJobWaiting;
    case JobProgressModel::State::Running:
        return sJobRunning;
    case JobProgressModel::State::Done:
        return sJobDone;
    case JobProgressModel::State::DoneBefore:
        return sJobDoneBefore;
    case JobProgressModel::State::NothingFound:
        return sJobNothingFound;
    case JobProgressModel::State::ToRunAgain:
        return sJobToRetry;
    }
    // A value outside the enum gets an empty text.
    return {};
}
