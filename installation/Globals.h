#pragma once

#include <QString>

// Process-wide values that several subsystems read.

// The executable's folder with a trailing "/".
extern QString ProgramFolder;
// Start of every main-window caption; "Vintra - " until start-up reads index.ini.
extern QString CaptionPrefix;
// The program's version text.
extern const QString ProgramVersion;
// True in a run from the command line, without the window: messages name
// the command's options rather than the window's controls.
extern bool CommandLineRun;

// The folder of the running executable, with a trailing "/".
QString ExecutableFolder();
