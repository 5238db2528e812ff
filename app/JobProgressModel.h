#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// The jobs of a list as the window shows them: one line a job, with its
// state, the pages taken and the rows in its grid. Fed by a job list's
// events; plain logic, no window.
class JobProgressModel : public QAbstractTableModel {
public:
    enum Column { JobColumn, StateColumn, PagesColumn, RowsColumn, ColumnCount };
    enum class State { Waiting, Running, Done, DoneBefore, NothingFound, ToRunAgain };

    explicit JobProgressModel(QObject *parent = nullptr);

    // A new list: every job waiting.
    void setJobs(const QStringList &ids);
    void jobStarted(const QString &id);
    void pageTaken(const QString &id, int page, int rowsInGrid);
    // code: the job's own exit code (0 complete, 6 nothing found, others:
    // to run again); why: the cause, shown as the state's tip.
    void jobEnded(const QString &id, int code, const QString &ending, const QString &why);

    State state(int row) const { return jobs_.at(row).state; }
    int ended() const;
    int complete() const; // done, done before or nothing found
    int jobCount() const { return int(jobs_.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Line {
        QString id;
        State state = State::Waiting;
        int pages = 0;
        int rows = 0;
        QString why;
    };
    void changed(int row);

    std::vector<Line> jobs_;
    QHash<QString, int> rowOf_;
};

QString JobStateText(JobProgressModel::State state);
