/*
 * Checks for a newer program build. CheckForProgUpdates loads the site's date query in wb2, waits
 * for it, reads the page body and compares it with the executable's file date. Every way the query
 * can fail is gathered into one failure text, which is shown instead of a verdict. The download
 * address is put into the view first, so the update button already points at the build once it is
 * shown.
 */
#include "ProgramUpdateCheck.h"

#include "UpdateView.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "installation/Globals.h"
#include "installation/InstallSettings.h"
#include "plugins/TemplateLibrary.h"
#include "texts/Notices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

ProgramUpdateCheck::ProgramUpdateCheck(UpdateView &view, Notices &notices, const MakerSite &makerSite,
                                       TQuorBrowser &wb2, UpdateTexts texts)
    : view_(view), notices_(notices), makerSite_(makerSite), wb2_(wb2), texts_(texts)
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

bool ProgramUpdateCheck::IsDateStamp(const QString &answer)
{
    qsizetype begin = 0;
    qsizetype end = answer.size();
    // Leading and trailing characters below 33 (space and control characters) are skipped. For
    // example, " 12345678\r\n" leaves eight digits and passes, while "1234567" or "1234-567" fail.
    while (begin < end && answer[begin].unicode() < 33)
        ++begin;
    while (end > begin && answer[end - 1].unicode() < 33)
        --end;
    if (end - begin != 8)
        return false;
    for (qsizetype i = begin; i < end; ++i)
        if (answer[i].unicode() < u'0' || answer[i].unicode() > u'9')
            return false;
    return true;
}

void ProgramUpdateCheck::CheckForProgUpdates()
{
    const QString base = makerSite_.address;
    const QString distrib = ReadDistrib();
    const QString query = QueryAddress(base, distrib);
    const QDeadlineTimer deadline(TimeoutMs);
    view_.setUpdateProgHint(DownloadAddress(base, distrib));

    // How the query's own load ended, when it failed.
    QString failure;
    TQuorBrowser &wb2 = wb2_;
    // The lambda holds failure by reference, so it must be disconnected before this function
    // returns.
    const QMetaObject::Connection watch = QObject::connect(
        wb2.page(), &QWebEnginePage::loadingChanged, wb2.page(),
        [this, &failure, query](const QWebEngineLoadingInfo &info) {
            // Only the query's own load counts, so other loads in wb2 cannot change the failure.
            if (!info.url().path().endsWith(QLatin1String("progdate.php")))
                return;
            // A success clears any failure recorded by an earlier load of the query.
            if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
                failure.clear();
            else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                failure = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
                              ? texts_.siteStatus.arg(query, QString::number(info.errorCode()))
                              : texts_.siteUnreachable.arg(query, info.errorString());
        });
    wb2.Navigate(query);
    const bool answered = WaitForBrowser(wb2, READYSTATE_COMPLETE, deadline);
    QObject::disconnect(watch);
    if (!answered) {
        wb2.Stop();
        // The seconds come from TimeoutMs, so 5000 gives "5".
        failure = texts_.siteNoAnswer.arg(query, QString::number(TimeoutMs / 1000));
    }
    // No body yet (the site never answered) reads as an empty answer.
    const QString remote = failure.isEmpty()
                               ? EvaluateToText(wb2, QStringLiteral("document.body ? document.body.innerHTML : ''"))
                               : QString();
    if (failure.isEmpty() && !IsDateStamp(remote))
        failure = texts_.siteNotADate.arg(query, remote.trimmed().left(80));
    if (!failure.isEmpty()) {
        // Not knowing is not being up to date.
        notices_.showMessage(texts_.updateCheckFailed.arg(failure));
        return;
    }

    const QString local = LocalDateStamp();
    if (RemoteDateIsNewer(local, remote)) {
        notices_.showMessage(texts_.upgradeWarning.arg(base, local, remote));
        view_.setUpdateProgVisible(true);
    } else {
        view_.setCaption(CaptionPrefix + texts_.noOnlineUpgrades);
        notices_.showMessage(texts_.upToDate);
    }
}
