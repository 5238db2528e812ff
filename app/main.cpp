#include "TfrmVintra.h"
#include "VintraApplication.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    const bool hasDisplay = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                            || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!hasDisplay) {
        std::fprintf(stderr, "Vintra needs a graphical display (X11 or Wayland) to show its window.\n"
                             "Start it from a desktop session, or under Xvfb: xvfb-run -a vintra\n");
        return 3;
    }
    VintraApplication::prepareEnvironment(false);
    VintraApplication app(argc, argv);

    TfrmVintra::Options options;
    options.arguments = app.arguments().mid(1);
    TfrmVintra frmVintra(options);
    frmVintra.FormCreate();
    frmVintra.show();
    return app.exec();
}
