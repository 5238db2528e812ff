#pragma once

#include <QColor>
#include <QLabel>
#include <QMap>
#include <QWidget>

class QVBoxLayout;
class QToolButton;

// The side bar `vpl`: a vertical list of headers and clickable items, some
// carrying a status badge, with room for other controls between them.
class SideBar : public QWidget {
    Q_OBJECT
public:
    explicit SideBar(QWidget *parent = nullptr);

    QLabel *addHeader(const QString &name, const QString &caption);
    QToolButton *addItem(const QString &name, const QString &caption, const QIcon &icon);
    // A badge shown at the right end of an item.
    QLabel *addBadge(const QString &itemName, const QString &badgeName);
    void addWidget(QWidget *widget, Qt::Alignment alignment = Qt::AlignHCenter);
    void addSpacing(int pixels);
    void addStretch();

    void setHeaderColours(const QString &name, const QColor &caption, const QColor &header);
    QToolButton *item(const QString &name) const { return items_.value(name); }
    QLabel *header(const QString &name) const { return headers_.value(name); }

signals:
    void itemClicked(const QString &name);

private:
    QVBoxLayout *layout_;
    QMap<QString, QToolButton *> items_;
    QMap<QString, QLabel *> headers_;
};

// ImgWait2: an animated bar shown while a capture runs.
class WaitBar : public QWidget {
    Q_OBJECT
public:
    explicit WaitBar(QWidget *parent = nullptr);
    void setAnimated(bool on);
    bool isAnimated() const { return timerId_ != 0; }
    // Per cent of the normal speed.
    void setSpeed(int percent) { speed_ = percent; }
    QSize sizeHint() const override { return {100, 11}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;

private:
    int timerId_ = 0;
    int phase_ = 0;
    int speed_ = 100;
};
