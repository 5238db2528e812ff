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

// ImgWait2: a row of cells in which a lit group steps along while a capture
// runs. Four steps a second is plenty for the eye, and each step repaints
// only the two cells that change: waiting costs next to nothing.
class WaitBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int CellCount = 10;
    static constexpr int LitCells = 3;
    static constexpr int StepMs = 250;

    explicit WaitBar(QWidget *parent = nullptr);
    void setAnimated(bool on);
    bool isAnimated() const { return timerId_ != 0; }
    // The first lit cell; the group wraps round.
    int position() const { return position_; }
    bool isLit(int cell) const;
    QRect cellRect(int cell) const;
    QSize sizeHint() const override { return {100, 11}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int timerId_ = 0;
    int position_ = 0;
};
