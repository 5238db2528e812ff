/*
 * Runs the program without a window: ParseHeadlessArguments turns the command line into
 * HeadlessOptions, and RunHeadlessCapture dispatches on them to one of three runs. The three runs
 * are detecting a template on a URL, writing the journal's grid to a file, or capturing with a
 * template. A capture builds a VintraCore around a hidden host widget and takes up either the
 * journal's grid or a fresh one. It then loads the template and waits for its start page, or
 * resumes the last run, and spins a local event loop until CaptureRun reports finished, printing
 * one line per page. Restore and capture end in WriteGrid, and only a file named by --out is
 * reported to the journal as saved. Ctrl-C and --max-pages share one stop request that takes
 * effect at the next page.
 */
#include "HeadlessCapture.h"

#include "Interrupts.h"

#include "FormState.h"
#include "JournalKeeper.h"
#include "VintraCore.h"
#include "browser/EventWait.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "capture/CaptureOptions.h"
#include "capture/CaptureRun.h"
#include "capture/ExtraDataCollection.h"
#include "export/CsvWriter.h"
#include "export/SaveCommand.h"
#include "export/WorkbookWriter.h"
#include "filetemplate/DetectCommand.h"
#include "grid/GridModel.h"
#include "installation/Globals.h"
#include "journal/CaptureJournal.h"
#include "plugins/PluginText.h"
#include "plugins/TemplateActivation.h"
#include "texts/MessageTexts.h"
#include "texts/Notices.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>

#include <cstdlib>

#include <optional>

namespace {
// Registers every option on the parser; the help text and the argument parser both call it, so
// they always describe the same set. Options given a default value (delay 0, page-timeout 60,
// detail-pages 4, per-site 2, max-pages 0, max-pages-without-new-rows 50) always yield a value
// string, so the number checks in ParseHeadlessArguments see the default when the option is
// absent.
void defineOptions(QCommandLineParser &parser)
{
    parser.addOption({QStringLiteral("capture"),
                      QStringLiteral("Capture with the template FILE: a library (*.qtp) or a template file (*.qtpj)."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("detect"),
                      QStringLiteral("Find the records, their columns and the next page on URL; print the first "
                                     "records and write the template file given with --out (*.qtpj)."),
                      QStringLiteral("URL")});
    parser.addOption({QStringLiteral("start"),
                      QStringLiteral("Begin at URL instead of the template's start page, e.g. a results page."),
                      QStringLiteral("URL")});
    parser.addOption({QStringLiteral("out"),
                      QStringLiteral("Write the grid to FILE: a workbook when FILE ends in .xlsx, CSV otherwise "
                                     "(default: capture-DATE-TIME.csv in the current folder)."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("delay"), QStringLiteral("Wait SECONDS (0 to 60) after each page turn (default 0)."),
                      QStringLiteral("SECONDS"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("no-auto-turn"), QStringLiteral("Take the first page only.")});
    parser.addOption({QStringLiteral("no-formula-protection"),
                      QStringLiteral("Write CSV cells that start like a formula (=, @, + or - before text) as they "
                                     "are, without the leading apostrophe that keeps spreadsheets from running them.")});
    parser.addOption({QStringLiteral("wants-email"),
                      QStringLiteral("Ask the template to collect e-mails and other extras from detail pages.")});
    parser.addOption({QStringLiteral("page-timeout"),
                      QStringLiteral("Give a page SECONDS to load (default 60); one that does not is tried twice "
                                     "more, then the capture ends with exit code 5."),
                      QStringLiteral("SECONDS"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("detail-pages"),
                      QStringLiteral("Load up to N detail pages at once (1 to 8, default 4), at most M from one site "
                                     "(--detail-pages-per-site, default 2)."),
                      QStringLiteral("N"), QStringLiteral("4")});
    parser.addOption({QStringLiteral("detail-pages-per-site"), QStringLiteral("See --detail-pages."),
                      QStringLiteral("M"), QStringLiteral("2")});
    // The default 0 means no limit: the pageTaken handler asks for a stop only when maxPages is
    // above 0.
    parser.addOption({QStringLiteral("max-pages"), QStringLiteral("Stop after N pages (default: no limit)."),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("max-pages-without-new-rows"),
                      QStringLiteral("End the capture after N pages in a row that bring no new row (default 50; "
                                     "0: never)."),
                      QStringLiteral("N"), QStringLiteral("50")});
    // May repeat; parser.values returns every occurrence in order.
    parser.addOption({QStringLiteral("set"),
                      QStringLiteral("Give the template's ${NAME} in its start page the value VALUE (may be given "
                                     "more than once). Otherwise only environment variables named VINTRA_... fill "
                                     "names, and a name nobody gives takes the template's default."),
                      QStringLiteral("NAME=VALUE")});
    parser.addOption({QStringLiteral("resume"),
                      QStringLiteral("Go on with the last capture of TEMPLATE, cut off or stopped, at the page after "
                                     "the last one kept in the journal, with the rows it holds.")});
    parser.addOption({QStringLiteral("restore"),
                      QStringLiteral("Write the grid kept in the journal to the file given with --out; capture "
                                     "nothing.")});
    parser.addOption({QStringLiteral("journal"),
                      QStringLiteral("Keep the journal in FILE (default: Vintra/journal.sqlite in the user's data "
                                     "folder)."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("no-journal"), QStringLiteral("Keep no journal of the capture.")});
    // Both spellings are one option, so isSet("help") is true for either.
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")});
}
}

// Scans the raw arguments, skipping the program name at index 0, for a switch that needs no
// window: --capture or --capture=FILE, --detect or --detect=URL, --restore, --help or -h. Other
// options alone, such as --out, return false and the window starts; "vintra a.qtp" returns false,
// while "vintra --restore --out x.csv" returns true.
bool WantsHeadless(const QStringList &arguments)
{
    for (const QString &a : arguments.mid(1))
        if (a == QLatin1String("--capture") || a.startsWith(QLatin1String("--capture=")) || a == QLatin1String("--help")
            || a == QLatin1String("-h") || a == QLatin1String("--detect") || a.startsWith(QLatin1String("--detect="))
            || a == QLatin1String("--restore"))
            return true;
    return false;
}

// Builds the help from a fixed usage and exit-code text followed by the option list Qt generates.
// section('\n', 1) drops the first line of parser.helpText(), Qt's own "Usage:" line, so only one
// usage appears.
QString HeadlessHelpText()
{
    QCommandLineParser parser;
    defineOptions(parser);
    return QStringLiteral("Usage: vintra [TEMPLATE.qtp]\n"
                          "       vintra --capture TEMPLATE.qtp|TEMPLATE.qtpj [--start URL] [--out FILE]\n"
                          "              [--delay SECONDS] [--no-auto-turn] [--wants-email] [--max-pages N]\n"
                          "              [--page-timeout SECONDS] [--resume] [--journal FILE] [--no-journal]\n"
                          "              [--no-formula-protection] [--detail-pages N] [--detail-pages-per-site M]\n"
                          "              [--max-pages-without-new-rows N] [--set NAME=VALUE]...\n"
                          "       vintra --restore --out FILE [--journal FILE]\n"
                          "       vintra --detect URL [--out FILE.qtpj]\n\n"
                          "Without --capture, Vintra opens its window (a display is needed) and opens TEMPLATE\n"
                          "when given. With --capture it runs without a window: it opens the template's start\n"
                          "page (or URL), takes the records of each page into the grid, turns to the next page\n"
                          "until the template reports none, prints one line per page and writes the grid.\n"
                          "Ctrl-C stops at the next page boundary and still writes every row captured.\n"
                          "Each page's rows are kept in a journal before the next page is asked for: after a\n"
                          "crash or a kill, --resume goes on where the capture was and --restore writes the\n"
                          "rows kept.\n"
                          "A workbook that cannot be written (a cell over 32,767 characters, too many rows)\n"
                          "is written as CSV beside it, as the window does. The --out file is replaced only\n"
                          "when rows were captured.\n\n"
                          "With --detect it opens URL, finds the repeated records, their columns and the next\n"
                          "page on its own, prints the first records and writes a template file for --capture.\n\n"
                          "Exit codes: 0 completed, 1 wrong arguments, 2 template cannot be loaded,\n"
                          "3 start page cannot be reached, 4 output cannot be written, 5 cut short by a\n"
                          "page or the template that failed (the rows captured so far are written),\n"
                          "6 no records found (nothing written), 7 the journal holds nothing to restore or\n"
                          "resume.\n\n")
           + parser.helpText().section(QLatin1Char('\n'), 1);
}

// Returns the options, or nullopt with *help set when help was asked, or nullopt with *error
// holding the message; error and help must not be null. The checks run in a fixed order and the
// first failure is the one reported: with both --detect and --capture the pairing is reported even
// when --delay is also out of range.
std::optional<HeadlessOptions> ParseHeadlessArguments(const QStringList &arguments, QString *error, bool *help)
{
    QCommandLineParser parser;
    defineOptions(parser);
    *help = false;
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        *help = true;
        return std::nullopt;
    }
    HeadlessOptions o;
    o.templatePath = parser.value(QStringLiteral("capture"));
    o.detectUrl = parser.value(QStringLiteral("detect"));
    o.restoreOnly = parser.isSet(QStringLiteral("restore"));
    o.resume = parser.isSet(QStringLiteral("resume"));
    o.journalPath = parser.value(QStringLiteral("journal"));
    // keepJournal also needs JournalWanted(), so when that is false --resume and --restore are
    // refused below even without --no-journal.
    o.keepJournal = !parser.isSet(QStringLiteral("no-journal")) && JournalWanted();
    // Together with the next two checks this lets exactly one of --capture, --detect and --restore
    // through.
    if (!o.detectUrl.isEmpty() && !o.templatePath.isEmpty()) {
        *error = QStringLiteral("--detect and --capture are separate runs");
        return std::nullopt;
    }
    if (o.restoreOnly && (!o.templatePath.isEmpty() || !o.detectUrl.isEmpty())) {
        *error = QStringLiteral("--restore writes the journal's grid and captures nothing");
        return std::nullopt;
    }
    if (o.templatePath.isEmpty() && o.detectUrl.isEmpty() && !o.restoreOnly) {
        *error = QStringLiteral("--capture needs a template file");
        return std::nullopt;
    }
    if ((o.resume || o.restoreOnly) && !o.keepJournal) {
        *error = QStringLiteral("--resume and --restore read the journal: leave out --no-journal");
        return std::nullopt;
    }
    if (o.resume && o.templatePath.isEmpty()) {
        *error = QStringLiteral("--resume goes with --capture TEMPLATE");
        return std::nullopt;
    }
    o.startUrl = parser.value(QStringLiteral("start"));
    if (o.resume && !o.startUrl.isEmpty()) {
        *error = QStringLiteral("--resume goes on where the last capture was: leave out --start");
        return std::nullopt;
    }
    o.outFile = parser.value(QStringLiteral("out"));
    bool ok = false;
    // toInt leaves ok false for text such as "1.5" or "ten"; the default "0" always parses.
    o.delaySeconds = parser.value(QStringLiteral("delay")).toInt(&ok);
    if (!ok || o.delaySeconds < 0 || o.delaySeconds > 60) {
        *error = QStringLiteral("--delay takes a whole number of seconds from 0 to 60");
        return std::nullopt;
    }
    o.pageTimeoutSeconds = parser.value(QStringLiteral("page-timeout")).toInt(&ok);
    if (!ok || o.pageTimeoutSeconds < 1 || o.pageTimeoutSeconds > 3600) {
        *error = QStringLiteral("--page-timeout takes a whole number of seconds from 1 to 3600");
        return std::nullopt;
    }
    o.maxPages = parser.value(QStringLiteral("max-pages")).toInt(&ok);
    if (!ok || o.maxPages < 0) {
        *error = QStringLiteral("--max-pages takes a whole number");
        return std::nullopt;
    }
    o.detailPages = parser.value(QStringLiteral("detail-pages")).toInt(&ok);
    // The first result is kept here because ok is reused for the per-site value; one message then
    // covers both options.
    const bool atOnceOk = ok && o.detailPages >= 1 && o.detailPages <= 8;
    o.detailPagesPerSite = parser.value(QStringLiteral("detail-pages-per-site")).toInt(&ok);
    if (!atOnceOk || !ok || o.detailPagesPerSite < 1 || o.detailPagesPerSite > 8) {
        *error = QStringLiteral("--detail-pages and --detail-pages-per-site take a whole number from 1 to 8");
        return std::nullopt;
    }
    o.pagesWithoutNewRows = parser.value(QStringLiteral("max-pages-without-new-rows")).toInt(&ok);
    if (!ok || o.pagesWithoutNewRows < 0) {
        *error = QStringLiteral("--max-pages-without-new-rows takes a whole number (0: no limit)");
        return std::nullopt;
    }
    // Each value is split at its first '=', so the value may be empty or hold more '=': "CITY=a=b"
    // gives CITY the value "a=b". "CITY" alone gives equals -1, left(-1) returns the whole text,
    // and the equals < 0 test rejects it; "=x" fails the name pattern.
    for (const QString &assignment : parser.values(QStringLiteral("set"))) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        const QString name = assignment.left(equals);
        // Static, so the pattern is built once for the process.
        static const QRegularExpression validName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (equals < 0 || !validName.match(name).hasMatch()) {
            *error = QStringLiteral("--set takes NAME=VALUE, NAME of letters, digits and _: ") + assignment;
            return std::nullopt;
        }
        o.variables.insert(name, assignment.mid(equals + 1));
    }
    // optionNames lists each option as typed, once per occurrence; given keeps each name once, and
    // OverrideResumed uses it to tell a value the user gave from a default.
    for (const QString &name : parser.optionNames())
        if (!o.given.contains(name))
            o.given << name;
    o.autoTurn = !parser.isSet(QStringLiteral("no-auto-turn"));
    o.wantsEmail = parser.isSet(QStringLiteral("wants-email"));
    // Protection stays on unless switched off.
    o.formulaProtection = parser.isSet(QStringLiteral("no-formula-protection")) ? FormulaProtection::Off
                                                                                : FormulaProtection::On;
    // Checked last: any bare word, such as a template path without --capture, is rejected here.
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().constFirst();
        return std::nullopt;
    }
    return o;
}

namespace {
// Prints note with the number of changed cells in its %1, and prints nothing when the save changed
// no cell.
void TellChangedCells(const SaveReport &report, const QString &note, QTextStream &out)
{
    if (report.cellsChanged > 0)
        out << note.arg(report.cellsChanged) << Qt::endl;
}

// Writes the grid to outFile (a workbook for .xlsx, else CSV; a name of its
// own when empty) and returns the exit code, with the file written in
// *written: `finished`, ExitNothingFound
// when there is no row (any file of that name is left alone, so that a
// script never takes yesterday's file for today's), or ExitOutput. A
// workbook that cannot be written becomes a CSV file beside it, with the
// window's message.
int WriteGrid(const GridModel &grid, QString outFile, FormulaProtection protection, int finished, QTextStream &out,
              QTextStream &err, QString *written)
{
    // A default name carries the local time to the second (yyyyMMdd-HHmmss), so runs a second or
    // more apart never share a file.
    if (outFile.isEmpty())
        outFile = QDir::current().filePath(QStringLiteral("capture-%1.csv")
                                               .arg(QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss")));
    if (grid.rowCount() == 0) {
        out << "No rows captured; nothing written";
        if (QFileInfo::exists(outFile))
            out << " (" << QFileInfo(outFile).absoluteFilePath() << " left as it was)";
        out << "." << Qt::endl;
        return ExitNothingFound;
    }
    // Prints the row count and absolute path and stores that path in *written; callers test
    // written for non-empty before telling the journal the rows were saved.
    auto wrote = [&](const QString &file) {
        const QString path = QFileInfo(file).absoluteFilePath();
        out << grid.rowCount() << " rows written to " << path << Qt::endl;
        if (written)
            *written = path;
    };
    // Writes comma-separated with the chosen protection; any std::exception from the writer is
    // printed and turned into false instead of leaving WriteGrid.
    auto writeCsv = [&](const QString &file) {
        try {
            TellChangedCells(MySaveToCSV(grid, file, QLatin1Char(','), {}, protection), sFormulasProtected, out);
        } catch (const std::exception &e) {
            err << "Cannot write " << file << ": " << e.what() << Qt::endl;
            return false;
        }
        wrote(file);
        return true;
    };
    // The extension test ignores case, so .XLSX is a workbook too; any other name, with no
    // extension as well, is CSV.
    if (!outFile.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return writeCsv(outFile) ? finished : ExitOutput;
    // Keeps the workbook's error so it can be printed if the CSV fallback fails too.
    QString cause;
    try {
        TellChangedCells(WorkbookWriter().SaveToXLS(grid, outFile), sCellsWithNul, out);
        wrote(outFile);
        return finished;
    } catch (const std::exception &e) {
        cause = QString::fromStdString(e.what());
    }
    // The fallback name is outFile with its extension changed to .csv by ChangeFileExt.
    const QString fallback = ChangeFileExt(outFile, QStringLiteral(".csv"));
    // When the CSV also fails, its own error is already printed and the workbook's cause is added
    // before returning ExitOutput.
    if (!writeCsv(fallback)) {
        err << "Cannot write " << outFile << ": " << cause << Qt::endl;
        return ExitOutput;
    }
    // A workbook written as CSV still returns the run's own code, not ExitOutput.
    err << WorkbookFallbackMessage(sNosaveExcel1, sNosaveExcel2, cause) << Qt::endl;
    return finished;
}

// --detect: the page in an offscreen browser, then the detection.
int RunHeadlessDetect(const HeadlessOptions &options, QTextStream &out, QTextStream &err)
{
    // WA_DontShowOnScreen lets show() lay out and render the widget without a window appearing;
    // the page then loads at the 1280 by 900 size set here.
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(1280, 900);
    TQuorBrowser browser(QStringLiteral("detect"), &host);
    browser.view()->resize(1280, 900);
    host.show();
    browser.Navigate(options.detectUrl);
    // The wait is fixed at 60 seconds whatever --page-timeout says; its result is not used, and
    // lastLoadSucceeded decides.
    WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(60000));
    if (!browser.lastLoadSucceeded()) {
        err << "Cannot reach the page " << options.detectUrl << Qt::endl;
        return ExitStartPage;
    }
    out << "Page: " << browser.LocationURL() << Qt::endl;
    // Created with new and released through its Release() once the detection returns; the
    // detection's code becomes the exit code.
    HostDocument *document = new HostDocument(&browser);
    const int outcome = filetemplate::RunDetection(*document, options.outFile, out, err);
    document->Release();
    return outcome;
}

// An empty path means no journal; otherwise the --journal file, or CaptureJournal's default path
// when none was given.
QString JournalPathOf(const HeadlessOptions &options)
{
    if (!options.keepJournal)
        return QString();
    return options.journalPath.isEmpty() ? CaptureJournal::defaultPath() : options.journalPath;
}

// --restore: the journal's grid written to --out.
int RunHeadlessRestore(const HeadlessOptions &options, QTextStream &out, QTextStream &err)
{
    // Notices from the journal are printed to the error stream, one per line.
    RecordingNotices notices([&err](const QString &text) { err << text << Qt::endl; });
    GridModel grid;
    JournalKeeper journal(grid, notices);
    if (!journal.open(JournalPathOf(options)))
        return ExitNothingKept;
    // Taken before restore() and used only for the "Unsaved rows from" line below.
    const std::optional<UnsavedGrid> unsaved = journal.unsavedGrid();
    if (!journal.restore())
        return ExitNothingKept;
    out << "Journal: " << journal.path() << Qt::endl;
    // An empty journal gives ExitNothingKept here rather than WriteGrid's ExitNothingFound.
    if (grid.rowCount() == 0) {
        err << "The journal " << journal.path() << " holds no rows." << Qt::endl;
        return ExitNothingKept;
    }
    if (unsaved)
        out << "Unsaved rows from " << unsaved->lastChange.toString(Qt::ISODate) << Qt::endl;
    QString written;
    const int code = WriteGrid(grid, options.outFile, options.formulaProtection, ExitCompleted, out, err, &written);
    // The journal is marked saved only for a file named with --out; a default-named file leaves
    // its rows still counted unsaved.
    if (code == ExitCompleted && !options.outFile.isEmpty() && !written.isEmpty())
        journal.saved(written);
    return code;
}

// Takes the grid up for the capture: the journal's grid to resume, or a
// fresh one. Unsaved rows of another run are moved aside, never dropped.
bool TakeUpGrid(VintraCore &core, const HeadlessOptions &options, QTextStream &err)
{
    // Without an active journal a fresh capture goes on, while --resume fails because nothing can
    // be read back.
    JournalKeeper &journal = core.journal();
    if (!journal.active())
        return !options.resume;
    if (options.resume)
        return journal.restore();
    // Rows of another run still unsaved are moved to a separate journal, and the message gives the
    // --restore command that writes them.
    const std::optional<UnsavedGrid> unsaved = journal.unsavedGrid();
    if (unsaved && unsaved->rowCount > 0) {
        const QString movedTo = journal.setAside();
        err << "The journal held " << unsaved->rowCount << " unsaved rows; it was moved to " << movedTo
            << " (vintra --restore --journal " << movedTo << " --out FILE writes them)." << Qt::endl;
    }
    // Begins an empty journal for this run.
    journal.startFresh();
    return true;
}
}

namespace {
// Tells the names the template's start page uses that nobody gave, and the
// values given for names it does not use.
void TellVariables(const QStringList &used, const filetemplate::TemplateVariables &given, QTextStream &out)
{
    // A name counts as given when --set gave it, or when it is a Vintra variable set in the
    // environment.
    for (const QString &name : used)
        if (!given.contains(name) && !(filetemplate::IsVintraVariable(name) && qEnvironmentVariableIsSet(name.toLatin1())))
            out << "The start page's ${" << name << "} is not given (--set " << name
                << "=VALUE): it takes the template's default." << Qt::endl;
    // Reports each --set name the start page does not use; its value is still passed to the
    // template.
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        if (!used.contains(it.key()))
            out << "--set " << it.key() << ": the template's start page has no ${" << it.key() << "}." << Qt::endl;
}

// The journal's last run was complete: nothing is left to capture, but its
// rows may never have reached a file (a kill after the last page was kept).
bool LastRunComplete(VintraCore &core, const QString &templatePath)
{
    const std::optional<ResumeInfo> info = core.journal().resumeInfo();
    // lastPageNumber >= 0 requires at least one page kept; both paths are compared in absolute
    // form, and the caller already passes an absolute one.
    return info && info->lastPageNumber >= 0 && info->outcome == RunEnd::Completed
           && QFileInfo(info->templatePath).absoluteFilePath() == templatePath;
}

}

// CutShort and None give ExitCutShort; every other ending gives ExitCompleted.
int ExitCodeOf(const RunOutcome &outcome)
{
    // A run that ended without saying how is not told as a success: the
    // journal counts it cut short too.
    return outcome.ending == RunEnding::CutShort || outcome.ending == RunEnding::None ? ExitCutShort : ExitCompleted;
}

int RunHeadlessCapture(const HeadlessOptions &options, QTextStream &out, QTextStream &err)
{
    // Set before the dispatch, so detection, restore and capture all run with it true.
    CommandLineRun = true;
    if (!options.detectUrl.isEmpty())
        return RunHeadlessDetect(options, out, err);
    if (options.restoreOnly)
        return RunHeadlessRestore(options, out, err);
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(1280, 900);
    RecordingNotices notices([&err](const QString &text) { err << text << Qt::endl; });
    VintraCore core(&host, notices);
    VintraCore::StartOptions start;
    start.journalPath = JournalPathOf(options);
    core.start(start);
    // Fails for --resume with no journal, or with a journal that cannot be restored.
    if (!TakeUpGrid(core, options, err))
        return ExitNothingKept;
    core.WB->view()->resize(1280, 900);
    host.show();
    // Caption scrolling and thumbnails are switched off for the run without a window.
    core.capture().setCaptionScrolling(false);
    core.capture().setThumbnails(false);
    // The --set values are in place before loadtemplate runs below.
    core.templates().setTemplateVariables(options.variables);

    // From here on a Ctrl-C is seen, also while the start page loads.
    Interrupts interrupts;
    bool stopAsked = false;
    // Asks at most once, and only while a capture runs; a Ctrl-C during the start page load is
    // seen only through interrupts.asked() in the WaitUntil below.
    auto askStop = [&core, &stopAsked] {
        if (!stopAsked && core.capture().isRunning()) {
            stopAsked = true;
            core.capture().requestStop(); // at the next page
        }
    };
    // Each Ctrl-C prints the message; askStop passes on only the first.
    interrupts.onInterrupt = [&] {
        err << "Stopping at the next page..." << Qt::endl;
        askStop();
    };

    const QString templatePath = QFileInfo(options.templatePath).absoluteFilePath();
    out << "Template: " << templatePath << Qt::endl;
    // These settings hold for a fresh capture; on --resume, OverrideResumed lays only the options
    // actually given over the settings the journal kept.
    core.options.setDelaySeconds(options.delaySeconds);
    core.options.autoTurn = options.autoTurn;
    core.options.pageDeadlineSeconds = options.pageTimeoutSeconds;
    core.options.setDetailPages(options.detailPages, options.detailPagesPerSite);
    core.options.pagesWithoutNewRows = options.pagesWithoutNewRows;
    if (options.resume) {
        // canResume false leaves two cases: the last run with this template completed and its rows
        // still need a file, or there is nothing to resume.
        if (!core.canResume()) {
            if (LastRunComplete(core, templatePath)) {
                out << "The last capture with this template was complete; its " << core.lv->rowCount()
                    << " rows are written." << Qt::endl;
                QString written;
                // The grid written is the one TakeUpGrid restored from the journal.
                const int code = WriteGrid(*core.lv, options.outFile, options.formulaProtection, ExitCompleted, out,
                                           err, &written);
                if (code == ExitCompleted && !options.outFile.isEmpty() && !written.isEmpty())
                    core.journal().saved(written);
                return code;
            }
            err << sNothingToResume << Qt::endl;
            return ExitNothingKept;
        }
        out << "Resuming with " << core.lv->rowCount() << " rows kept in " << core.journal().path() << Qt::endl;
    } else {
        core.loadtemplate(templatePath);
        if (!core.templates().active()) {
            err << "Cannot load the template " << options.templatePath << Qt::endl;
            return ExitTemplate;
        }
        TellVariables(core.templates().active()->StartVariables(), options.variables, out);
        // --start navigates away from the template's start page, and the wait below is for that
        // page.
        if (!options.startUrl.isEmpty())
            core.WB->Navigate(options.startUrl);
        // A start page that never answers ends the program, as a Ctrl-C does.
        const bool arrived = WaitUntil([&] { return core.WB->ReadyState() >= READYSTATE_COMPLETE || interrupts.asked(); },
                                       QDeadlineTimer(options.pageTimeoutSeconds * 1000));
        // Checked before arrived, so a Ctrl-C always gives this message, even when the page failed
        // as well.
        if (interrupts.asked()) {
            err << "Stopped before the first page: nothing captured." << Qt::endl;
            return ExitStartPage;
        }
        if (!arrived || !core.WB->lastLoadSucceeded()) {
            // Names the address that was actually asked for; the cause is the browser's error, or
            // the timeout notice when the page never finished.
            const QString address = options.startUrl.isEmpty() ? core.WB->requestedAddress() : options.startUrl;
            const QString cause = arrived ? core.WB->lastLoadError() : sPageDidNotFinish.arg(options.pageTimeoutSeconds);
            err << "Cannot reach the start page " << address << ": " << cause << Qt::endl;
            return ExitStartPage;
        }
        out << "Start page: " << core.WB->LocationURL() << Qt::endl;
        // Asked only after the start page has arrived, and only for a fresh capture.
        if (options.wantsEmail)
            core.extras().setWantsEmail(true);
    }

    // Prints one line per page taken. With --max-pages 3 the stop is asked after page 3, and the
    // run ends at the next page boundary.
    QObject::connect(&core.capture(), &CaptureRun::pageTaken, &core,
                     [&](int page, int linesRead, int rowsAdded, int rowsInGrid) {
                         out << "page " << page << ": " << linesRead << " lines read, " << rowsAdded
                             << " rows added, " << rowsInGrid << " rows in grid" << Qt::endl;
                         if (options.maxPages > 0 && page >= options.maxPages)
                             askStop();
                     });
    // The program has nothing else to do while the run goes: this loop is
    // the program's own, as exec() would be.
    QEventLoop untilFinished;
    // Stays empty until finished fires; it tells the run ending apart from a run that never began.
    std::optional<RunOutcome> outcome;
    QObject::connect(&core.capture(), &CaptureRun::finished, &untilFinished, [&](const RunOutcome &ended) {
        outcome = ended;
        untilFinished.quit();
    });
    if (options.resume) {
        // The callback lets the given options override the resumed run's stored settings; on
        // failure no active template means the template could not be loaded.
        if (!core.resumeLastCapture(templatePath,
                                    [&options](RunSettings &settings) { OverrideResumed(options, settings); }))
            return core.templates().active() ? ExitNothingKept : ExitTemplate;
    } else {
        // Starts a fresh capture through itiCaptureItemClick.
        core.capture().itiCaptureItemClick();
    }
    // finished may already have fired during the start, so exec() runs only while there is no
    // outcome and the run still goes; otherwise the loop would wait for a signal that has passed.
    if (!outcome && core.capture().isRunning())
        untilFinished.exec();
    // No outcome and no running capture means the start failed before any page.
    if (!outcome) {
        err << "The capture did not start." << Qt::endl;
        return ExitTemplate;
    }
    out << outcome->caption << Qt::endl;
    if (outcome->ending == RunEnding::CutShort)
        err << "The capture was cut short: " << outcome->reason << Qt::endl;
    // The run's code goes into WriteGrid, so a cut-short run still writes its rows and exits with
    // 5.
    const int finished = ExitCodeOf(*outcome);

    QString written;
    const int code = WriteGrid(*core.lv, options.outFile, options.formulaProtection, finished, out, err, &written);
    // Marked saved only when the write returned the run's code, not ExitOutput or
    // ExitNothingFound.
    if (code == finished && !options.outFile.isEmpty() && !written.isEmpty())
        core.journal().saved(written);
    // A template hook that never returned still has a thread in the
    // template's code: leave without waiting for it.
    if (core.templates().thread().busy()) {
        // std::_Exit runs no destructors and flushes no streams, so both are flushed by hand
        // first.
        out.flush();
        err.flush();
        std::_Exit(code);
    }
    return code;
}

// Lays over a resumed run's stored settings only the options found in options.given; all others
// keep the values the journal stored. wants-email can only switch on and no-auto-turn only off,
// and --max-pages is not applied here.
void OverrideResumed(const HeadlessOptions &options, RunSettings &settings)
{
    const auto given = [&](const char *name) { return options.given.contains(QLatin1String(name)); };
    CaptureOptions &o = settings.options;
    if (given("wants-email"))
        settings.wantsEmail = true;
    if (given("no-auto-turn"))
        o.autoTurn = false;
    if (given("delay"))
        o.setDelaySeconds(options.delaySeconds);
    if (given("page-timeout"))
        o.pageDeadlineSeconds = options.pageTimeoutSeconds;
    // When only one of the pair was given, the other keeps its stored value: --detail-pages 6 over
    // stored 4 and 2 gives 6 and 2.
    if (given("detail-pages") || given("detail-pages-per-site"))
        o.setDetailPages(given("detail-pages") ? options.detailPages : o.detailPagesAtOnce,
                         given("detail-pages-per-site") ? options.detailPagesPerSite : o.detailPagesPerSite);
    if (given("max-pages-without-new-rows"))
        o.pagesWithoutNewRows = options.pagesWithoutNewRows;
}
