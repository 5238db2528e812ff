/*
 * A dialog that runs a job list with the window's capture options. The user picks a jobs file and
 * either a results folder or a PostgreSQL URL, and startJobs builds a JobListRequest, prepares a
 * JobListSession and starts it. The session's out and err streams write into two TextSink devices
 * that append to the log, with err also collecting the text shown when prepare refuses. Job events
 * feed the JobProgressModel behind the table and the summary label, and finished re-enables the
 * form. The session is kept until the next start or the window's end, and the window will not
 * close while it runs.
 */
#include "JobListWindow.h"

#include "JobListRun.h"
#include "JobListSession.h"
#include "texts/MessageTexts.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

// A write-only QIODevice that hands each block it receives to onText_, decoded as UTF-8, so a
// QTextStream can write into the window.
TextSink::TextSink(std::function<void(const QString &)> onText) : onText_(std::move(onText))
{
    // Opened here so the streams built on it can write at once; Unbuffered passes each write
    // straight to writeData.
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 TextSink::writeData(const char *data, qint64 size)
{
    onText_(QString::fromUtf8(data, size));
    // Returning the full size tells the stream that every byte was taken.
    return size;
}

JobListWindow::JobListWindow(HeadlessOptions capture, const QString &templateName, QWidget *parent)
    : QDialog(parent), capture_(std::move(capture)), progress_(this),
      outSink_([this](const QString &text) { showText(text); }),
      errSink_([this](const QString &text) {
          // problems_ gathers everything written to err; startJobs shows it when a list is
          // refused.
          problems_ += text;
          showText(text);
      }),
      out_(&outSink_), err_(&errSink_)
{
    setObjectName(QStringLiteral("JobListWindow"));
    resize(640, 520);
    buildWidgets();

    connect(btnJobListChoose, &QPushButton::clicked, this, &JobListWindow::chooseJobList);
    connect(btnJobFolderChoose, &QPushButton::clicked, this, &JobListWindow::chooseFolder);
    connect(btnJobStart, &QPushButton::clicked, this, [this] { startJobs(); });
    connect(btnJobStop, &QPushButton::clicked, this, &JobListWindow::stopJobs);
    connect(btnJobClose, &QPushButton::clicked, this, &JobListWindow::reject);
    // The folder field is usable only with per-job files, and the URL field only with the
    // database.
    const auto showResultsChoice = [this] {
        edJobOutDir->setEnabled(rbJobFiles->isChecked());
        edJobResults->setEnabled(rbJobDatabase->isChecked());
    };
    // Only rbJobFiles is connected: both radio buttons share this parent, so Qt's auto-exclusivity
    // toggles it whenever either one changes.
    connect(rbJobFiles, &QRadioButton::toggled, this, showResultsChoice);
    showResultsChoice();
    // With no session yet, isRunning is false, so the form is enabled, Stop is disabled and
    // setCapture below takes the options.
    setRunning(false);
    setCapture(capture_, templateName);
}

void JobListWindow::buildWidgets()
{
    auto *form = new QFormLayout;
    auto *listRow = new QHBoxLayout;
    edJobList = new QLineEdit(this);
    edJobList->setObjectName(QStringLiteral("edJobList"));
    edJobList->setPlaceholderText(QStringLiteral("JOBS.tsv"));
    btnJobListChoose = new QPushButton(sJobListChoose, this);
    btnJobListChoose->setObjectName(QStringLiteral("btnJobListChoose"));
    listRow->addWidget(edJobList);
    listRow->addWidget(btnJobListChoose);
    form->addRow(sJobListFile, listRow);

    auto *folderRow = new QHBoxLayout;
    rbJobFiles = new QRadioButton(sJobListPerJobFiles, this);
    rbJobFiles->setObjectName(QStringLiteral("rbJobFiles"));
    rbJobFiles->setChecked(true);
    edJobOutDir = new QLineEdit(this);
    edJobOutDir->setObjectName(QStringLiteral("edJobOutDir"));
    btnJobFolderChoose = new QPushButton(sJobListChoose, this);
    btnJobFolderChoose->setObjectName(QStringLiteral("btnJobFolderChoose"));
    folderRow->addWidget(edJobOutDir);
    folderRow->addWidget(btnJobFolderChoose);
    form->addRow(rbJobFiles, folderRow);

    rbJobDatabase = new QRadioButton(sJobListDatabase, this);
    rbJobDatabase->setObjectName(QStringLiteral("rbJobDatabase"));
    edJobResults = new QLineEdit(this);
    edJobResults->setObjectName(QStringLiteral("edJobResults"));
    edJobResults->setPlaceholderText(QStringLiteral("postgresql://user@host/database"));
    form->addRow(rbJobDatabase, edJobResults);

    spJobsAtOnce = new QSpinBox(this);
    spJobsAtOnce->setObjectName(QStringLiteral("spJobsAtOnce"));
    // The window allows 1 to 4 jobs at once, fewer than the 16 the command line accepts.
    spJobsAtOnce->setRange(1, 4);
    spJobsAtOnce->setMaximumWidth(spJobsAtOnce->sizeHint().width() * 2);
    form->addRow(sJobListAtOnce, spJobsAtOnce);

    tvJobs = new QTableView(this);
    tvJobs->setObjectName(QStringLiteral("tvJobs"));
    tvJobs->setModel(&progress_);
    tvJobs->verticalHeader()->hide();
    tvJobs->horizontalHeader()->setSectionResizeMode(JobProgressModel::JobColumn, QHeaderView::Stretch);
    tvJobs->setSelectionBehavior(QAbstractItemView::SelectRows);

    lbJobSummary = new QLabel(this);
    lbJobSummary->setObjectName(QStringLiteral("lbJobSummary"));
    lbJobSummary->setWordWrap(true);

    mmJobLog = new QPlainTextEdit(this);
    mmJobLog->setObjectName(QStringLiteral("mmJobLog"));
    mmJobLog->setReadOnly(true);
    // Keeps at most 5000 lines of log, dropping the oldest ones.
    mmJobLog->setMaximumBlockCount(5000);
    mmJobLog->setMaximumHeight(110);
    mmJobLog->setPlaceholderText(sJobListDetails);

    auto *buttons = new QDialogButtonBox(this);
    btnJobStart = buttons->addButton(sJobListStart, QDialogButtonBox::ActionRole);
    btnJobStart->setObjectName(QStringLiteral("btnJobStart"));
    btnJobStop = buttons->addButton(sJobListStop, QDialogButtonBox::ActionRole);
    btnJobStop->setObjectName(QStringLiteral("btnJobStop"));
    btnJobClose = buttons->addButton(sClose, QDialogButtonBox::RejectRole);
    btnJobClose->setObjectName(QStringLiteral("btnJobClose"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(tvJobs, 1);
    layout->addWidget(lbJobSummary);
    layout->addWidget(mmJobLog);
    layout->addWidget(buttons);

}

void JobListWindow::setCapture(HeadlessOptions capture, const QString &templateName)
{
    // While a session runs, its request already holds a copy of the options, so new ones are
    // ignored and the title keeps the old template's name.
    if (isRunning())
        return;
    capture_ = std::move(capture);
    setWindowTitle(sJobListTitle.arg(templateName));
}

JobListWindow::~JobListWindow()
{
    // Jobs under way end here, with the program: what they took is in their
    // journals, and the list's next start goes on with them. The workers'
    // cores go before the streams they write to.
    if (isRunning())
        session_->stop();
    session_.reset();
}

void JobListWindow::chooseJobList()
{
    const QString file = QFileDialog::getOpenFileName(this, sJobListFile, edJobList->text(),
                                                      QStringLiteral("Job lists (*.tsv *.txt);;All files (*)"));
    if (file.isEmpty())
        return;
    edJobList->setText(file);
    // The results of a list go beside it, in a folder of its name, unless
    // the user chose another.
    if (edJobOutDir->text().isEmpty()) {
        const QFileInfo list(file);
        // For example, /data/shops.tsv gives /data/shops; completeBaseName drops only the last
        // suffix.
        edJobOutDir->setText(list.absolutePath() + QLatin1Char('/') + list.completeBaseName());
    }
}

void JobListWindow::chooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, sJobListPerJobFiles, edJobOutDir->text());
    // A cancelled dialog returns an empty name and leaves the field unchanged.
    if (!folder.isEmpty())
        edJobOutDir->setText(folder);
}

bool JobListWindow::startJobs()
{
    if (isRunning())
        return false;
    const QString jobsFile = edJobList->text().trimmed();
    if (jobsFile.isEmpty()) {
        lbJobSummary->setText(sJobListNoFile);
        return false;
    }
    JobListRequest request;
    request.jobsFile = jobsFile;
    request.capture = capture_;
    request.parallel = spJobsAtOnce->value();
    if (rbJobDatabase->isChecked()) {
        request.resultsUrl = edJobResults->text().trimmed();
        // Uses the same "postgres" prefix test that tells a database from a folder on the command
        // line.
        if (!request.resultsUrl.startsWith(QLatin1String("postgres"))) {
            lbJobSummary->setText(sJobListNoDatabase);
            return false;
        }
    }
    // Without a folder, the jobs' journals and files go beside the list.
    QString outDir = edJobOutDir->text().trimmed();
    if (outDir.isEmpty()) {
        const QFileInfo list(jobsFile);
        // The folder chosen here is written back to the field, so the next start shows and uses
        // it.
        outDir = list.absolutePath() + QLatin1Char('/') + list.completeBaseName();
        edJobOutDir->setText(outDir);
    }
    request.outDir = outDir;

    // Drops the previous, finished session before the log and problems_ are cleared, so only the
    // new session's err text can explain a refusal.
    session_.reset();
    mmJobLog->clear();
    problems_.clear();
    auto session = std::make_unique<JobListSession>(request, out_, err_);
    if (session->prepare() != 0) {
        progress_.setJobs({});
        // Shows what prepare wrote to err, trimmed and without its "vintra: " prefixes, and
        // empties the table.
        lbJobSummary->setText(sJobListRefused.arg(problems_.trimmed().remove(QStringLiteral("vintra: "))));
        return false;
    }
    QStringList ids;
    for (const jobs::Job &job : session->share())
        ids << job.id;
    progress_.setJobs(ids);
    // The callbacks are set before start(), so no event of the first job is missed; each one
    // updates the table row of the job's id.
    JobEvents &events = session->events();
    events.started = [this](const QString &id) { progress_.jobStarted(id); };
    events.pageTaken = [this](const QString &id, int page, int rows) { progress_.pageTaken(id, page, rows); };
    events.ended = [this](const QString &id, int code, const QString &ending, const QString &error) {
        progress_.jobEnded(id, code, ending, error);
        showSummary();
    };
    session->finished = [this](int exitCode) { sessionFinished(exitCode); };
    // Stored before start() so that isRunning, closeEvent and stopJobs see the session from its
    // first event.
    session_ = std::move(session);
    setRunning(true);
    // Shows 0 ended out of the share's job count before any job ends.
    showSummary();
    session_->start();
    return true;
}

void JobListWindow::stopJobs()
{
    if (!isRunning())
        return;
    lbJobSummary->setText(sJobListStopping);
    // Stop stays disabled until sessionFinished restores the buttons through setRunning(false).
    btnJobStop->setEnabled(false);
    session_->stop();
}

bool JobListWindow::isRunning() const { return session_ && session_->isRunning(); }

void JobListWindow::showSummary()
{
    lbJobSummary->setText(sJobListProgress.arg(progress_.ended()).arg(progress_.jobCount()));
}

void JobListWindow::sessionFinished(int exitCode)
{
    // The session is let go at the next start or with the window: this is
    // called from inside its last worker.
    setRunning(false);
    // Success needs both the done code and every job complete: with code 0 and 4 of 5 jobs
    // complete, the retry text shows 4 of 5.
    const int complete = progress_.complete();
    if (exitCode == ExitJobsDone && complete == progress_.jobCount())
        lbJobSummary->setText(sJobListEnded.arg(complete));
    else
        lbJobSummary->setText(sJobListEndedRetry.arg(complete).arg(progress_.jobCount()));
}

void JobListWindow::setRunning(bool running)
{
    btnJobStart->setEnabled(!running);
    btnJobStop->setEnabled(running);
    for (QWidget *w : {static_cast<QWidget *>(edJobList), static_cast<QWidget *>(rbJobFiles),
                       static_cast<QWidget *>(rbJobDatabase), static_cast<QWidget *>(spJobsAtOnce)})
        w->setEnabled(!running);
    // The two fields follow the radio choice only while idle; the loop above locks the radio
    // buttons themselves during a run.
    edJobOutDir->setEnabled(!running && rbJobFiles->isChecked());
    edJobResults->setEnabled(!running && rbJobDatabase->isChecked());
}

void JobListWindow::showText(const QString &text)
{
    // A line ended with Qt::endl arrives with its newline, and appendPlainText starts its own
    // block. One trailing newline is therefore dropped, and a lone newline adds nothing.
    QString lines = text;
    if (lines.endsWith(QLatin1Char('\n')))
        lines.chop(1);
    if (!lines.isEmpty())
        mmJobLog->appendPlainText(lines);
}

void JobListWindow::closeEvent(QCloseEvent *event)
{
    // The user's own close waits for the jobs; the program's end does not.
    if (isRunning() && !programEnds_) {
        // Ignoring the event keeps the window and its session open, and the label tells why.
        lbJobSummary->setText(sJobListStillRunning);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void JobListWindow::reject()
{
    // Escape or Close while jobs run would leave them without a view.
    if (isRunning()) {
        lbJobSummary->setText(sJobListStillRunning);
        return;
    }
    QDialog::reject();
}
