#pragma once

#include "OnlineTexts.h"

#include <QString>

#include <stdexcept>

class Notices;
class QTimer;
class TQuorBrowser;
class UpdateView;

// The side bar's download buttons: the newer program and the newer template
// are handed to the main browser, whose download request asks the user where
// to save the file. Nothing downloaded is opened or loaded by the program.
class UpdateDownloads {
public:
    // WB takes the download; blinkTimer is the update button's caption timer.
    UpdateDownloads(UpdateView &view, Notices &notices, TQuorBrowser &WB, QTimer &blinkTimer, UpdateTexts texts);

    // "Upgrade software?": the address in btnupdateprog's hint.
    void btnupdateprogClick();
    // "Update this plugin?": the address in btnUpdateplugin's hint; stops
    // the caption's alternation.
    void btnUpdatepluginClick();

private:
    // Throws when the browser cannot take the address.
    void navigateToDownload(const QString &address);

    UpdateView &view_;
    Notices &notices_;
    TQuorBrowser &WB_;
    QTimer &blinkTimer_;
    UpdateTexts texts_;
};

class DownloadStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
