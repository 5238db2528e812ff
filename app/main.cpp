/*
 * Chooses one of three modes from the command line: a job list, a headless capture, or the window.
 * The job list and headless modes prepare the headless environment before building the
 * application. The window mode first requires a display and then picks the browser renderer. In
 * every mode, the environment is prepared before the application object exists, as
 * prepareEnvironment requires.
 */
#include "HeadlessCapture.h"
#include "JobListRun.h"
#include "TfrmVintra.h"
#include "VintraApplication.h"
#include "JournalKeeper.h"

#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The arguments are read from argv, since the mode must be known before the application
    // exists.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    if (WantsJobList(arguments)) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        VintraApplication::prepareEnvironment(true);
        VintraApplication app(argc, argv);
        return RunJobListCommand(arguments, out, err);
    }
    if (WantsHeadless(arguments)) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        QString error;
        bool help = false;
        const auto options = ParseHeadlessArguments(arguments, &error, &help);
        // Help and argument errors are answered before any application or browser engine starts.
        if (help) {
            out << HeadlessHelpText();
            return ExitCompleted;
        }
        if (!options) {
            err << "vintra: " << error << "\nTry 'vintra --help'." << Qt::endl;
            return ExitUsage;
        }
        VintraApplication::prepareEnvironment(true);
        VintraApplication app(argc, argv);
        return RunHeadlessCapture(*options, out, err);
    }

    // A set QT_QPA_PLATFORM picks the platform plugin itself, so it counts as a display too.
    const bool hasDisplay = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                            || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!hasDisplay) {
        std::fprintf(stderr, "Vintra needs a graphical display (X11 or Wayland) to show its window.\n"
                             "Start it from a desktop session, or capture without a window: vintra --help\n");
        return 3;
    }
    VintraApplication::prepareEnvironment(false);
    VintraApplication app(argc, argv);
    // Called after the application exists and before the form creates its browsers.
    VintraApplication::chooseBrowserRenderer();

    TfrmVintra::Options options;
    // mid(1) drops the program's own name.
    options.arguments = app.arguments().mid(1);
    if (JournalWanted())
        options.journalPath = CaptureJournal::defaultPath();
    TfrmVintra frmVintra(options);
    frmVintra.FormCreate();
    frmVintra.show();
    return app.exec();
}
