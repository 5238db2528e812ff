#include "ProgramUpdateCheck.h"

#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "plugins/IPlugins.h"
#include "state/FormState.h"
#include "state/Globals.h"
#include "state/InstallSettings.h"
#include "state/Notices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

ProgramUpdateCheck::ProgramUpdateCheck(FormState &state, Notices &notices, const MakerSite &makerSite,
                                       TQuorBrowser &wb2)
    : state_(state), notices_(notices), makerSite_(makerSite), wb2_(wb2)
{
}

QString ProgramUpdateCheck::QueryAddress(const QString &base, const QString &distrib)
{
    return base + distrib + QStringLiteral("progdate.php?prog=self");
}

QString ProgramUpdateCheck::DownloadAddress(const QString &base, const QString &distrib)
{
    QString address = base + distrib + QStringLiteral("vintrasetup.exe");
    address.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return address;
}

QString ProgramUpdateCheck::LocalDateStamp()
{
    return DateStamp(FileDate(QCoreApplication::applicationFilePath()));
}

void ProgramUpdateCheck::btnUpgradeClick() { CheckForProgUpdates(); }

void ProgramUpdateCheck::CheckForProgUpdates()
{
    const QString base = makerSite_.address;
    const QString distrib = ReadDistrib();
    const QString query = QueryAddress(base, distrib);
    const QDeadlineTimer deadline(5000);
    state_.setUpdateProgHint(DownloadAddress(base, distrib));

    TQuorBrowser &wb2 = wb2_;
    wb2.Navigate(query);
    WaitForBrowser(wb2, READYSTATE_COMPLETE, deadline);
    // No body yet (the site never answered) reads as an empty answer.
    const QString remote = EvaluateToText(wb2, QStringLiteral("document.body ? document.body.innerHTML : ''"));
    const QString local = LocalDateStamp();

    if (RemoteDateIsNewer(local, remote)) {
        notices_.showMessage(QStringLiteral("\nUPGRADE WARNING\nThis software has been updated.\n"
                                               "Please download the newer file at your earliest\n"
                                               "convenience from: ")
                                + base
                                + QStringLiteral("...\n\nOr click on the button on my left...\n\n") + local
                                + QStringLiteral(" f-w ") + remote);
        state_.setUpdateProgVisible(true);
    } else {
        state_.setCaption(CaptionPrefix + QStringLiteral(" - No online upgrades detected..."));
        notices_.showMessage(QStringLiteral("Your software is up to date!"));
    }
}
