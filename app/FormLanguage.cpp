// The window's side of the language file: captions and hints of its
// controls, found by the names the file gives.
#include "TfrmVintra.h"

#include "SideBar.h"
#include "VintraCore.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {
// A caption of the language file for a control that has no place of its own
// in the window's code: a button's or a command's text, a menu's, a
// toolbar's or a group's title.
void SetTextOfControl(QObject &window, const QString &name, const QString &text)
{
    QObject *control = window.findChild<QObject *>(name);
    if (auto *button = qobject_cast<QToolButton *>(control)) {
        if (button->defaultAction())
            button->defaultAction()->setIconText(text);
        else
            button->setText(text);
    } else if (auto *other = qobject_cast<QAbstractButton *>(control)) {
        other->setText(text);
    } else if (auto *action = qobject_cast<QAction *>(control)) {
        action->setText(text);
    } else if (auto *menu = qobject_cast<QMenu *>(control)) {
        menu->setTitle(text);
    } else if (auto *toolbar = qobject_cast<QToolBar *>(control)) {
        toolbar->setWindowTitle(text);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        label->setText(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
        group->setTitle(text);
    }
}
}

void TfrmVintra::setHint(const QString &control, const QString &text)
{
    if (auto *button = findChild<QToolButton *>(control)) {
        if (button->defaultAction())
            button->defaultAction()->setToolTip(text);
        button->setToolTip(text);
    } else if (auto *widget = findChild<QWidget *>(control)) {
        widget->setToolTip(text);
    } else if (auto *action = findChild<QAction *>(control)) {
        action->setToolTip(text);
    }
}

void TfrmVintra::setCaption(const QString &control, const QString &text)
{
    if (control == QLatin1String("opWeb"))
        ui_.pg->setTabText(0, text);
    else if (control == QLatin1String("opData"))
        ui_.pg->setTabText(1, text);
    else if (control == QLatin1String("mmIndic"))
        core_->state.setIndicator(text);
    else if (control == QLatin1String("spSpeed")) {
        // The caption's leading blanks made room for the spin edit drawn over
        // it; here the spin edit stands beside the label instead.
        ui_.spSpeedLabel->setProperty("caption", text);
        ui_.spSpeedLabel->setText(text.trimmed());
    }
    else if (control == QLatin1String("cbAutoTurn"))
        ui_.cbAutoTurn->setText(text);
    else if (QLabel *header = ui_.vpl->header(control))
        header->setText(text);
    else if (QToolButton *item = ui_.vpl->item(control))
        item->setText(text);
    else if (control == QLatin1String("edURL"))
        core_->state.setStatusLine(text);
    else if (control == QLatin1String("itiCaptureBadge"))
        ui_.itiCaptureBadge->setText(text + QChar(0x00A0));
    else
        SetTextOfControl(*this, control, text);
}

void TfrmVintra::setHeaderColours(const QString &header, const QColor &caption, const QColor &headerColour)
{
    ui_.vpl->setHeaderColours(header, caption, headerColour);
}

