/*
 * A frameless tool window that stays on top and shows the list from Messages() one entry at a
 * time, with a "n of m" label beside the "<" and ">" buttons. The constructor builds the widgets
 * and routes the buttons and Close into showMessageAt or hide. showAlert always starts at the
 * first message, places the window at its saved spot or the primary screen's centre, then fades it
 * in. moveEvent writes the position back while the window is visible, so the next showAlert, even
 * in a later run, opens where the user left it.
 */
#include "AlertServer.h"

#include "texts/MessageTexts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

namespace {
// A fresh settings object on each call; the X and Y keys read by showAlert and written by
// moveEvent share this store.
QSettings positionSettings() { return QSettings(QStringLiteral("vintra"), QStringLiteral("ALERT")); }
}

QStringList AlertServer::Messages() { return {sAlertServerProblem, sAlertAlreadyPresent}; }

AlertServer::AlertServer(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("AlertServer"));
    setStyleSheet(QStringLiteral("#AlertServer { background: #FFFFE1; border: 1px solid #808080; }"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::RichText);
    text_->setWordWrap(true);
    text_->setMinimumWidth(420);
    layout->addWidget(text_);
    auto *buttons = new QHBoxLayout;
    auto *previous = new QPushButton(QStringLiteral("<"), this);
    auto *next = new QPushButton(QStringLiteral(">"), this);
    position_ = new QLabel(this);
    auto *close = new QPushButton(sClose, this);
    buttons->addWidget(previous);
    buttons->addWidget(position_);
    buttons->addWidget(next);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // No range check here: showMessageAt clamps, so "<" on the first message keeps it on the
    // first.
    connect(previous, &QPushButton::clicked, this, [this] { showMessageAt(current_ - 1); });
    connect(next, &QPushButton::clicked, this, [this] { showMessageAt(current_ + 1); });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    showMessageAt(0);
}

void AlertServer::showMessageAt(int index)
{
    // With two messages, index 2 becomes 1 and -1 becomes 0.
    current_ = qBound(0, index, int(Messages().size()) - 1);
    text_->setText(Messages().at(current_));
    // For the second of two messages the label gets 2 and 2 as its arguments.
    position_->setText(sOneOfMany.arg(current_ + 1).arg(Messages().size()));
}

void AlertServer::showAlert()
{
    showMessageAt(0);
    // Sizing the window first makes rect() hold its laid-out size, which the centring below needs.
    adjustSize();
    QSettings settings = positionSettings();
    // Only X is checked. A missing Y reads as 0 through toInt.
    if (settings.contains(QStringLiteral("X"))) {
        move(settings.value(QStringLiteral("X")).toInt(), settings.value(QStringLiteral("Y")).toInt());
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // Opacity goes to zero before show(), so the window does not appear at full strength before
    // the fade starts.
    setWindowOpacity(0.0);
    show();
    raise();
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(400);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The animation deletes itself when it finishes, so repeated alerts do not pile up animation
    // objects.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void AlertServer::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Moves made while the window is hidden are not written.
    if (isVisible()) {
        QSettings settings = positionSettings();
        settings.setValue(QStringLiteral("X"), x());
        settings.setValue(QStringLiteral("Y"), y());
    }
}
