#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

// The alert window of a capture that found no new page: always on top,
// fading in, up until the user closes it, two messages shown one at a time
// with next and previous buttons. It keeps its position between runs.
class AlertServer : public QWidget {
    Q_OBJECT
public:
    explicit AlertServer(QWidget *parent = nullptr);

    static QStringList Messages(); // the language file's texts
    void showAlert();
    int currentMessage() const { return current_; }
    void showMessageAt(int index);

protected:
    void moveEvent(QMoveEvent *event) override;

private:
    QLabel *text_;
    QLabel *position_;
    int current_ = 0;
};
