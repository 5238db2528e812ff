#pragma once

#include "export/SaveCommand.h"

#include <QDate>
#include <QElapsedTimer>
#include <QPointer>

#include <functional>

class FormState;
class Notices;
class QProgressDialog;
class QWidget;

// The save command's window side: the save dialog `sd` (its file name
// follows the file type chosen in it), the question before a file is
// replaced, and a progress dialog for writes that last more than a moment.
class SaveDialogHost : public SaveCommandHost {
public:
    SaveDialogHost(QWidget *window, FormState &state, Notices &notices);
    ~SaveDialogHost() override;

    std::optional<SaveDialogAnswer> askSaveFileName(const SaveDialogRequest &request) override;
    bool confirmReplace(const QString &fileName) override;
    // "N rows saved to FILE" in the status line under the grid, followed by
    // what was changed on the way.
    void reportSaved(const QString &fileName, qint64 rows, const QString &changes) override;
    void showMessage(const QString &text) override;
    void setControlMemo(const QString &text) override;
    void beginProgress(const QString &fileName) override;
    bool updateProgress(qint64 done, qint64 total) override;
    void endProgress() override;

    // Told the name of each file the grid was saved to.
    std::function<void(const QString &fileName)> onSaved;
    // The name, without extension, proposed before the grid was ever saved.
    std::function<QString()> firstName;

private:
    QWidget *window_;
    FormState &state_;
    Notices &notices_;
    QString lastFolder_;
    QString currentFile_;
    QElapsedTimer clock_;
    QPointer<QProgressDialog> progress_;
};

// The name proposed for the first save of a grid: the template's name made
// fit for a file name ("Vintra" without one), then the day ("Shops 2024-12-03").
QString FirstSaveName(const QString &templateName, const QDate &day);
