#include "VintraApplication.h"

#include <QMessageBox>

#include <unistd.h>

VintraApplication::VintraApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Vintra"));
    setOrganizationName(QStringLiteral("Quorware"));
    setApplicationVersion(QStringLiteral("1.4"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("vintra")));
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
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
