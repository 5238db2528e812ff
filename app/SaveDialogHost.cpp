#include "SaveDialogHost.h"

#include "FormState.h"
#include "ProgramLanguage.h"
#include "texts/MessageTexts.h"
#include "texts/Notices.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>

SaveDialogHost::SaveDialogHost(QWidget *window, FormState &state, Notices &notices)
    : window_(window), state_(state), notices_(notices)
{
}

SaveDialogHost::~SaveDialogHost() { delete progress_.data(); }

void SaveDialogHost::showMessage(const QString &text) { notices_.showMessage(text); }

void SaveDialogHost::setControlMemo(const QString &text) { state_.setControlMemo(text); }

namespace {
// The extension a file type of the dialog writes, from its pattern: "csv"
// for "Text CSV file (*.csv)".
QString SuffixOfFilter(const QString &filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A typed name ending in the extension of another of the dialog's types
// takes the one of the type just chosen; any other name is left as typed.
QString NameForSuffix(const QString &name, const QStringList &suffixes, const QString &suffix)
{
    for (const QString &other : suffixes)
        if (!other.isEmpty() && name.endsWith(QLatin1Char('.') + other, Qt::CaseInsensitive))
            return name.left(name.size() - other.size()) + suffix;
    return name;
}
}

std::optional<SaveDialogAnswer> SaveDialogHost::askSaveFileName(const SaveDialogRequest &request)
{
    QFileDialog sd(window_, sSaveTitle);
    sd.setObjectName(QStringLiteral("sd"));
    // The program's own dialog, so that the name follows the type chosen.
    sd.setOption(QFileDialog::DontUseNativeDialog, true);
    ListFilesInLanguage(sd);
    sd.setAcceptMode(QFileDialog::AcceptSave);
    sd.setFileMode(QFileDialog::AnyFile);
    sd.setNameFilters(request.filters);
    sd.selectNameFilter(request.filters.value(request.filterIndex - 1));
    sd.setDefaultSuffix(request.defaultSuffix);
    // The command asks about the file it will really write.
    sd.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QString folder = QFileInfo(request.fileName).isAbsolute() ? QFileInfo(request.fileName).absolutePath()
                           : lastFolder_.isEmpty()                  ? QDir::homePath()
                                                                    : lastFolder_;
    sd.setDirectory(folder);
    // Before any save the command proposes a bare placeholder: a name that
    // says what the rows are and when they were taken is proposed instead.
    QString proposed = QFileInfo(request.fileName).fileName();
    if (!QFileInfo(request.fileName).isAbsolute() && firstName)
        proposed = firstName() + QLatin1Char('.') + request.defaultSuffix;
    sd.selectFile(proposed);

    QStringList suffixes;
    for (const QString &filter : request.filters)
        suffixes << SuffixOfFilter(filter);
    QObject::connect(&sd, &QFileDialog::filterSelected, &sd, [&sd, suffixes, request](const QString &filter) {
        const QString suffix = suffixes.value(request.filters.indexOf(filter));
        if (suffix.isEmpty())
            return;
        sd.setDefaultSuffix(suffix);
        if (auto *name = sd.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(NameForSuffix(name->text(), suffixes, suffix));
    });

    if (sd.exec() != QDialog::Accepted || sd.selectedFiles().isEmpty())
        return std::nullopt;
    SaveDialogAnswer answer;
    answer.fileName = sd.selectedFiles().constFirst();
    answer.filterIndex = qMax(0, request.filters.indexOf(sd.selectedNameFilter())) + 1;
    lastFolder_ = QFileInfo(answer.fileName).absolutePath();
    return answer;
}

bool SaveDialogHost::confirmReplace(const QString &fileName)
{
    QMessageBox question(QMessageBox::Question, QApplication::applicationName(),
                         sReplaceFile.arg(QDir::toNativeSeparators(fileName)), QMessageBox::Yes | QMessageBox::No,
                         window_);
    question.setObjectName(QStringLiteral("replaceQuestion"));
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

void SaveDialogHost::reportSaved(const QString &fileName, qint64 rows, const QString &changes)
{
    QString line = sRowsSaved.arg(QString::number(rows), QDir::toNativeSeparators(fileName));
    if (!changes.isEmpty())
        line += QStringLiteral("; ") + changes;
    state_.setStatusLine(line);
    if (onSaved)
        onSaved(fileName);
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
        progress_ = new QProgressDialog(sSaving.arg(QFileInfo(currentFile_).fileName()), sCancel, 0, 1000, window_);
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

QString FirstSaveName(const QString &templateName, const QDate &day)
{
    QString name;
    for (const QChar ch : templateName)
        name += (ch.isPrint() && !QStringLiteral("/\\:*?\"<>|").contains(ch)) ? ch : QLatin1Char(' ');
    name = name.simplified();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("Vintra");
    return name.left(100) + QLatin1Char(' ') + day.toString(Qt::ISODate);
}
