#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

// The bug report when no mail program takes it: the support address and the
// prepared message, with a button that copies both for a mail sent by hand.
// It does not block the window.
class BugReportDialog : public QDialog {
    Q_OBJECT
public:
    BugReportDialog(const QString &to, const QString &message, QWidget *parent = nullptr);

    // What the Copy button puts on the clipboard: "To: ..." and the message.
    QString reportText() const;
    void copyReport();

private:
    QPlainTextEdit *text_;
    QLabel *copied_;
};
