#include "uQuorList.h"

#include "QuorIndexFile.h"
#include "browser/QuorBrowser.h"
#include "texts/Notices.h"

#include <QEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <stdexcept>

TfrmQuorList::TfrmQuorList(Notices &notices, TQuorBrowser &WB, PagesTexts texts, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint),
      notices_(notices), WB_(WB), texts_(texts)
{
    setObjectName(QStringLiteral("frmQuorList"));
    setWindowTitle(QStringLiteral("QuorClickList"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(484, 316);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    LB = new QListWidget(this);
    LB->setObjectName(QStringLiteral("LB"));
    LB->setSelectionMode(QAbstractItemView::SingleSelection);
    LB->addItem(texts_.quorListPlaceholder);
    LB->viewport()->installEventFilter(this);
    layout->addWidget(LB);
}

void TfrmQuorList::FormActivate()
{
    const std::optional<QStringList> lines = ReadQuorIndex(QuorIndexPath());
    if (!lines)
        return;
    LB->clear();
    LB->addItems(*lines);
}

void TfrmQuorList::LBDblClick()
{
    try {
        const QList<QListWidgetItem *> selected = LB->selectedItems();
        if (selected.isEmpty())
            throw std::runtime_error("no line selected");
        WB_.Navigate(selected.constFirst()->text());
    } catch (...) {
        notices_.showMessage(texts_.cannotReachPage);
    }
}

bool TfrmQuorList::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

bool TfrmQuorList::eventFilter(QObject *watched, QEvent *event)
{
    // Anywhere in the list, as a list box's double-click; the press before
    // it has already selected the line under the pointer.
    if (watched == LB->viewport() && event->type() == QEvent::MouseButtonDblClick)
        LBDblClick();
    return QWidget::eventFilter(watched, event);
}

void TfrmQuorList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A tool window is not always activated when shown: the file is read
    // now, so that the placeholder stays only when there is no file.
    FormActivate();
    if (placed_)
        return;
    placed_ = true;
    // Centred on the desktop the first time it is shown.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void ShowHideQuorListWindowlet1Click(TfrmQuorList &frmQuorList)
{
    frmQuorList.setVisible(frmQuorList.isHidden());
}
