/*
 * Works out where templates are saved and which folders the Open dialog offers. The program
 * folder's "templates" subfolder is preferred whenever a probe file can be made in it, and the
 * user's application data folder serves otherwise. The list for opening keeps only folders that
 * exist, skips a user folder with no files, and falls back to the program folder itself.
 */
#include "TemplateFolders.h"

#include "installation/Globals.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

QString ProgramTemplatesFolder() { return QDir(ProgramFolder).filePath(QStringLiteral("templates")); }

QString UserTemplatesFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("templates"));
}

bool FolderTakesFiles(const QString &folder)
{
    // Tried rather than read from the permissions, which say nothing of a
    // read-only file system and everything is allowed to the superuser.
    if (!QDir().mkpath(folder))
        return false;
    // The XXXXXX part becomes a unique name, and QTemporaryFile removes the probe when it goes out
    // of scope, so nothing is left in the folder.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".vintra-probe-XXXXXX")));
    return probe.open();
}

QString TemplatesFolderForSaving()
{
    const QString program = ProgramTemplatesFolder();
    return FolderTakesFiles(program) ? program : UserTemplatesFolder();
}

QStringList TemplateFoldersToOpen()
{
    QStringList folders;
    const QString program = ProgramTemplatesFolder();
    const QString user = UserTemplatesFolder();
    if (QFileInfo(program).isDir())
        folders << program;
    if (QFileInfo(user).isDir() && !QDir(user).isEmpty(QDir::Files | QDir::NoDotAndDotDot))
        folders << user;
    if (folders.isEmpty())
        folders << QDir::cleanPath(ProgramFolder);
    return folders;
}
