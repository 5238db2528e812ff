#pragma once

#include "PagesTexts.h"

#include <QWidget>

class QListWidget;
class Notices;
class TQuorBrowser;

// frmQuorList, "QuorClickList": a small tool window listing the addresses
// of QUOR.QIDX; a double-click sends the main browser to one of them.
class TfrmQuorList : public QWidget {
    Q_OBJECT
public:
    // owner: the main window (the list stays above it and goes with it).
    // WB opens the line double-clicked.
    // The list shows texts.quorListPlaceholder until a file is read.
    TfrmQuorList(Notices &notices, TQuorBrowser &WB, PagesTexts texts, QWidget *owner = nullptr);

    // Each activation, and each time the window is shown, reads the file
    // again; a missing or unreadable file leaves the list as it was.
    void FormActivate();
    // Sends WB to the selected line.
    void LBDblClick();

    QListWidget *LB = nullptr;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Notices &notices_;
    TQuorBrowser &WB_;
    PagesTexts texts_;
    bool placed_ = false;
};

// The main window's "Show/Hide QuorList Windowlet": shows the window when it
// is hidden, hides it when it is shown.
void ShowHideQuorListWindowlet1Click(TfrmQuorList &frmQuorList);
