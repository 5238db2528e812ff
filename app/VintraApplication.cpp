#include "VintraApplication.h"

#include <QLoggingCategory>
#include <QMessageBox>

#include <unistd.h>

namespace {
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
