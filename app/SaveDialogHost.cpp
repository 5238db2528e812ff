#include "SaveDialogHost.h"

#include "state/FormState.h"
#include "state/Notices.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>

SaveDialogHost::SaveDialogHost(QWidget *window, FormState &state, Notices &notices)
    : window_(window), state_(state), notices_(notices)
{
}

SaveDialogHost::~SaveDialogHost() { delete progress_.data(); }

void SaveDialogHost::showMessage(const QString &text) { notices_.showMessage(text); }

void SaveDialogHost::setControlMemo(const QString &text) { state_.setControlMemo(text); }

std::optional<SaveDialogAnswer> SaveDialogHost::askSaveFileName(const SaveDialogRequest &request)
{
    QFileDialog sd(window_, QStringLiteral("Save as..."));
    sd.setObjectName(QStringLiteral("sd"));
    sd.setAcceptMode(QFileDialog::AcceptSave);
    sd.setFileMode(QFileDialog::AnyFile);
    sd.setNameFilters(request.filters);
    sd.selectNameFilter(request.filters.value(request.filterIndex - 1));
    sd.setDefaultSuffix(request.defaultSuffix);
    sd.setOption(QFileDialog::DontConfirmOverwrite, false);
    const QString folder = lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_;
    sd.setDirectory(folder);
    sd.selectFile(QFileInfo(request.fileName).fileName());
    if (sd.exec() != QDialog::Accepted || sd.selectedFiles().isEmpty())
        return std::nullopt;
    SaveDialogAnswer answer;
    answer.fileName = sd.selectedFiles().constFirst();
    answer.filterIndex = qMax(0, request.filters.indexOf(sd.selectedNameFilter())) + 1;
    lastFolder_ = QFileInfo(answer.fileName).absolutePath();
    return answer;
}

void SaveDialogHost::beginProgress(const QString &fileName)
{
    currentFile_ = fileName;
    clock_.start();
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

bool SaveDialogHost::updateProgress(qint64 done, qint64 total)
{
    // Only a write that lasts shows a dialog; a short one just the cursor.
    if (!progress_ && clock_.elapsed() > 400) {
        progress_ = new QProgressDialog(QStringLiteral("Saving %1...").arg(QFileInfo(currentFile_).fileName()),
                                        QStringLiteral("Cancel"), 0, 1000, window_);
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setMinimumDuration(0);
    }
    if (progress_) {
        progress_->setValue(total > 0 ? int(done * 1000 / total) : 0);
        QApplication::processEvents();
        return !progress_->wasCanceled();
    }
    return true;
}

void SaveDialogHost::endProgress()
{
    delete progress_.data();
    QApplication::restoreOverrideCursor();
}
