#include "HomePage.h"

#include "browser/QuorBrowser.h"
#include "state/Globals.h"
#include "state/InstallSettings.h"

#include <QDir>
#include <QFile>

// Resources of a static library must be registered by hand.
static void initResources() { Q_INIT_RESOURCE(vintra_homepage); }

namespace {

const char *const StyleHeader =
    "<head><style type=\"text/css\">body { padding-left: 13em; "
    "font-family: Georgia, \"Times New Roman\", Times, serif; font-size: 75%; "
    "color: #404040; background-color: #FFFF33; }</style></head>";
}

QString ReadHomePageResource()
{
    initResources();
    QFile resource(QStringLiteral(":/vintra/HOMEPAGE"));
    if (!resource.open(QIODevice::ReadOnly))
        throw std::runtime_error("the home page resource is missing");
    QString text = QString::fromLatin1(resource.readAll());
    text.replace(QStringLiteral("$version"), ProgramVersion);
    text.replace(QStringLiteral("$site"), ReadMakerSite());
    return text;
}

void ShowHtmlInBrowser(TQuorBrowser &browser, const QString &html)
{
    browser.Navigate(BlankPage);
    WaitForBrowser(browser, READYSTATE_INTERACTIVE);
    if (!browser.hasDocument())
        return;
    const QString composed = QString::fromLatin1(StyleHeader) + CaptionPrefix + ProgramVersion + html;
    browser.LoadHtml(composed, QUrl::fromLocalFile(ProgramFolder));
}

void LoadHomePage(TQuorBrowser &WB)
{
    if (!ProgramFolder.isEmpty())
        QDir::setCurrent(ProgramFolder);
    ShowHtmlInBrowser(WB, ReadHomePageResource());
}
