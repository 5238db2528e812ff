#pragma once

#include <QApplication>

// The application object. A failure that no handler of the program takes is
// shown in a message box titled with the application's name, and the program
// goes on.
class VintraApplication : public QApplication {
    Q_OBJECT
public:
    VintraApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Sets what the browser engine needs before the application exists:
    // offscreen drawing where there is no display, no sandbox when run as root.
    static void prepareEnvironment(bool headless);

    // Before the first browser: where OpenGL is only a software rasterizer,
    // the window's browser pictures are drawn by Qt Quick's software
    // renderer. Through OpenGL, any repaint of any widget (a step of the wait
    // animation) makes the whole window be composed again, which a software
    // rasterizer does at a tenth of a core; drawn in software, only what
    // changed is copied. QT_QUICK_BACKEND, when set, decides instead.
    static void chooseBrowserRenderer();
    // "llvmpipe", "softpipe", "swrast", "SwiftShader": drawing without a
    // graphics card.
    static bool IsSoftwareRasterizer(const QString &renderer);
};
