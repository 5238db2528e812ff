#include "UpdateDownloads.h"

#include "browser/QuorBrowser.h"
#include "state/FormState.h"
#include "state/MessageTexts.h"
#include "state/Notices.h"

#include <QTimer>

#include <QUrl>

UpdateDownloads::UpdateDownloads(FormState &state, Notices &notices, TQuorBrowser &WB, QTimer &blinkTimer)
    : state_(state), notices_(notices), WB_(WB), blinkTimer_(blinkTimer)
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
    state_.setUpdateProgVisible(false);
    const QString address = state_.updateProgHint();
    notices_.showMessage(sDownloadUpdate.arg(address));
    try {
        navigateToDownload(address);
    } catch (...) {
        notices_.showMessage(sCannotDownloadUpdate.arg(address));
    }
}

void UpdateDownloads::btnUpdatepluginClick()
{
    state_.setUpdatePluginVisible(false);
    blinkTimer_.stop();
    const QString address = state_.updatePluginHint();
    notices_.showMessage(sDownloadPlugin.arg(address));
    try {
        navigateToDownload(address);
    } catch (...) {
        notices_.showMessage(sCannotDownloadPlugin);
    }
}
