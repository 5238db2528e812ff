/*
 * Runs the Save command against a host that does all dialogs, messages and progress display. It
 * checks workbook support, then asks for a file name until it gets one that is new or that the
 * user agrees to replace. It then writes CSV or a workbook under a progress indicator and reports
 * any cells written differently. A failed workbook falls back to a CSV file of the same name, with
 * a message saying why. A user cancel ends quietly. proposedFileName_ carries the last saved name
 * into the next proposal.
 */
#include "SaveCommand.h"

#include "CsvWriter.h"
#include "grid/GridModel.h"

#include <QFileInfo>

const QString kExcelPresentText = QStringLiteral("Workbook (.xlsx)\nexport available");
const QString kExcelAbsentText = QStringLiteral("Workbooks cannot be\nsaved by this build:\nsave as CSV instead...");
const QString kCsvFilterText = QStringLiteral("Text CSV file (*.csv)");
const QString kWorkbookFilterText = QStringLiteral("Excel workbook (*.xlsx)");
const QString kCellsWithNulText = QStringLiteral("%1 cells held U+0000, written as \u2400");
const QString kFormulasProtectedText = QStringLiteral("%1 cells that would run as formulas got a leading apostrophe");

namespace {
constexpr int kCsvFilter = 1;
constexpr int kWorkbookFilter = 2;
const QString kCsvExtension = QStringLiteral(".csv");
const QString kWorkbookExtension = QStringLiteral(".xlsx");
const QString kFirstProposal = QStringLiteral("DataSet - ");

// Ends the busy indicator however the write ends.
class ProgressScope {
public:
    // Starting the indicator in the constructor and ending it in the destructor means an exception
    // thrown by a writer still ends the indicator.
    ProgressScope(SaveCommandHost &host, const QString &fileName) : host_(host)
    {
        host_.beginProgress(fileName);
    }
    ~ProgressScope() { host_.endProgress(); }
    ExportProgress callback()
    {
        return [this](qint64 done, qint64 total) { return host_.updateProgress(done, total); };
    }

private:
    SaveCommandHost &host_;
};
}

QChar csvSeparatorChar(CsvSeparator separator)
{
    switch (separator) {
    case CsvSeparator::Tab:
        return QChar(u'\t');
    case CsvSeparator::Semicolon:
        return QChar(u';');
    case CsvSeparator::Comma:
        break;
    }
    return QChar(u',');
}

bool ExcelIsInstalledOnThisPC() { return true; }

// The cause goes on its own line between the two fixed texts and is left out when empty.
QString WorkbookFallbackMessage(const QString &nosaveExcel1, const QString &nosaveExcel2, const QString &cause)
{
    QString message = nosaveExcel1 + QLatin1Char('\n');
    if (!cause.isEmpty())
        message += cause + QLatin1Char('\n');
    return message + nosaveExcel2;
}

// Only a dot after the last slash counts: "out/report.xlsx" gives "out/report.csv", while
// "my.dir/report" gives "my.dir/report.csv".
QString ChangeFileExt(const QString &fileName, const QString &extension)
{
    const qsizetype nameStart = fileName.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= nameStart)
        return fileName.left(dot) + extension;
    return fileName + extension;
}

SaveCommand::SaveCommand(GridModel &grid, SaveCommandHost &host, SaveCommandTexts texts)
    : grid_(grid), host_(host), texts_(texts), workbookAvailable_(ExcelIsInstalledOnThisPC())
{
}

void SaveCommand::SeeIfExcelIsInstalled()
{
    host_.setControlMemo(workbookAvailable_ ? texts_.workbookAvailable : texts_.workbookUnavailable);
}

void SaveCommand::acSaveExecute(SaveSender sender, CsvSeparator separator, FormulaProtection protection)
{
    SeeIfExcelIsInstalled();
    // Only the Excel button is refused outright. From the CSV button the user can still pick the
    // workbook filter, which then falls back to CSV.
    if (!workbookAvailable_ && sender == SaveSender::ExcelButton) {
        host_.showMessage(texts_.workbookUnavailable);
        return;
    }
    if (grid_.rowCount() == 0)
        return;

    SaveDialogRequest request;
    request.filters = {texts_.csvFilter, texts_.workbookFilter};
    request.filterIndex = sender == SaveSender::ExcelButton ? kWorkbookFilter : kCsvFilter;
    const QString extension = request.filterIndex == kWorkbookFilter ? kWorkbookExtension : kCsvExtension;
    // While the name still equals the first proposal it is offered as it is. After a save, the
    // last saved name is offered with the extension of the preselected filter.
    request.fileName = proposedFileName_ == kFirstProposal ? proposedFileName_
                                                           : ChangeFileExt(proposedFileName_, extension);
    request.defaultSuffix = extension.mid(1);

    // The dialog comes back until a name is accepted: a new file, or one
    // the user agrees to replace.
    std::optional<SaveDialogAnswer> answer;
    QString target;
    for (;;) {
        answer = host_.askSaveFileName(request);
        if (!answer)
            return;
        // The extension follows the filter chosen in the dialog, not what the user typed, so
        // "data.txt" under the workbook filter becomes "data.xlsx".
        target = ChangeFileExt(answer->fileName,
                               answer->filterIndex == kWorkbookFilter ? kWorkbookExtension : kCsvExtension);
        if (mayWrite(target))
            break;
        // A declined replace reopens the dialog on the adjusted name and chosen filter, with the
        // suffix taken from it: "data.xlsx" gives "xlsx".
        request.fileName = target;
        request.filterIndex = answer->filterIndex;
        request.defaultSuffix = target.mid(target.lastIndexOf(QLatin1Char('.')) + 1);
    }
    const QChar separatorChar = csvSeparatorChar(separator);

    try {
        // Cancellation is rethrown to the outer catch so it never triggers the CSV fallback. Any
        // other failure, including a build without a workbook writer, does.
        if (answer->filterIndex == kWorkbookFilter) {
            QString cause;
            try {
                if (!workbookAvailable_)
                    throw ExportError(QStringLiteral("No workbook writer in this build."));
                const QString changes = writeWorkbook(target);
                proposedFileName_ = target;
                host_.reportSaved(target, grid_.rowCount(), changes);
                return;
            } catch (const ExportCancelled &) {
                throw;
            } catch (const std::exception &e) {
                // Any failure of the workbook: CSV instead, and say so and why.
                cause = QString::fromStdString(e.what());
            } catch (...) {
                // Not a standard exception: it has no text, and the message
                // below still tells of the fallback.
            }
            const QString fallback = ChangeFileExt(answer->fileName, kCsvExtension);
            // The fallback name may also exist. If the user declines to replace it, only the first
            // failure text is shown and nothing is written.
            if (!mayWrite(fallback)) {
                host_.showMessage(texts_.nosaveExcel1);
                return;
            }
            const QString changes = writeCsv(fallback, separatorChar, protection);
            proposedFileName_ = fallback;
            host_.reportSaved(fallback, grid_.rowCount(), changes);
            host_.showMessage(WorkbookFallbackMessage(texts_.nosaveExcel1, texts_.nosaveExcel2, cause));
            return;
        }
        const QString changes = writeCsv(target, separatorChar, protection);
        proposedFileName_ = target;
        host_.reportSaved(target, grid_.rowCount(), changes);
    } catch (const ExportCancelled &) {
        // Stopped by the user: nothing was written, nothing to say.
    }
}

bool SaveCommand::mayWrite(const QString &fileName)
{
    // A file that does not exist is accepted without asking.
    return !QFileInfo::exists(fileName) || host_.confirmReplace(fileName);
}

QString SaveCommand::writeCsv(const QString &fileName, QChar separator, FormulaProtection protection)
{
    ProgressScope progress(host_, fileName);
    const SaveReport report = MySaveToCSV(grid_, fileName, separator, progress.callback(), protection);
    // A nonzero count fills the text's placeholder, so 3 protected cells yield a memo naming 3; no
    // changes give an empty string.
    return report.cellsChanged > 0 ? texts_.formulasProtected.arg(report.cellsChanged) : QString();
}

QString SaveCommand::writeWorkbook(const QString &fileName)
{
    ProgressScope progress(host_, fileName);
    // The callback points at the ProgressScope, so it is set on a writer local to this call, which
    // is destroyed before the scope.
    WorkbookWriter writer = workbookWriter_;
    writer.setProgress(progress.callback());
    const SaveReport report = writer.SaveToXLS(grid_, fileName);
    return report.cellsChanged > 0 ? texts_.cellsWithNul.arg(report.cellsChanged) : QString();
}
