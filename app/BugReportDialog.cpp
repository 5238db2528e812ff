/*
 * A dialog that shows the support address and the prepared message as read-only text. Its Copy
 * button puts that same text on the clipboard and confirms this in a label. It is shown without
 * blocking, and it frees itself when closed.
 */
#include "BugReportDialog.h"

#include "texts/MessageTexts.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

BugReportDialog::BugReportDialog(const QString &to, const QString &message, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("bugReportDialog"));
    setWindowTitle(sBugReportTitle);
    // The dialog deletes itself on close, so a caller that created it with new must not use its
    // pointer after the user closes it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *explanation = new QLabel(sNoMailProgram.arg(to), this);
    explanation->setWordWrap(true);
    explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(explanation);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("bugReportText"));
    text_->setReadOnly(true);
    // The address line goes first, so one copy carries both recipient and body.
    text_->setPlainText(QStringLiteral("To: ") + to + QStringLiteral("\n") + message);
    // Stretch factor 1 gives the text edit all the extra height when the dialog is resized.
    layout->addWidget(text_, 1);
    copied_ = new QLabel(this);
    copied_->setObjectName(QStringLiteral("bugReportCopied"));
    layout->addWidget(copied_);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *copy = buttons->addButton(sCopy, QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("btnCopyReport"));
    // RejectRole makes this button emit rejected, which is tied to reject() below; that closes the
    // dialog and so deletes it.
    QPushButton *close = buttons->addButton(sClose, QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnCloseReport"));
    connect(copy, &QPushButton::clicked, this, &BugReportDialog::copyReport);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 360);
}

// The text is read back from the widget, so the clipboard gets exactly what the dialog shows.
QString BugReportDialog::reportText() const { return text_->toPlainText(); }

void BugReportDialog::copyReport()
{
    QGuiApplication::clipboard()->setText(reportText());
    // The label stays empty until the first copy, then keeps the confirmation.
    copied_->setText(sCopied);
}
