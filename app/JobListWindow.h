#pragma once

#include "HeadlessCapture.h"
#include "JobProgressModel.h"

#include <QDialog>
#include <QIODevice>
#include <QString>
#include <QTextStream>

#include <functional>
#include <memory>

class JobListSession;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;

// What the job list writes, line by line, for the window's details.
class TextSink : public QIODevice {
public:
    explicit TextSink(std::function<void(const QString &)> onText);

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    std::function<void(const QString &)> onText_;
};

// "Run a job list...": the lines of a JOBS.tsv run with the active template,
// each a capture of its own, with a table of their progress; the results go
// to a file per job in a folder or to a PostgreSQL database. The jobs run in
// browsers of their own, out of sight: the main window stays free.
class JobListWindow : public QDialog {
public:
    // capture: the template and the options every job runs with.
    JobListWindow(HeadlessOptions capture, const QString &templateName, QWidget *parent = nullptr);
    ~JobListWindow() override;

    // The template and options of the next start (not of jobs under way).
    void setCapture(HeadlessOptions capture, const QString &templateName);

    // Reads the list and starts its jobs; false, with the cause shown, when
    // it cannot (nothing ran then).
    bool startJobs();
    void stopJobs();
    bool isRunning() const;
    // The program ends: the window closes with jobs under way, which stop
    // where they are and go on at the list's next start.
    void programEnds() { programEnds_ = true; }
    const JobProgressModel &progress() const { return progress_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void buildWidgets();
    void chooseJobList();
    void chooseFolder();
    void showSummary();
    void sessionFinished(int exitCode);
    void setRunning(bool running);
    void showText(const QString &text);

    HeadlessOptions capture_;
    JobProgressModel progress_;
    TextSink outSink_;
    TextSink errSink_;
    QTextStream out_;
    QTextStream err_;
    std::unique_ptr<JobListSession> session_;
    QString problems_; // what the list wrote to err while it was checked
    bool programEnds_ = false;

    QLineEdit *edJobList = nullptr;
    QPushButton *btnJobListChoose = nullptr;
    QPushButton *btnJobFolderChoose = nullptr;
    QRadioButton *rbJobFiles = nullptr;
    QLineEdit *edJobOutDir = nullptr;
    QRadioButton *rbJobDatabase = nullptr;
    QLineEdit *edJobResults = nullptr;
    QSpinBox *spJobsAtOnce = nullptr;
    QTableView *tvJobs = nullptr;
    QLabel *lbJobSummary = nullptr;
    QPlainTextEdit *mmJobLog = nullptr;
    QPushButton *btnJobStart = nullptr;
    QPushButton *btnJobStop = nullptr;
    QPushButton *btnJobClose = nullptr;
};
