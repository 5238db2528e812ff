#pragma once

#include "MakerTexts.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;

namespace maker {

class TemplateMaker;

// The maker's window beside the browser: the template's name, its columns
// (edit a name in place, tick the key columns), a preview of the first
// records, what the next click in the page will do, and the commands.
class MakerPanel : public QWidget {
    Q_OBJECT
public:
    MakerPanel(TemplateMaker &maker, MakerPanelTexts texts, QWidget *parent = nullptr);

    // Shows what the maker holds now.
    void refresh();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    int selectedColumn() const;
    void columnEdited(QListWidgetItem *item);

    TemplateMaker &maker_;
    MakerPanelTexts texts_;
    QLineEdit *name_;
    QLabel *message_;
    QListWidget *columns_;
    QTableWidget *preview_;
    QPushButton *cancelPick_;
    bool refreshing_ = false;
};

} // namespace maker
