#include "BugReport.h"

#include "browser/QuorBrowser.h"
#include "plugins/ActivePlugin.h"
#include "state/Globals.h"
#include "state/Notices.h"

#include <QDesktopServices>

const QString BugReport::SupportAddress = QStringLiteral("support@quorware.example");

BugReport::BugReport(Notices &notices, TQuorBrowser &WB) : notices_(notices), WB_(WB) {}

QUrl BugReport::Address(const QString &templateName, const QString &applicationName, const QString &version)
{
    auto encoded = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    const QString address = QStringLiteral("mailto:") + SupportAddress
                            + QStringLiteral("?subject=Your Vintra PlugIn doesn't work!&body=Extraction with ")
                            + encoded(templateName) + QStringLiteral(" doesn't seem to be working. ")
                            + QStringLiteral("%0A%0AApplication name and version is ") + encoded(applicationName)
                            + version
                            + QStringLiteral(". Please fix it!%0A%0AGive details (and specific web pages if applicable).")
                            + QStringLiteral("%0A%0ADon't forget to leave your full name...");
    return QUrl(address, QUrl::TolerantMode);
}

void BugReport::acBugReportExecute()
{
    if (!ActivePlugin) {
        notices_.showMessage(QStringLiteral("No plug-in has been loaded."));
        return;
    }
    try {
        const QString name = PluginText(ActivePlugin->Instance()->GetTemplateName());
        QDesktopServices::openUrl(Address(name, CaptionPrefix, ProgramVersion));
    } catch (...) {
        // No mail program, or the desktop refused: nothing of our own to say.
    }
}

void BugReport::itiBugItemClick() { acBugReportExecute(); }

void BugReport::itiWebsiteItemClick(const QString &hint)
{
    WB_.Navigate(hint);
}
