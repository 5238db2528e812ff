/*
 * Sets up the application object: names, version and icon, quieter web engine logging, and a guard
 * that turns any exception escaping an event handler into a critical message box instead of ending
 * the program. prepareEnvironment has to run before the application is constructed, because Qt
 * reads the platform variable and the shared OpenGL context attribute at construction.
 * chooseBrowserRenderer runs once the application exists, since it probes OpenGL through it, and
 * falls back to software drawing when the probe finds none or a software rasterizer.
 */
#include "VintraApplication.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <unistd.h>

namespace {
// The handler that was installed before dropEngineNotices, as returned by qInstallMessageHandler,
// so messages that are not dropped still reach it; null until prepareEnvironment runs.
QtMessageHandler defaultHandler = nullptr;

// The engine's start-up notices say nothing a user can act on.
void dropEngineNotices(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    for (const char *notice : {"Sandboxing disabled by user", "propagateSizeHints", "No suitable graphics backend",
                               "WebEngineContext used before", "Release of profile requested",
                               "XDG_RUNTIME_DIR not set"})
        if (message.contains(QLatin1String(notice)))
            return;
    if (defaultHandler)
        defaultHandler(type, context, message);
}
}

VintraApplication::VintraApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Vintra"));
    setOrganizationName(QStringLiteral("Quorware"));
    setApplicationVersion(QStringLiteral("1.4"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("vintra")));
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext=false"));
}

bool VintraApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        QMessageBox::critical(activeWindow(), applicationName(), QString::fromUtf8(e.what()));
    } catch (...) {
        QMessageBox::critical(activeWindow(), applicationName(), QStringLiteral("Unexpected failure"));
    }
    // Reached only after a caught exception, and the event then counts as not handled.
    return false;
}

void VintraApplication::prepareEnvironment(bool headless)
{
    if (headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's sandbox refuses to run as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", headless ? "--log-level=3 --disable-gpu" : "--log-level=3");
    defaultHandler = qInstallMessageHandler(dropEngineNotices);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool VintraApplication::IsSoftwareRasterizer(const QString &renderer)
{
    // A case-insensitive substring match, so a longer renderer string that contains one of these
    // names still counts.
    for (const char *name : {"llvmpipe", "softpipe", "swrast", "SwiftShader", "Software Rasterizer"})
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

void VintraApplication::chooseBrowserRenderer()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    QString renderer;
    if (context.create() && context.makeCurrent(&surface)) {
        // GL_RENDERER names the driver's renderer, such as llvmpipe for Mesa's software driver,
        // and that is what IsSoftwareRasterizer looks for.
        renderer = QString::fromLatin1(reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)));
        context.doneCurrent();
    }
    // No OpenGL at all draws in software too.
    if (renderer.isEmpty() || IsSoftwareRasterizer(renderer))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
