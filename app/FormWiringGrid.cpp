// The window's side of the grid page's commands: removing rows, deleting
// duplicates and saving, each saying what it did or why it did nothing.
#include "TfrmVintra.h"

#include "SaveDialogHost.h"
#include "VintraCore.h"
#include "export/ExportError.h"
#include "export/SaveCommand.h"
#include "grid/Dedupe.h"
#include "grid/GridModel.h"
#include "plugins/PluginText.h"
#include "plugins/TemplateActivation.h"
#include "texts/CaughtFailure.h"
#include "texts/MessageTexts.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QTableView>

#include <algorithm>

void TfrmVintra::acDeleteExecute()
{
    QList<int> rows;
    for (const QModelIndex &index : ui_.lv->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty()) {
        core_->state.setStatusLine(sNoRowSelected);
        return;
    }
    const int before = core_->lv->rowCount();
    core_->acDeleteExecute(rows);
    core_->state.setStatusLine(sRowsRemoved.arg(before - core_->lv->rowCount()));
}

void TfrmVintra::adDeduplicateExecute()
{
    // Without a template the core says so.
    if (core_->templates().active()) {
        TDupeArray flags;
        try {
            IPlugin *plugin = core_->templates().active()->Instance();
            flags = GetDupes(plugin->GetColumnCount(), PluginText(plugin->GetDupeColumns()));
        } catch (...) {
            // Without the key columns nothing is removed.
            core_->state.setStatusLine(core_->templates().callFailed("GetDupeColumns", CaughtFailureText()));
            return;
        }
        // The first flag stands for the caption, which never makes a duplicate alone.
        if (std::count(flags.begin() + std::min<std::size_t>(1, flags.size()), flags.end(), 1) == 0) {
            core_->state.setStatusLine(sNoKeyColumn);
            return;
        }
    }
    const int before = core_->lv->rowCount();
    core_->adDeduplicateExecute();
    if (core_->templates().active())
        core_->state.setStatusLine(sDuplicatesRemoved.arg(before - core_->lv->rowCount()));
}

void TfrmVintra::acSaveExecute(bool fromExcelButton)
{
    if (core_->lv->rowCount() == 0) {
        core_->state.setStatusLine(sEmptyGridNotSaved);
        return;
    }
    const CsvSeparator separator = ui_.mnTab->isChecked()         ? CsvSeparator::Tab
                                   : ui_.mnSemicolon->isChecked() ? CsvSeparator::Semicolon
                                                              : CsvSeparator::Comma;
    try {
        saveCommand_->acSaveExecute(fromExcelButton ? SaveSender::ExcelButton : SaveSender::CsvButton, separator,
                                    ui_.mnProtectFormulas->isChecked() ? FormulaProtection::On : FormulaProtection::Off);
    } catch (const ExportError &e) {
        QMessageBox::critical(this, QApplication::applicationName(), e.text());
    }
}

