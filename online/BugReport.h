#pragma once

#include <QString>
#include <QUrl>

class Notices;
class TQuorBrowser;

// The maker's support: a prepared bug-report e-mail naming the active
// template and the program, and the maker's web site.
class BugReport {
public:
    // WB opens the web site.
    BugReport(Notices &notices, TQuorBrowser &WB);

    // Hands the mail address to the desktop; without a template, says so.
    void acBugReportExecute();
    // "Send Bug Report" and "Other enquiries" alike.
    void itiBugItemClick();
    // Opens the item's hint in WB; the page in front stays.
    void itiWebsiteItemClick(const QString &hint);

    // The mailto: address with its fixed subject and body. The template's
    // and the application's names are percent-encoded, so that "&", "#" and
    // "%" in them cannot cut the body.
    static QUrl Address(const QString &templateName, const QString &applicationName, const QString &version);

    static const QString SupportAddress;

private:
    Notices &notices_;
    TQuorBrowser &WB_;
};
