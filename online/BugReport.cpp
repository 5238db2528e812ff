/*
 * Builds and sends a bug report about the active template. Address assembles a mailto: URL and the
 * OpenMail callable hands it to a mail program. When that fails or throws, Message turns the same
 * URL back into plain text for ShowByHand. DesktopMailProgram asks xdg-mime for the mailto:
 * handler, so that OpenWithDesktop can give up early when the desktop names none.
 */
#include "BugReport.h"

#include "browser/QuorBrowser.h"
#include "installation/Globals.h"
#include "plugins/PluginText.h"
#include "texts/CaughtFailure.h"
#include "texts/Notices.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>

const QString BugReport::SupportAddress = QStringLiteral("support@quorware.example");

BugReport::BugReport(Notices &notices, TQuorBrowser &WB, ActiveTemplate activeTemplate, BugReportTexts texts,
                     OpenMail openMail, ShowByHand showByHand)
    : notices_(notices), WB_(WB), activeTemplate_(std::move(activeTemplate)), texts_(texts),
      openMail_(std::move(openMail)), showByHand_(std::move(showByHand))
{
    // Without an injected opener the desktop's is used, so acBugReportExecute can call openMail_
    // without checking it.
    if (!openMail_)
        openMail_ = &BugReport::OpenWithDesktop;
}

BugReport::MailProgram BugReport::DesktopMailProgram()
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return MailProgram::Unknown;
    QProcess process;
    // With standard input tied to the null device, xdg-mime cannot block waiting for input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    // The query gets up to ten seconds. A process still running is killed and briefly waited on so
    // it is not left behind, and the answer is Unknown.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return MailProgram::Unknown;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return MailProgram::Unknown;
    // A program is named by its desktop file; some desktops answer a
    // sentence when there is none.
    const QString answer = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    // For example, an answer of "mail.desktop" gives Named, while any other output, such as a
    // sentence, gives None.
    return answer.endsWith(QLatin1String(".desktop")) ? MailProgram::Named : MailProgram::None;
}

bool BugReport::OpenWithDesktop(const QUrl &address)
{
    // Only None stops here. Unknown still lets the desktop try, since getting no answer does not
    // prove there is no program.
    if (DesktopMailProgram() == MailProgram::None)
        return false;
    return QDesktopServices::openUrl(address);
}

QString BugReport::Message(const QString &templateName, const QString &applicationName, const QString &version)
{
    const QUrl address = Address(templateName, applicationName, version);
    const QUrlQuery query(address);
    // Decoding the query items fully turns the body's %0A back into line breaks, so the text reads
    // as the mail would.
    return QStringLiteral("Subject: ") + query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded)
           + QStringLiteral("\n\n") + query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
}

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
    // A missing callable counts as no template.
    const TPlugin *active = activeTemplate_ ? activeTemplate_() : nullptr;
    if (!active) {
        notices_.showMessage(texts_.noPluginLoaded);
        return;
    }
    // The name is declared outside the try, so the by-hand report still names the template when
    // only opening the mail failed. If reading the name threw, it stays empty.
    QString name;
    try {
        name = PluginText(active->Instance()->GetTemplateName());
        if (openMail_(Address(name, CaptionPrefix, ProgramVersion)))
            return;
    } catch (...) {
        // The report is still made, by hand; the cause is for whoever reads
        // the program's output.
        qWarning("The bug report could not go to the mail program: %s", qPrintable(CaughtFailureText()));
    }
    // No mail program, or the desktop refused: the user sends it by hand.
    if (showByHand_)
        showByHand_(SupportAddress, Message(name, CaptionPrefix, ProgramVersion));
}

void BugReport::itiBugItemClick() { acBugReportExecute(); }

void BugReport::itiWebsiteItemClick(const QString &hint)
{
    WB_.Navigate(hint);
}
