/*
 * Defines the process-wide values declared in the header, and finds the executable's folder with a
 * trailing slash.
 */
#include "Globals.h"

#include <QCoreApplication>

QString ProgramFolder;
QString CaptionPrefix = QStringLiteral("Vintra - ");
const QString ProgramVersion = QStringLiteral("1.4");
bool CommandLineRun = false;

QString ExecutableFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
