/*
 * Builds the main window on the given folder and journal, keeps it off screen, runs FormCreate
 * before show(), and hands ownership to the caller.
 */
#include "TestWindow.h"

std::unique_ptr<TfrmVintra> StartTestWindow(const QString &programFolder, const QString &journalPath)
{
    TfrmVintra::Options options;
    options.programFolder = programFolder;
    options.journalPath = journalPath;
    auto window = std::make_unique<TfrmVintra>(options);
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->FormCreate();
    window->show();
    return window;
}
