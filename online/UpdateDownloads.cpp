#include "UpdateDownloads.h"

#include "app/VintraCore.h"
#include "browser/QuorBrowser.h"

#include <QUrl>

UpdateDownloads::UpdateDownloads(VintraCore &core) : core_(core) {}

void UpdateDownloads::navigateToDownload(const QString &address)
{
    // The browser would mend a malformed address into another one.
    if (!core_.WB || address.isEmpty() || !QUrl(address).isValid())
        throw DownloadStartError("the browser cannot open this address");
    core_.WB->Navigate(address);
}

void UpdateDownloads::btnupdateprogClick()
{
    core_.state.setUpdateProgVisible(false);
    const QString address = core_.state.updateProgHint();
    core_.state.showMessage(QStringLiteral("Attempting to download your update: \n") + address
                            + QStringLiteral("\nPlease save the file to a temporary folder..."));
    try {
        navigateToDownload(address);
    } catch (...) {
        core_.state.showMessage(QStringLiteral("Can't download! Please do it manually\nfrom our web site, file:")
                                + address);
    }
}

void UpdateDownloads::btnUpdatepluginClick()
{
    core_.state.setUpdatePluginVisible(false);
    core_.Timer.stop();
    const QString address = core_.state.updatePluginHint();
    core_.state.showMessage(QStringLiteral("Attempting to download plugin: \n") + address
                            + QStringLiteral("\nPlease save this file to the Vintra folder,\n"
                                             "or to a folder where you may easily find it again..."));
    try {
        navigateToDownload(address);
    } catch (...) {
        core_.state.showMessage(QStringLiteral("Can't download this plugin!"));
    }
}
