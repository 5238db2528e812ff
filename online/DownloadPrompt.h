#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

// The browsers' own download prompt: every download their profile is asked
// for is saved only where the user says, and never opened by the program.
class DownloadPrompt : public QObject {
    Q_OBJECT
public:
    // Given a proposed path, returns the path chosen, or empty to cancel.
    using AskPath = std::function<QString(const QString &proposedPath)>;

    DownloadPrompt(QWebEngineProfile *profile, AskPath askPath, QObject *parent = nullptr);

    // Decides before returning: the engine drops a request left undecided.
    void downloadRequested(QWebEngineDownloadRequest *download);

    // The user's download folder and the name the site proposes.
    static QString ProposedPath(const QString &suggestedFileName);

private:
    AskPath askPath_;
};
