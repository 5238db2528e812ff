/*
 * Builds the side bar as one vertical layout of bold header labels and rows that each hold a tool
 * button. Headers and items are kept in maps keyed by name, so later calls can find them: addBadge
 * and setHeaderColours look them up by name, and a click re-emits itemClicked with the item's
 * name. WaitBar draws a framed row of cells and a timer moves the lit group one cell per step.
 * Each step repaints only the cell that goes dark and the one that lights.
 */
#include "SideBar.h"

#include <QHBoxLayout>
#include <QPaintEvent>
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
    // Reusing a name replaces the map entry; the earlier label stays in the layout but can no
    // longer be found or recoloured by name.
    headers_.insert(name, header);
    // A new header starts as white text on black.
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
    // The name is captured by value, so each button reports its own name.
    connect(button, &QToolButton::clicked, this, [this, name] { emit itemClicked(name); });
    return button;
}

QLabel *SideBar::addBadge(const QString &itemName, const QString &badgeName)
{
    // itemName must name an item already added with addItem, since its button's row is needed
    // below.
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
    // The row's layout is the QHBoxLayout that addItem created, so the cast holds, and the badge
    // lands after the button at the row's right end.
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
    // Every pixel is painted here: nothing behind needs repainting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WaitBar::setAnimated(bool on)
{
    if (on == isAnimated())
        return;
    if (on) {
        timerId_ = startTimer(StepMs, Qt::CoarseTimer);
    } else {
        killTimer(timerId_);
        timerId_ = 0;
        // Stopping resets the position, so the next animation starts at cell 0.
        position_ = 0;
    }
    update();
}

bool WaitBar::isLit(int cell) const
{
    if (!isAnimated())
        return false;
    // Adding CellCount keeps the left side of % non-negative. With position 8, cells 8, 9 and 0
    // are lit: cell 0 gives (0-8+10)%10 = 2 < 3, and cell 1 gives 3, so it stays dark.
    return (cell - position_ + CellCount) % CellCount < LitCells;
}

QRect WaitBar::cellRect(int cell) const
{
    const int inner = width() - 2;
    // With width 100, inner is 98. Cell 0 spans 1 to 10 and cell 9 spans 89 to 99. Rounding makes
    // the widths differ, but the cells tile the inner area with no gap.
    const int left = 1 + cell * inner / CellCount;
    const int right = 1 + (cell + 1) * inner / CellCount;
    return QRect(left, 1, right - left, height() - 2);
}

void WaitBar::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timerId_)
        return;
    const int leaving = position_;
    position_ = (position_ + 1) % CellCount;
    // Nothing to draw while nobody can see it; the step still counts.
    if (!isVisible())
        return;
    update(cellRect(leaving));
    // After stepping from p to p+1, cell p goes dark and cell p+LitCells lights, taken modulo
    // CellCount.
    update(cellRect((position_ + LitCells - 1) % CellCount));
}

void WaitBar::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QColor background(0xF8, 0xF8, 0xE8);
    const QColor lit(0x2E, 0x8B, 0x57);
    p.setPen(QColor(0x90, 0x90, 0x90));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    for (int cell = 0; cell < CellCount; ++cell) {
        const QRect r = cellRect(cell);
        // Only cells the update region touches are refilled, so the two-cell updates from
        // timerEvent stay cheap.
        if (!event->region().intersects(r))
            continue;
        p.fillRect(r, background);
        if (isLit(cell))
            p.fillRect(r.adjusted(1, 1, -1, -1), lit);
    }
}
