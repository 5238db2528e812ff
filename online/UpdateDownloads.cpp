/*
 * Starts the two update downloads by navigating the main browser to the address in a button's
 * hint. The button is hidden first, and a refused address gives a failure message instead of a
 * navigation.
 */
#include "UpdateDownloads.h"

#include "UpdateView.h"
#include "browser/QuorBrowser.h"
#include "texts/Notices.h"

#include <QTimer>

#include <QUrl>

UpdateDownloads::UpdateDownloads(UpdateView &view, Notices &notices, TQuorBrowser &WB, QTimer &blinkTimer,
                                 UpdateTexts texts)
    : view_(view), notices_(notices), WB_(WB), blinkTimer_(blinkTimer), texts_(texts)
{
}

void UpdateDownloads::navigateToDownload(const QString &address)
{
    // The browser would mend a malformed address into another one.
    if (address.isEmpty() || !QUrl(address).isValid())
        throw DownloadStartError("the browser cannot open this address");
    WB_.Navigate(address);
}

void UpdateDownloads::btnupdateprogClick()
{
    view_.setUpdateProgVisible(false);
    const QString address = view_.updateProgHint();
    notices_.showMessage(texts_.downloadUpdate.arg(address));
    try {
        navigateToDownload(address);
    } catch (...) {
        notices_.showMessage(texts_.cannotDownloadUpdate.arg(address));
    }
}

void UpdateDownloads::btnUpdatepluginClick()
{
    view_.setUpdatePluginVisible(false);
    blinkTimer_.stop();
    const QString address = view_.updatePluginHint();
    notices_.showMessage(texts_.downloadPlugin.arg(address));
    try {
        navigateToDownload(address);
    } catch (...) {
        // Unlike the program's failure message, this one names no address.
        notices_.showMessage(texts_.cannotDownloadPlugin);
    }
}
