#include "TestWindow.h"

std::unique_ptr<TfrmVintra> StartTestWindow(const QString &programFolder)
{
    TfrmVintra::Options options;
    options.programFolder = programFolder;
    auto window = std::make_unique<TfrmVintra>(options);
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->FormCreate();
    window->show();
    return window;
}
