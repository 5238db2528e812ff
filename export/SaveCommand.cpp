#include "SaveCommand.h"

#include "CsvWriter.h"
#include "grid/GridModel.h"

const QString kExcelPresentText = QStringLiteral("Excel present on PC.\r\nXLS format available");
const QString kExcelAbsentText =
    QStringLiteral("Excel not found on PC.\r\nYou need to save to CSV\r\n(text) format instead...");

namespace {
constexpr int kCsvFilter = 1;
constexpr int kWorkbookFilter = 2;

// Ends the busy indicator however the write ends.
class ProgressScope {
public:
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
    host_.setControlMemo(workbookAvailable_ ? kExcelPresentText : kExcelAbsentText);
}

void SaveCommand::acSaveExecute(SaveSender sender, CsvSeparator separator)
{
    SeeIfExcelIsInstalled();
    if (!workbookAvailable_ && sender == SaveSender::ExcelButton) {
        host_.showMessage(kExcelAbsentText);
        return;
    }
    if (grid_.rowCount() == 0)
        return;

    SaveDialogRequest request;
    request.filters = {QStringLiteral("Text CSV file (*.csv)"), QStringLiteral("Excel XLS file (*.xls*)")};
    request.filterIndex = sender == SaveSender::ExcelButton ? kWorkbookFilter : kCsvFilter;
    request.fileName = proposedFileName_;
    request.defaultSuffix = QStringLiteral("csv");
    const std::optional<SaveDialogAnswer> answer = host_.askSaveFileName(request);
    if (!answer)
        return;
    proposedFileName_ = answer->fileName;
    const QChar separatorChar = csvSeparatorChar(separator);

    try {
        if (answer->filterIndex == kWorkbookFilter) {
            // The workbook is .xlsx, whatever extension was typed.
            try {
                if (!workbookAvailable_)
                    throw ExportError(QStringLiteral("No workbook writer in this build."));
                writeWorkbook(ChangeFileExt(answer->fileName, QStringLiteral(".xlsx")));
                return;
            } catch (const ExportCancelled &) {
                throw;
            } catch (...) {
                // Any failure of the workbook: CSV instead, and say so.
            }
            writeCsv(ChangeFileExt(answer->fileName, QStringLiteral(".csv")), separatorChar);
            host_.showMessage(texts_.nosaveExcel1 + QLatin1Char('\n') + texts_.nosaveExcel2);
            return;
        }
        writeCsv(ChangeFileExt(answer->fileName, QStringLiteral(".csv")), separatorChar);
    } catch (const ExportCancelled &) {
        // Stopped by the user: nothing was written, nothing to say.
    }
}

void SaveCommand::writeCsv(const QString &fileName, QChar separator)
{
    ProgressScope progress(host_, fileName);
    MySaveToCSV(grid_, fileName, separator, progress.callback());
}

void SaveCommand::writeWorkbook(const QString &fileName)
{
    ProgressScope progress(host_, fileName);
    WorkbookWriter writer = workbookWriter_;
    writer.setProgress(progress.callback());
    writer.SaveToXLS(grid_, fileName);
}
