#pragma once

#include "CsvWriter.h"
#include "ExportError.h"
#include "WorkbookWriter.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

class GridModel;

// The CSV separator menu's choice, held by the window for as long as it runs.
enum class CsvSeparator { Comma, Semicolon, Tab };
QChar csvSeparatorChar(CsvSeparator separator);

// Who started the save: only the Excel button preselects the workbook type.
enum class SaveSender { ExcelButton, CsvButton, Other };

// What the save dialog is asked to show. Filter indexes count from 1:
// 1 the CSV type, 2 the workbook type.
struct SaveDialogRequest {
    QStringList filters;
    int filterIndex = 1;
    QString fileName;
    QString defaultSuffix;
};

struct SaveDialogAnswer {
    QString fileName;
    int filterIndex = 1;
};

// What the save command needs from the window.
class SaveCommandHost {
public:
    virtual ~SaveCommandHost() = default;
    // The save dialog; nothing when cancelled. The command itself asks
    // about replacing a file, once it knows the name it will write.
    virtual std::optional<SaveDialogAnswer> askSaveFileName(const SaveDialogRequest &request) = 0;
    // The file about to be written exists: true when it may be replaced.
    virtual bool confirmReplace(const QString &fileName) = 0;
    // The grid's rows were written to this file; changes says how many
    // cells were written otherwise than the grid holds them (empty: none).
    virtual void reportSaved(const QString &fileName, qint64 rows, const QString &changes) = 0;
    // A modal message, and the side-bar memo mmControl.
    virtual void showMessage(const QString &text) = 0;
    virtual void setControlMemo(const QString &text) = 0;
    // A busy indicator around each write; the window shows it only when the
    // write lasts longer than a moment. updateProgress answers false when the
    // user cancelled.
    virtual void beginProgress(const QString &fileName) = 0;
    virtual bool updateProgress(qint64 done, qint64 total) = 0;
    virtual void endProgress() = 0;
};

// Texts of the availability probe, in the side-bar memo, and of the save
// dialog's file types, as the program shows them without a language file.
extern const QString kExcelPresentText;
extern const QString kExcelAbsentText;
extern const QString kCsvFilterText;
extern const QString kWorkbookFilterText;
extern const QString kCellsWithNulText;      // %1 cells
extern const QString kFormulasProtectedText; // %1 cells

// The language file's texts of the command; held by reference, so that a
// language file applied later is used.
struct SaveCommandTexts {
    const QString &nosaveExcel1;
    const QString &nosaveExcel2;
    const QString &workbookAvailable = kExcelPresentText;
    const QString &workbookUnavailable = kExcelAbsentText;
    const QString &csvFilter = kCsvFilterText;
    const QString &workbookFilter = kWorkbookFilterText;
    const QString &cellsWithNul = kCellsWithNulText;
    const QString &formulasProtected = kFormulasProtectedText;
};

// What is said when a workbook could not be written and the rows went to a
// CSV file instead: the language file's two lines with the cause between
// them. The window and the command line say the same.
QString WorkbookFallbackMessage(const QString &nosaveExcel1, const QString &nosaveExcel2, const QString &cause);

// True: this build writes workbooks itself.
bool ExcelIsInstalledOnThisPC();

// Replaces the extension (everything from the last dot of the file-name
// part) by `extension`, which starts with a dot; a name without a dot gets
// it added.
QString ChangeFileExt(const QString &fileName, const QString &extension);

// The save command of the grid page's "Save as..." toolbar.
class SaveCommand {
public:
    SaveCommand(GridModel &grid, SaveCommandHost &host, SaveCommandTexts texts);

    // Whether the workbook type may be used; the probe's answer by default.
    void setWorkbookAvailable(bool available) { workbookAvailable_ = available; }
    void setWorkbookWriter(const WorkbookWriter &writer) { workbookWriter_ = writer; }

    // Empties mmControl and shows whether workbooks can be saved.
    void SeeIfExcelIsInstalled();

    // Asks for a file and writes the grid to it: a workbook (.xlsx) or CSV
    // (.csv), whatever extension was typed. Before replacing an existing
    // file of that name it asks, and on No the dialog comes back. A workbook
    // that cannot be written is saved as CSV instead, with a message saying
    // so. A CSV file that cannot be written raises ExportError for the window
    // to show. Each file written is reported with its row count and the
    // number of cells written otherwise than the grid holds them: U+0000 in
    // a workbook, cells given an apostrophe by formula protection in CSV.
    void acSaveExecute(SaveSender sender, CsvSeparator separator,
                       FormulaProtection protection = FormulaProtection::On);

    // The last file written, whose name the dialog proposes next time with
    // the extension of the type preselected; "DataSet - " before any.
    QString proposedFileName() const { return proposedFileName_; }

private:
    // False when the file exists and the user keeps it.
    bool mayWrite(const QString &fileName);
    // Each answers what to say about the cells it changed (empty: none).
    QString writeCsv(const QString &fileName, QChar separator, FormulaProtection protection);
    QString writeWorkbook(const QString &fileName);

    GridModel &grid_;
    SaveCommandHost &host_;
    SaveCommandTexts texts_;
    bool workbookAvailable_;
    WorkbookWriter workbookWriter_;
    QString proposedFileName_ = QStringLiteral("DataSet - ");
};
