#pragma once

#include "capture/RunOutcome.h"

#include "export/CsvWriter.h"
#include "filetemplate/TemplateFile.h"
#include "capture/CaptureOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

// A capture without a window: the same engine with offscreen browsers and a
// console front end, for scripted and scheduled captures.
struct HeadlessOptions {
    QString templatePath;
    QString detectUrl;  // --detect: find the records of this page instead of capturing
    QString startUrl;   // empty: the template's start page
    QString outFile;    // .xlsx: a workbook; anything else: CSV
    int delaySeconds = 0;
    bool autoTurn = true;
    bool wantsEmail = false;
    int maxPages = 0;   // 0: no limit
    int pageTimeoutSeconds = 60; // how long a page may take to load
    FormulaProtection formulaProtection = FormulaProtection::On;
    int detailPages = 4;         // detail pages loading at once
    int detailPagesPerSite = 2;  // of them, from one site
    bool resume = false;         // go on with the journal's last run
    bool restoreOnly = false;    // --restore: write the journal's grid, capture nothing
    bool keepJournal = true;
    QString journalPath;         // empty: the user's journal
    int pagesWithoutNewRows = 50; // a run ends after this many pages in a row with no new row; 0: never
    filetemplate::TemplateVariables variables; // --set NAME=VALUE
    // Options the command line gave explicitly: a resumed run takes the
    // others from the journal.
    QStringList given;
};

// Exit codes of a headless capture.
enum HeadlessExit {
    ExitCompleted = 0,
    ExitUsage = 1,
    ExitTemplate = 2,
    ExitStartPage = 3,
    ExitOutput = 4,
    ExitCutShort = 5, // a page or the template failed; the rows so far are written
    ExitNothingFound = 6, // no row captured, or --detect found none; nothing written
    ExitNothingKept = 7,  // --restore or --resume: the journal holds nothing to go on with
};

// The program's exit code for how a run ended, before the file is written
// (which may end it otherwise: nothing to write, the file refused).
int ExitCodeOf(const RunOutcome &outcome);

// The options given explicitly (options.given) override those a resumed
// run takes from its journal.
void OverrideResumed(const HeadlessOptions &options, RunSettings &settings);

// True when the arguments ask for a headless capture or its help.
bool WantsHeadless(const QStringList &arguments);
// Reads "--capture TEMPLATE [--start URL] [--out FILE] [--delay S]
// [--no-auto-turn] [--wants-email] [--max-pages N] [--page-timeout S]
// [--no-formula-protection]" or "--detect URL
// [--out FILE.qtpj]"; nothing, with the
// reason in *error, when they are wrong; *help is set for --help.
std::optional<HeadlessOptions> ParseHeadlessArguments(const QStringList &arguments, QString *error, bool *help);
QString HeadlessHelpText();

// Runs the capture and writes the grid, or the detection; returns an exit
// code. Needs an application object.
int RunHeadlessCapture(const HeadlessOptions &options, QTextStream &out, QTextStream &err);
