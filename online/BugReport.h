#pragma once

#include "OnlineTexts.h"

#include <QString>
#include <QUrl>

#include <functional>

class Notices;
class TPlugin;
class TQuorBrowser;

// The maker's support: a prepared bug-report e-mail naming the active
// template and the program, and the maker's web site.
class BugReport {
public:
    // Hands a mailto: address to the mail program; false when none took it.
    using OpenMail = std::function<bool(const QUrl &address)>;
    // Shows the report for the user to send by hand: the support address and
    // the message (subject and body).
    using ShowByHand = std::function<void(const QString &to, const QString &message)>;

    // The template the report is about, or none.
    using ActiveTemplate = std::function<const TPlugin *()>;

    // WB opens the web site. openMail: the desktop's mail program by default.
    BugReport(Notices &notices, TQuorBrowser &WB, ActiveTemplate activeTemplate, BugReportTexts texts,
              OpenMail openMail = {}, ShowByHand showByHand = {});

    // Hands the mail address to the desktop; without a template, says so.
    // When no mail program takes it, the report is shown to be sent by hand.
    void acBugReportExecute();
    // "Send Bug Report" and "Other enquiries" alike.
    void itiBugItemClick();
    // Opens the item's hint in WB; the page in front stays.
    void itiWebsiteItemClick(const QString &hint);

    // The mailto: address with its fixed subject and body. The template's
    // and the application's names are percent-encoded, so that "&", "#" and
    // "%" in them cannot cut the body.
    static QUrl Address(const QString &templateName, const QString &applicationName, const QString &version);
    // The same message as plain text: "Subject: ...", an empty line, the body.
    static QString Message(const QString &templateName, const QString &applicationName, const QString &version);

    static const QString SupportAddress;

    // Whether the desktop names a program for mailto: addresses, as
    // "xdg-mime query default x-scheme-handler/mailto" answers; Unknown where
    // there is no xdg-mime or it does not answer.
    enum class MailProgram { Named, None, Unknown };
    static MailProgram DesktopMailProgram();
    // The default OpenMail: false at once when the desktop names no mail
    // program (its opener would start and find nothing), else the desktop's
    // opener (false when there is none).
    static bool OpenWithDesktop(const QUrl &address);

private:
    Notices &notices_;
    TQuorBrowser &WB_;
    ActiveTemplate activeTemplate_;
    BugReportTexts texts_;
    OpenMail openMail_;
    ShowByHand showByHand_;
};
