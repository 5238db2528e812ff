#include "SideBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

SideBar::SideBar(QWidget *parent) : QWidget(parent), layout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("vpl"));
    setFixedWidth(175);
    layout_->setContentsMargins(0, 0, 0, 4);
    layout_->setSpacing(2);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xF2));
    setPalette(p);
}

QLabel *SideBar::addHeader(const QString &name, const QString &caption)
{
    auto *header = new QLabel(caption, this);
    header->setObjectName(name);
    header->setContentsMargins(8, 4, 8, 4);
    header->setAutoFillBackground(true);
    QFont f = header->font();
    f.setBold(true);
    header->setFont(f);
    layout_->addWidget(header);
    headers_.insert(name, header);
    setHeaderColours(name, Qt::white, Qt::black);
    return header;
}

QToolButton *SideBar::addItem(const QString &name, const QString &caption, const QIcon &icon)
{
    auto *row = new QWidget(this);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(4, 0, 4, 0);
    auto *button = new QToolButton(row);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rowLayout->addWidget(button);
    layout_->addWidget(row);
    items_.insert(name, button);
    connect(button, &QToolButton::clicked, this, [this, name] { emit itemClicked(name); });
    return button;
}

QLabel *SideBar::addBadge(const QString &itemName, const QString &badgeName)
{
    QToolButton *button = items_.value(itemName);
    auto *badge = new QLabel(button->parentWidget());
    badge->setObjectName(badgeName);
    badge->setAlignment(Qt::AlignCenter);
    badge->setContentsMargins(3, 1, 3, 1);
    QFont small = badge->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    badge->setFont(small);
    // The badge takes the room it needs; the item's button gives way.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    static_cast<QHBoxLayout *>(button->parentWidget()->layout())->addWidget(badge);
    return badge;
}

void SideBar::addWidget(QWidget *widget, Qt::Alignment alignment) { layout_->addWidget(widget, 0, alignment); }
void SideBar::addSpacing(int pixels) { layout_->addSpacing(pixels); }
void SideBar::addStretch() { layout_->addStretch(1); }

void SideBar::setHeaderColours(const QString &name, const QColor &caption, const QColor &header)
{
    QLabel *label = headers_.value(name);
    if (!label)
        return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, caption);
    p.setColor(QPalette::Window, header);
    label->setPalette(p);
}

WaitBar::WaitBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImgWait2"));
    setFixedSize(100, 11);
}

void WaitBar::setAnimated(bool on)
{
    if (on == isAnimated())
        return;
    if (on) {
        timerId_ = startTimer(std::max(10, 60 * 100 / std::max(1, speed_)));
    } else {
        killTimer(timerId_);
        timerId_ = 0;
        phase_ = 0;
    }
    update();
}

void WaitBar::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timerId_)
        return;
    phase_ = (phase_ + 4) % 120;
    update();
}

void WaitBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF8, 0xF8, 0xE8));
    p.setPen(QColor(0x90, 0x90, 0x90));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!isAnimated())
        return;
    for (int i = 0; i < 4; ++i) {
        const int x = (phase_ + i * 30) % 120 - 20;
        p.fillRect(QRect(x, 2, 14, height() - 4), QColor(0x2E, 0x8B, 0x57, 255 - i * 40));
    }
}
