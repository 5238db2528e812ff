/*
 * Answers each download request of one web profile. The user is offered a path in the download
 * folder, and the request is either accepted into the chosen path or cancelled.
 */
#include "DownloadPrompt.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

DownloadPrompt::DownloadPrompt(QWebEngineProfile *profile, AskPath askPath, QObject *parent)
    : QObject(parent), askPath_(std::move(askPath))
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &DownloadPrompt::downloadRequested);
}

QString DownloadPrompt::ProposedPath(const QString &suggestedFileName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // When no download location is known, the home folder is proposed instead.
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(suggestedFileName);
}

void DownloadPrompt::downloadRequested(QWebEngineDownloadRequest *download)
{
    if (download->state() != QWebEngineDownloadRequest::DownloadRequested)
        return; // another prompt has decided already
    // No asker, or an empty answer, cancels the download.
    const QString path = askPath_ ? askPath_(ProposedPath(download->suggestedFileName())) : QString();
    if (path.isEmpty()) {
        download->cancel();
        return;
    }
    // The chosen path is split into a folder and a file name, the two parts the request takes.
    const QFileInfo target(path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    download->accept();
}
