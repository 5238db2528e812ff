/*
 * Drives SaveCommand through a scripted FakeWindow and checks what it writes and what it tells the
 * window. The tests cover the file name derived from the typed name and the chosen type, the
 * dialog request, the replace question, the CSV fallback when no workbook can be written, and the
 * report of rows and changed cells. Each test fills a GridModel, scripts the dialog's answers,
 * calls acSaveExecute one or more times, and then inspects the window's recorded lists and the
 * files in a fresh folder. An empty dialog answer stands for cancelling. A failed CSV write is
 * expected to reach the caller as an ExportError.
 */
#include "ExportFixtures.h"

#include "export/SaveCommand.h"
#include "grid/GridModel.h"

#include <QtTest>

using namespace ExportFixtures;

namespace {
// The window as the save command sees it: a scripted save dialog (the same
// answer each time, or one answer after the other), scripted answers to the
// replace question, the messages, memo and reports it was given, and a
// progress indicator that counts its uses.
class FakeWindow : public SaveCommandHost {
public:
    QStringList messages;
    QString controlMemo;
    QList<SaveDialogRequest> requests;
    // Returned whenever answers is empty. Left unset, it makes every dialog come back empty, as a
    // cancel.
    std::optional<SaveDialogAnswer> answer;
    QList<std::optional<SaveDialogAnswer>> answers; // used first, in order
    QStringList replaceQuestions;
    QList<bool> replaceAnswers; // in order; then Yes
    QStringList reports;        // "ROWS FILE", then " | CHANGES" when cells were changed
    // Counts of begun and ended progress indicators, so tests can check that each one begun is
    // ended, even when the save throws.
    int progressShown = 0;
    int progressEnded = 0;

    // Records every request before answering, so tests can check the proposed name, the filters
    // and the preselected type of each dialog, including one reopened after a refusal.
    std::optional<SaveDialogAnswer> askSaveFileName(const SaveDialogRequest &request) override
    {
        requests << request;
        // A queued std::nullopt also counts as an answer, so a script can end with a cancel.
        if (!answers.isEmpty())
            return answers.takeFirst();
        return answer;
    }
    bool confirmReplace(const QString &fileName) override
    {
        // Each question is recorded with the full path it names; tests compare either that path or
        // only its file name.
        replaceQuestions << fileName;
        return replaceAnswers.isEmpty() ? true : replaceAnswers.takeFirst();
    }
    void reportSaved(const QString &fileName, qint64 rows, const QString &changes) override
    {
        // For example, 2 rows saved to /d/list.csv with no changes give "2 /d/list.csv".
        reports << QString::number(rows) + QLatin1Char(' ') + fileName
                       + (changes.isEmpty() ? QString() : QStringLiteral(" | ") + changes);
    }
    void showMessage(const QString &text) override { messages << text; }
    void setControlMemo(const QString &text) override { controlMemo = text; }
    void beginProgress(const QString &) override { ++progressShown; }
    // Always lets the save go on, so no test cancels through the progress indicator.
    bool updateProgress(qint64, qint64) override { return true; }
    void endProgress() override { ++progressEnded; }
};

// The two texts SaveCommand receives through SaveCommandTexts. A fallback message puts the cause
// between them.
const QString kNosaveExcel1 = QStringLiteral("Problem saving to Excel!");
const QString kNosaveExcel2 = QStringLiteral("Saved to CSV instead...");
const SaveCommandTexts kTexts{kNosaveExcel1, kNosaveExcel2};
// The two lines of the language file with the cause between them.
QString fallbackMessage(const QString &cause)
{
    // For example, the cause "No workbook writer in this build." gives three lines: the first
    // text, the cause, then the second text.
    return QStringLiteral("Problem saving to Excel!\n") + cause + QStringLiteral("\nSaved to CSV instead...");
}
// The memo expected while the workbook writer is available, including when no dialog opened.
const QString kAvailable = QStringLiteral("Workbook (.xlsx)\nexport available");
// Filters in dialog order. filterIndex counts from 1, so 1 is CSV and 2 the workbook, matching
// chosenType in the tests.
const QStringList kFilters{"Text CSV file (*.csv)", "Excel workbook (*.xlsx)"};
}

class TestExportSave : public QObject {
    Q_OBJECT
private slots:
    void changeFileExt_data();
    void changeFileExt();
    void savesByChosenType_data();
    void savesByChosenType();
    void emptyGridOpensNoDialog();
    void excelButtonWithoutWorkbookWriter();
    void workbookTypeWithoutWorkbookWriterFallsBack();
    void worksheetOverflowFallsBackToCsv();
    void cancelWritesNothing();
    void csvFailureReachesTheCaller();
    void csvFailureInTheFallbackShowsNoMessage();
    void dialogProposesTheLastName();
    void proposalTakesTheExtensionOfTheTypePreselected_data();
    void proposalTakesTheExtensionOfTheTypePreselected();
    void replaceQuestionNamesTheFileWritten_data();
    void replaceQuestionNamesTheFileWritten();
    void keepingTheFileBringsTheDialogBack();
    void fallbackAsksBeforeReplacingItsCsvFile();
    void changedCellsAreCounted_data();
    void changedCellsAreCounted();

private:
    // Each test gets a new, empty folder under save/ from freshFolder.
    QString folder(const QString &name) { return freshFolder(QStringLiteral("save/") + name); }
};

void TestExportSave::changeFileExt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("result");
    QTest::newRow(".txt") << "/d/list.txt" << ".csv" << "/d/list.csv";
    // Anything after the last dot counts as an extension, digits included: sales.2014 loses .2014.
    QTest::newRow("dot, no extension") << "/d/sales.2014" << ".csv" << "/d/sales.csv";
    QTest::newRow("no dot") << "/d/DataSet - " << ".csv" << "/d/DataSet - .csv";
    QTest::newRow("trailing dot") << "/d/name." << ".csv" << "/d/name.csv";
    // The dot in the folder name d.v2 does not count; only a dot in the file name does.
    QTest::newRow("dot in a folder only") << "/d.v2/name" << ".csv" << "/d.v2/name.csv";
    QTest::newRow(".xls to .xlsx") << "/d/book.xls" << ".xlsx" << "/d/book.xlsx";
    QTest::newRow(".xlsx stays") << "/d/book.xlsx" << ".xlsx" << "/d/book.xlsx";
    // Only the part after the final dot is replaced: a.b.c keeps a.b.
    QTest::newRow("last dot only") << "/d/a.b.c" << ".csv" << "/d/a.b.csv";
}

void TestExportSave::changeFileExt()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, result);
    QCOMPARE(ChangeFileExt(name, extension), result);
}

void TestExportSave::savesByChosenType_data()
{
    QTest::addColumn<SaveSender>("sender");
    QTest::addColumn<int>("chosenType");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<CsvSeparator>("separator");
    // preselected is the filter the dialog opens on: 2 for the Excel button and 1 otherwise,
    // whatever type the user then picks.
    QTest::addColumn<int>("preselected");
    QTest::addColumn<QString>("written");

    // The written name follows the chosen type, not the typed text: list.txt with type 1 gives
    // list.csv.
    QTest::newRow("CSV button, .txt typed") << SaveSender::CsvButton << 1 << "list.txt" << CsvSeparator::Comma << 1 << "list.csv";
    QTest::newRow("dot without extension") << SaveSender::CsvButton << 1 << "sales.2014" << CsvSeparator::Semicolon << 1 << "sales.csv";
    // Under the CSV button with the workbook type chosen, a name without an extension becomes
    // book.xlsx.
    QTest::newRow("CSV button, workbook chosen") << SaveSender::CsvButton << 2 << "book" << CsvSeparator::Comma << 1 << "book.xlsx";
    QTest::newRow("Excel button, .xlsx typed") << SaveSender::ExcelButton << 2 << "book.xlsx" << CsvSeparator::Comma << 2 << "book.xlsx";
    QTest::newRow("Excel button, .xls typed") << SaveSender::ExcelButton << 2 << "book.xls" << CsvSeparator::Comma << 2 << "book.xlsx";
    // The Excel button with CSV chosen turns book.xls into book.csv, written with a tab separator.
    QTest::newRow("Excel button, CSV chosen") << SaveSender::ExcelButton << 1 << "book.xls" << CsvSeparator::Tab << 2 << "book.csv";
    // Any other sender preselects CSV. The proposed "DataSet - " ends with a space and gets .csv
    // appended as it is.
    QTest::newRow("started from an action") << SaveSender::Other << 1 << "DataSet - " << CsvSeparator::Comma << 1 << "DataSet - .csv";
}

void TestExportSave::savesByChosenType()
{
    QFETCH(SaveSender, sender);
    QFETCH(int, chosenType);
    QFETCH(QString, typed);
    QFETCH(CsvSeparator, separator);
    QFETCH(int, preselected);
    QFETCH(QString, written);

    const QString dir = folder(QStringLiteral("types"));
    GridModel grid(locale());
    fill(grid, {"A", "B"}, {"x¤1", "y¤2"});
    FakeWindow window;
    // The answer carries a full path and a filter index; the command derives the file to write
    // from both.
    window.answer = SaveDialogAnswer{dir + QLatin1Char('/') + typed, chosenType};
    SaveCommand command(grid, window, kTexts);
    command.acSaveExecute(sender, separator);

    QCOMPARE(window.requests.size(), 1);
    const SaveDialogRequest &request = window.requests.first();
    QCOMPARE(request.filterIndex, preselected);
    QCOMPARE(request.filters, kFilters);
    // The first proposal is always "DataSet - ", whichever sender started the save.
    QCOMPARE(request.fileName, QStringLiteral("DataSet - "));
    QCOMPARE(request.defaultSuffix, preselected == 2 ? QStringLiteral("xlsx") : QStringLiteral("csv"));

    // Exactly one file appears, under the derived name. The typed name is not created when it
    // differs.
    QCOMPARE(entries(dir), QStringList{written});
    const QByteArray bytes = readAll(dir + QLatin1Char('/') + written);
    if (written.endsWith(QLatin1String(".xlsx"))) {
        QVERIFY(bytes.startsWith("PK\x03\x04"));
    } else {
        const QByteArray sep = QString(csvSeparatorChar(separator)).toUtf8();
        // The exact bytes for two rows: the leading bytes, each cell in double quotes, the chosen
        // separator between cells, and \r\n after each line, header included.
        QCOMPARE(bytes, "\xEF\xBB\xBF\"A\"" + sep + "\"B\"\r\n\"x\"" + sep + "\"1\"\r\n\"y\"" + sep + "\"2\"\r\n");
    }
    QCOMPARE(window.messages, QStringList());
    QCOMPARE(window.controlMemo, kAvailable);
    // The report counts the data rows without the header (2 here) and names the file actually
    // written.
    QCOMPARE(window.reports, QStringList{"2 " + dir + QLatin1Char('/') + written});
    QVERIFY(window.replaceQuestions.isEmpty());
    // One progress indicator per save, and it is ended.
    QCOMPARE(window.progressShown, 1);
    QCOMPARE(window.progressEnded, 1);
}

// With no rows, neither button opens a dialog or shows a message.
void TestExportSave::emptyGridOpensNoDialog()
{
    GridModel grid(locale());
    FakeWindow window;
    SaveCommand command(grid, window, kTexts);
    command.acSaveExecute(SaveSender::ExcelButton, CsvSeparator::Comma);
    command.acSaveExecute(SaveSender::CsvButton, CsvSeparator::Comma);
    QVERIFY(window.requests.isEmpty());
    QVERIFY(window.messages.isEmpty());
    // The memo is set even though nothing was saved.
    QCOMPARE(window.controlMemo, kAvailable);
}

void TestExportSave::excelButtonWithoutWorkbookWriter()
{
    // Expected both as the message and as the memo while the workbook writer is switched off.
    const QString absent = QStringLiteral("Workbooks cannot be\nsaved by this build:\nsave as CSV instead...");
    GridModel grid(locale());
    FakeWindow window;
    SaveCommand command(grid, window, kTexts);
    command.setWorkbookAvailable(false);
    command.acSaveExecute(SaveSender::ExcelButton, CsvSeparator::Comma); // empty grid: the message still comes
    fill(grid, {"A"}, {"x"});
    command.acSaveExecute(SaveSender::ExcelButton, CsvSeparator::Comma);
    // The message comes once per press, and no dialog opens in either case.
    QCOMPARE(window.messages, (QStringList{absent, absent}));
    QCOMPARE(window.controlMemo, absent);
    QVERIFY(window.requests.isEmpty());
}

void TestExportSave::workbookTypeWithoutWorkbookWriterFallsBack()
{
    const QString dir = folder(QStringLiteral("absent"));
    GridModel grid(locale());
    fill(grid, {"A"}, {"x"});
    FakeWindow window;
    window.answer = SaveDialogAnswer{dir + QStringLiteral("/book.xlsx"), 2};
    SaveCommand command(grid, window, kTexts);
    command.setWorkbookAvailable(false);
    command.acSaveExecute(SaveSender::CsvButton, CsvSeparator::Comma);
    QCOMPARE(entries(dir), QStringList{"book.csv"});
    QCOMPARE(window.messages, QStringList{fallbackMessage("No workbook writer in this build.")});
    QCOMPARE(window.reports, QStringList{"1 " + dir + "/book.csv"});
}

void TestExportSave::worksheetOverflowFallsBackToCsv()
{
    const QString dir = folder(QStringLiteral("overflow"));
    GridModel grid(locale());
    fill(grid, {"A"}, {"x", "y", "z"});
    FakeWindow window;
    window.answer = SaveDialogAnswer{dir + QStringLiteral("/big.xlsx"), 2};
    SaveCommand command(grid, window, kTexts);
    command.setWorkbookWriter(WorkbookWriter(3)); // a header and two rows fit
    command.acSaveExecute(SaveSender::ExcelButton, CsvSeparator::Comma);
    QCOMPARE(entries(dir), QStringList{"big.csv"});
    // The fallback writes all three rows with the comma passed to acSaveExecute.
    QCOMPARE(readAll(dir + QStringLiteral("/big.csv")), QByteArray("\xEF\xBB\xBF\"A\"\r\n\"x\"\r\n\"y\"\r\n\"z\"\r\n"));
    // A limit of 3 rows with the header leaves 2 data rows. The grid has 3, so big.csv is written
    // instead, and the cause states both numbers.
    QCOMPARE(window.messages, QStringList{fallbackMessage("The grid has 3 rows; a worksheet holds 2 below its header.")});
}

// window.answer stays unset, so the dialog returns nothing, and the command stops before any
// progress indicator or file.
void TestExportSave::cancelWritesNothing()
{
    const QString dir = folder(QStringLiteral("cancel"));
    GridModel grid(locale());
    fill(grid, {"A"}, {"x"});
    FakeWindow window;
    SaveCommand command(grid, window, kTexts);
    command.acSaveExecute(SaveSender::ExcelButton, CsvSeparator::Comma);
    QCOMPARE(window.requests.size(), 1);
    QVERIFY(entries(dir).isEmpty());
    QVERIFY(window.messages.isEmpty());
    QCOMPARE(window.progressShown, 0);
}

void TestExportSave::csvFailureReachesTheCaller()
{
    const QString dir = folder(QStringLiteral("fails"));
    GridModel grid(locale());
    fill(grid, {"A"}, {"x"});
    FakeWindow window;
    // The folder in the answer does not exist, so the CSV write fails. The error names out.csv, so
    // the extension is changed before writing.
    window.answer = SaveDialogAnswer{dir + QStringLiteral("/no such folder/out.txt"), 1};
    SaveCommand command(grid, window, kTexts);
    // acSaveExecute lets the ExportError out instead of showing a message, and QFAIL catches a
    // normal return.
    try {
        command.acSaveExecute(SaveSender::CsvButton, CsvSeparator::Comma);
        QFAIL("no exception");
    } catch (const ExportError &error) {
        QVERIFY2(error.text().contains(dir + QStringLiteral("/no such folder/out.csv")), qPrintable(error.text()));
    }
    QVERIFY(window.messages.isEmpty());
    QVERIFY(entries(dir).isEmpty());
    // A progress indicator begun before the failure must still be ended, so the two counts match.
    QCOMPARE(window.progressEnded, window.progressShown);
}

void TestExportSave::csvFailureInTheFallbackShowsNoMessage()
{
    const QString dir = folder(QStringLiteral("bothfail"));
    GridModel grid(locale());
    fill(grid, {"A", "B"}, bulkyRows());
    FakeWindow window;
    window.answer = SaveDialogAnswer{dir + QStringLiteral("/book.xlsx"), 2};
    SaveCommand command(grid, window, kTexts);
    command.setWorkbookWriter(WorkbookWriter(100)); // too small: the fallback runs
    {
        FileSizeLimit limit(64 * 1024); // and the CSV file does not fit the disk
        // The workbook fails on its row limit and the CSV on the size limit, and the CSV failure
        // reaches the caller.
        QVERIFY_THROWS_EXCEPTION(ExportError, command.acSaveExecute(SaveSender::ExcelButton, CsvSeparator::Comma));
    }
    // No fallback message is shown when the fallback itself failed, and neither file remains.
    QVERIFY(window.messages.isEmpty());
    QVERIFY(entries(dir).isEmpty());
}

void TestExportSave::dialogProposesTheLastName()
{
    const QString dir = folder(QStringLiteral("again"));
    GridModel grid(locale());
    fill(grid, {"A"}, {"x"});
    FakeWindow window;
    window.answer = SaveDialogAnswer{dir + QStringLiteral("/first.txt"), 1};
    SaveCommand command(grid, window, kTexts);
    // The typed first.txt is written as first.csv, and the command keeps that name for the next
    // dialog.
    command.acSaveExecute(SaveSender::CsvButton, CsvSeparator::Comma);
    command.acSaveExecute(SaveSender::CsvButton, CsvSeparator::Comma);
    QCOMPARE(window.requests.size(), 2);
    // The file written, not the name typed.
    QCOMPARE(window.requests.at(1).fileName, dir + QStringLiteral("/first.csv"));
}

void TestExportSave::proposalTakesTheExtensionOfTheTypePreselected_data()
{
    QTest::addColumn<int>("firstType");
    QTest::addColumn<SaveSender>("nextSender");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("suffix");
    // The remembered stem demo-export gets the extension of the next button: .xlsx for Excel and
    // .csv otherwise, whatever type the first save used.
    QTest::newRow("a CSV file saved, then the Excel button") << 1 << SaveSender::ExcelButton << "demo-export.xlsx" << "xlsx";
    QTest::newRow("a CSV file saved, then the CSV button") << 1 << SaveSender::CsvButton << "demo-export.csv" << "csv";
    QTest::newRow("a workbook saved, then the CSV button") << 2 << SaveSender::CsvButton << "demo-export.csv" << "csv";
    QTest::newRow("a workbook saved, then the Excel button") << 2 << SaveSender::ExcelButton << "demo-export.xlsx" << "xlsx";
}

void TestExportSave::proposalTakesTheExtensionOfTheTypePreselected()
{
    QFETCH(int, firstType);
    QFETCH(SaveSender, nextSender);
    QFETCH(QString, proposed);
    QFETCH(QString, suffix);
    const QString dir = folder(QStringLiteral("proposal"));
    GridModel grid(locale());
    fill(grid, {"A"}, {"x"});
    FakeWindow window;
    window.answer = SaveDialogAnswer{dir + QStringLiteral("/demo-export"), firstType};
    SaveCommand command(grid, window, kTexts);
    command.acSaveExecute(SaveSender::CsvButton, CsvSeparator::Comma);
    // The second dialog is cancelled; only its request is checked.
    window.answer.reset();
    command.acSaveExecute(nextSender, CsvSeparator::Comma);
    QCOMPARE(window.requests.size(), 2);
    QCOMPARE(window.requests.at(1).fileName, dir + QLatin1Char('/') + proposed);
    QCOMPARE(window.requests.at(1).defaultSuffix, suffix);
}

void TestExportSave::replaceQuestionNamesTheFileWritten_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("chosenType");
    QTest::addColumn<QStringList>("questions");
    // The question is about the derived file: demo-export.csv typed with the workbook type writes
    // demo-export.xlsx, so that is the file asked about.
    QTest::newRow("the workbook type with a .csv name asks about the workbook")
        << QStringList{"demo-export.csv", "demo-export.xlsx"} << "demo-export.csv" << 2 << QStringList{"demo-export.xlsx"};
    // The typed demo-export.csv exists, but demo-export.xlsx, the file written, does not, so
    // nothing is asked.
    QTest::newRow("a typed name that exists, another file written: no question")
        << QStringList{"demo-export.csv"} << "demo-export.csv" << 2 << QStringList{};
    QTest::newRow("the CSV type with a .txt name asks about the .csv file")
        << QStringList{"list.txt", "list.csv"} << "list.txt" << 1 << QStringList{"list.csv"};
    QTest::newRow("a new file: no question") << QStringList{} << "fresh.csv" << 1 << QStringList{};
}

void TestExportSave::replaceQuestionNamesTheFileWritten()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, typed);
    QFETCH(int, chosenType);
    QFETCH(QStringList, questions);
    const QString dir = folder(QStringLiteral("replace"));
    for (const QString &name : existing)
        writeFile(dir + QLatin1Char('/') + name, "kept\n");
    GridModel grid(locale());
    fill(grid, {"A"}, {"x", "y"});
    FakeWindow window;
    window.answer = SaveDialogAnswer{dir + QLatin1Char('/') + typed, chosenType};
    SaveCommand command(grid, window, kTexts);
    command.acSaveExecute(SaveSender::CsvButton, CsvSeparator::Comma);

    // Only file names are compared, because the folder's path differs from run to run.
    QStringList asked;
    for (const QString &question : window.replaceQuestions)
        asked << QFileInfo(question).fileName();
    QCOMPARE(asked, questions);
    // Derives the written name with the same rule changeFileExt tests: type 2 gives .xlsx and any
    // other type .csv.
    const QString written = ChangeFileExt(typed, chosenType == 2 ? ".xlsx" : ".csv");
    QCOMPARE(window.reports, QStringList{"2 " + dir + QLatin1Char('/') + written});
    // The typed name, when it is not the file written, is left as it was.
    if (typed != written && existing.contains(typed))
        QCOMPARE(readAll(dir + QLatin1Char('/') + typed), QByteArray("kept\n"));
    // Questions are answered Yes when no answers are scripted, so the written file holds the new
    // content.
    QVERIFY(readAll(dir + QLatin1Char('/') + written) != QByteArray("kept\n"));
}

void TestExportSave::keepingTheFileBringsTheDialogBack()
{
    const QString dir = folder(QStringLiteral("keep"));
    writeFile(dir + QStringLiteral("/book.xlsx"), "kept\n");
    GridModel grid(locale());
    fill(grid, {"A"}, {"x"});
    FakeWindow window;
    // The first answer, book.csv with the workbook type, targets book.xlsx. The second answer
    // cancels.
    window.answers = {SaveDialogAnswer{dir + QStringLiteral("/book.csv"), 2}, std::nullopt};
    // The one replace question is refused, which must bring the dialog back instead of writing.
    window.replaceAnswers = {false};
    SaveCommand command(grid, window, kTexts);
    command.acSaveExecute(SaveSender::ExcelButton, CsvSeparator::Comma);

    QCOMPARE(window.replaceQuestions, QStringList{dir + QStringLiteral("/book.xlsx")});
    QCOMPARE(window.requests.size(), 2);
    // The reopened dialog proposes the derived book.xlsx and keeps the workbook filter.
    QCOMPARE(window.requests.at(1).fileName, dir + QStringLiteral("/book.xlsx"));
    QCOMPARE(window.requests.at(1).filterIndex, 2);
    QCOMPARE(readAll(dir + QStringLiteral("/book.xlsx")), QByteArray("kept\n"));
    // Nothing is written: book.csv is not created and book.xlsx keeps its bytes.
    QCOMPARE(entries(dir), QStringList{"book.xlsx"});
    QVERIFY(window.reports.isEmpty());
}

void TestExportSave::fallbackAsksBeforeReplacingItsCsvFile()
{
    const QString dir = folder(QStringLiteral("fallback-keep"));
    writeFile(dir + QStringLiteral("/big.csv"), "kept\n");
    GridModel grid(locale());
    fill(grid, {"A"}, {"x", "y", "z"});
    FakeWindow window;
    window.answer = SaveDialogAnswer{dir + QStringLiteral("/big.xlsx"), 2};
    // The fallback's question about replacing big.csv is refused.
    window.replaceAnswers = {false};
    SaveCommand command(grid, window, kTexts);
    command.setWorkbookWriter(WorkbookWriter(3)); // too small: the fallback runs
    command.acSaveExecute(SaveSender::ExcelButton, CsvSeparator::Comma);

    QCOMPARE(window.replaceQuestions, QStringList{dir + QStringLiteral("/big.csv")});
    QCOMPARE(readAll(dir + QStringLiteral("/big.csv")), QByteArray("kept\n"));
    // With the CSV save refused, the message is only the first text, without the cause or the
    // second line.
    QCOMPARE(window.messages, QStringList{QStringLiteral("Problem saving to Excel!")});
    // No report, because no file was saved.
    QVERIFY(window.reports.isEmpty());
}

void TestExportSave::changedCellsAreCounted_data()
{
    QTest::addColumn<int>("chosenType");
    QTest::addColumn<FormulaProtection>("protection");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QByteArray>("formulaCell"); // as the CSV file holds it

    // The count is 2, and the phone cell beginning with + is written without an apostrophe.
    QTest::newRow("CSV with formula protection marks the formula cells")
        << 1 << FormulaProtection::On << "cells.csv" << "2 cells that would run as formulas got a leading apostrophe"
        << QByteArray("\"'=HYPERLINK(\"\"http://x\"\")\"");
    QTest::newRow("CSV without formula protection writes them as they are")
        << 1 << FormulaProtection::Off << "cells.csv" << QString() << QByteArray("\"=HYPERLINK(\"\"http://x\"\")\"");
    // The workbook is not read back; only the report's count of the one cell holding U+0000 is
    // checked.
    QTest::newRow("a workbook counts the cells holding U+0000")
        << 2 << FormulaProtection::On << "cells.xlsx" << QString::fromUtf8("1 cells held U+0000, written as \u2400")
        << QByteArray();
}

void TestExportSave::changedCellsAreCounted()
{
    QFETCH(int, chosenType);
    QFETCH(FormulaProtection, protection);
    QFETCH(QString, written);
    QFETCH(QString, changes);
    QFETCH(QByteArray, formulaCell);

    const QString dir = folder(QStringLiteral("changed"));
    GridModel grid(locale());
    // Three rows. The third row's first cell holds a U+0000 character between text, which is the
    // cell the workbook row counts.
    fill(grid, {"A", "B"},
         {QStringLiteral("=HYPERLINK(\"http://x\")¤+46 40 555 01 12"), QStringLiteral("@SUM(A1)¤-12.5"),
          QStringLiteral("nul ") + QChar(0) + QStringLiteral(" inside¤plain")});
    FakeWindow window;
    window.answer = SaveDialogAnswer{dir + QLatin1Char('/') + written, chosenType};
    SaveCommand command(grid, window, kTexts);
    // The button follows the type, so the preselected filter is the one chosen.
    command.acSaveExecute(chosenType == 2 ? SaveSender::ExcelButton : SaveSender::CsvButton, CsvSeparator::Comma,
                          protection);

    const QString file = dir + QLatin1Char('/') + written;
    // The report gives the 3 rows, the file, and the changes text only when something was changed.
    QCOMPARE(window.reports,
             QStringList{"3 " + file + (changes.isEmpty() ? QString() : QStringLiteral(" | ") + changes)});
    QCOMPARE(window.messages, QStringList());
    if (!formulaCell.isEmpty()) {
        // The grid keeps its rows in caption order: find the row by its phone.
        const QByteArray bytes = readAll(file);
        // The header and three rows give four line ends.
        QCOMPARE(bytes.count('\n'), 4);
        // The formula cell as the data row quotes it, followed by the phone cell, which is not
        // changed.
        QVERIFY2(bytes.contains("\n" + formulaCell + ",\"+46 40 555 01 12\"\r"), bytes.constData());
    }
}

// QTEST_GUILESS_MAIN provides main with a QCoreApplication, which is all these tests need, because
// the window is faked.
QTEST_GUILESS_MAIN(TestExportSave)
#include "tst_export_save.moc"
