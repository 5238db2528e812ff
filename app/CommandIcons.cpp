/*
 * Maps a command's name to one of the current application style's standard pixmaps and returns
 * that style's icon. The table is built once, on the first call. The style is fetched on each
 * call, so the icons follow whatever style is set at that moment. Several names share a pixmap:
 * "back" and "undo" both give the back arrow.
 */
#include "CommandIcons.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

QIcon CommandIcon(const QString &name)
{
    QStyle *style = QApplication::style();
    // A function-local static is initialised once, and that initialisation is thread-safe in
    // C++11.
    static const QHash<QString, QStyle::StandardPixmap> standard = {
        {QStringLiteral("home"), QStyle::SP_DirHomeIcon},
        {QStringLiteral("open"), QStyle::SP_DialogOpenButton},
        {QStringLiteral("new"), QStyle::SP_FileDialogNewFolder},
        {QStringLiteral("bookmark"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("stop"), QStyle::SP_BrowserStop},
        {QStringLiteral("refresh"), QStyle::SP_BrowserReload},
        {QStringLiteral("back"), QStyle::SP_ArrowBack},
        {QStringLiteral("forward"), QStyle::SP_ArrowForward},
        {QStringLiteral("capture"), QStyle::SP_MediaPlay},
        {QStringLiteral("resume"), QStyle::SP_MediaSeekForward},
        {QStringLiteral("undo"), QStyle::SP_ArrowBack},
        {QStringLiteral("bug"), QStyle::SP_MessageBoxWarning},
        {QStringLiteral("excel"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("csv"), QStyle::SP_FileIcon},
        {QStringLiteral("clear"), QStyle::SP_DialogResetButton},
        {QStringLiteral("delete"), QStyle::SP_TrashIcon},
        {QStringLiteral("duplicates"), QStyle::SP_DialogDiscardButton},
        {QStringLiteral("upgrade"), QStyle::SP_ArrowUp},
        {QStringLiteral("grid"), QStyle::SP_FileDialogListView},
        {QStringLiteral("close"), QStyle::SP_DialogCloseButton},
        {QStringLiteral("web"), QStyle::SP_DriveNetIcon},
    };
    // A name not in the table, such as "print", gets SP_FileIcon, the same icon as "csv".
    return style->standardIcon(standard.value(name, QStyle::SP_FileIcon));
}
