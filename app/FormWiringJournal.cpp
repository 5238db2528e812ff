// The window's side of the capture journal: the offer to restore unsaved
// rows at start, Undo, "Resume last capture", saves marked in the journal
// and the word at closing that unsaved rows are kept.
#include "TfrmVintra.h"

#include "JournalKeeper.h"
#include "SaveDialogHost.h"
#include "VintraCore.h"
#include "browser/Pictures.h"
#include "capture/CaptureRun.h"
#include "capture/ExtraDataCollection.h"
#include "texts/MessageTexts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <tuple>

void TfrmVintra::wireJournal()
{
    VintraCore &c = *core_;
    // The commands' captions and hints, and their buttons' hints, in the language.
    for (const auto &[action, button, text] : {std::tuple{ui_.acUndo, "tbbUndo", sUndoCommand},
                                               std::tuple{ui_.acResume, "tbbResume", sResumeCommand}}) {
        action->setText(text);
        action->setToolTip(text);
        if (auto *shown = findChild<QToolButton *>(QLatin1String(button)))
            shown->setToolTip(text);
    }
    connect(ui_.acUndo, &QAction::triggered, this, [this] { core_->acUndoExecute(); });
    connect(ui_.acResume, &QAction::triggered, this, [this] {
        ui_.acResume->setEnabled(false);
        core_->resumeLastCapture();
    });
    connect(&c.capture(), &CaptureRun::runEnded, this, [this] { ui_.acResume->setEnabled(core_->canResume()); });
    connect(&c, &VintraCore::runSettingsResumed, this, [this] {
        // The controls show what the resumed run does.
        const bool wants = core_->extras().wantsEmail();
        const int picture = wants ? Pictures::EmailOn : Pictures::EmailOff;
        ui_.acSetWantsEmail->setChecked(wants);
        ui_.acSetWantsEmail->setProperty("imageIndex", picture);
        ui_.acSetWantsEmail->setIcon(Pictures::Img32(picture));
        ui_.cbAutoTurn->setChecked(core_->options.autoTurn);
        ui_.spSpeed->setValue(core_->options.delaySeconds);
    });
    saveHost_->onSaved = [this](const QString &fileName) { core_->journal().saved(fileName); };
    ui_.acResume->setEnabled(c.canResume());
}

void TfrmVintra::offerRestore()
{
    if (closing_)
        return;
    gridTakenUp_ = true;
    JournalKeeper &journal = core_->journal();
    if (!journal.active())
        return;
    const std::optional<UnsavedGrid> unsaved = journal.unsavedGrid();
    if (!unsaved || unsaved->rowCount == 0) {
        journal.restore(); // columns, template and a resumable run without rows to speak of
        return;
    }
    const QString when = QLocale().toString(unsaved->lastChange, QLocale::ShortFormat);
    const QString templateName = unsaved->templateName.isEmpty() ? QStringLiteral("-") : unsaved->templateName;
    QMessageBox question(QMessageBox::Question, QApplication::applicationName(),
                         sRestoreQuestion.arg(unsaved->rowCount).arg(unsaved->pageCount).arg(when, templateName),
                         QMessageBox::NoButton, this);
    question.setObjectName(QStringLiteral("restoreQuestion"));
    question.setWindowTitle(sRestoreTitle);
    QPushButton *restore = question.addButton(sRestoreButton, QMessageBox::AcceptRole);
    restore->setObjectName(QStringLiteral("restoreButton"));
    question.addButton(sDiscardButton, QMessageBox::DestructiveRole)->setObjectName(QStringLiteral("discardButton"));
    question.setDefaultButton(restore);
    question.exec();
    if (question.clickedButton() != restore) {
        journal.startFresh();
        ui_.acResume->setEnabled(false);
        return;
    }
    if (journal.restore()) {
        // The template the rows came with, so that a capture can go on.
        const QString templatePath = unsaved->templatePath;
        if (!templatePath.isEmpty() && QFileInfo::exists(templatePath))
            core_->loadtemplate(templatePath);
        core_->state.showPage(FormState::DataPage);
    }
    core_->updatecount();
    ui_.acResume->setEnabled(core_->canResume());
}

void TfrmVintra::sayWhatIsKept()
{
    const std::optional<UnsavedGrid> unsaved = core_->journal().unsavedGrid();
    if (unsaved && unsaved->rowCount > 0)
        core_->state.setStatusLine(
            sRowsKeptForNextStart.arg(unsaved->rowCount).arg(QDir::toNativeSeparators(core_->journal().path())));
}
