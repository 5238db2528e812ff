#pragma once

#include <QString>
#include <QStringList>

// Where templates are kept: the program's "templates" folder, and the
// user's, "templates" in the program's data folder of the user (the XDG
// data folder), for installations whose program folder takes no files.
QString ProgramTemplatesFolder();
QString UserTemplatesFolder();

// True when a file can be made in folder, which is made when missing.
bool FolderTakesFiles(const QString &folder);

// Where the maker saves a new template: the program's folder when it takes
// files, else the user's.
QString TemplatesFolderForSaving();

// The folders the Open dialog offers: the program's templates folder when it
// exists, and the user's when it holds files (the program's folder when
// neither); the first is where the dialog opens.
QStringList TemplateFoldersToOpen();
