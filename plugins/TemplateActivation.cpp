#include "TemplateActivation.h"

#include "ActivePlugin.h"
#include "app/Globals.h"
#include "app/MessageTexts.h"
#include "app/VintraCore.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "grid/GridColumns.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

TemplateActivation::TemplateActivation(VintraCore &core) : core_(core) {}

bool TemplateActivation::PluginIsOK()
{
    if (ActivePlugin)
        return true;
    try {
        core_.state.showMessage(sNoTemplate);
    } catch (...) {
        core_.state.showMessage(QStringLiteral("Application Problem"));
    }
    return false;
}

void TemplateActivation::loadtemplate(const QString &s)
{
    // The old template goes first, its code unloaded after it is released.
    ActivePlugin.reset();
    core_.state.setUpdatePluginVisible(false);
    AssistNavCount = 0;
    try {
        ActivePlugin = std::make_unique<TPlugin>(s);
        IPlugin *plugin = ActivePlugin->Instance();
        core_.state.setCaption(CaptionPrefix + QStringLiteral(" Checking for updates on this plugin..."));
        checkForTemplateUpdate(s);

        const QString title = CaptionPrefix + QStringLiteral(" Template: ") + PluginText(plugin->GetTemplateName())
                              + QStringLiteral(" created by ") + PluginText(plugin->GetAuthor())
                              + QStringLiteral(" [") + PluginText(plugin->GetTemplateNote()) + QStringLiteral("]");
        core_.WB->Navigate(PluginText(plugin->GetStartPage()));
        const QString startPage = PluginText(plugin->GetStartPage());
        core_.state.setPluginHome(startPage, QStringLiteral("Plugin: ") + startPage);
        core_.state.setCaption(title);
        core_.state.setStatusPanel(1, PluginText(plugin->GetTemplateName()));
        core_.state.setStatusPanel(3, title);
        core_.state.setStatusLine(PluginText(plugin->GetStartPage()));
        WriteColumnHeaders(*core_.lv, plugin->GetColumnCount(), PluginText(plugin->GetColumnHeaders()));
        core_.state.showPage(FormState::WebPage);
        core_.state.setControlMemo(QStringLiteral("EXTRA DATA..."));
        lendBrowser();
        GetColWidths(*core_.lv, plugin->GetColumnCount(), PluginText(plugin->GetColumnWidths()));
        ActivePlugin->SetProblemHandler([this](const QString &problem) { core_.state.showMessage(problem); });
    } catch (const PluginLoadError &e) {
        // The cause (the loader's message, the file's line) is what lets
        // the template's author act.
        core_.state.showMessage(sNoValidTemplate + QStringLiteral("\n") + QString::fromStdString(e.detail()));
    } catch (...) {
        core_.state.showMessage(sNoValidTemplate);
    }
}

void TemplateActivation::checkForTemplateUpdate(const QString &s)
{
    const QString fileName = QFileInfo(s).fileName();
    const QString encodedName = QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    core_.state.setUpdatePluginHint(core_.makerSite() + QStringLiteral("templates/") + encodedName);
    const QString localStamp = DateStamp(FileDate(s));

    const QDeadlineTimer deadline(5000);
    core_.wb2->Navigate(core_.makerSite() + QStringLiteral("filedate.php?plugin=") + encodedName);
    WaitForBrowser(*core_.wb2, READYSTATE_COMPLETE, deadline);
    const QString remote =
        EvaluateToText(*core_.wb2, QStringLiteral("document.body ? document.body.innerText : ''"));

    if (RemoteDateIsNewer(localStamp, remote)) {
        core_.state.showMessage(QStringLiteral("There is an update for this plugin:\n") + core_.state.updatePluginHint()
                                + QStringLiteral("\nDatestamps: ") + localStamp + QStringLiteral(" f-w ") + remote);
        core_.state.setUpdatePluginVisible(true);
        core_.Timer.start();
    }
}

void TemplateActivation::lendBrowser()
{
    IPlugin *plugin = ActivePlugin->Instance();
    if (!plugin->WantsBrowser())
        return;
    // The host keeps its own reference to each browser it lends.
    if (PluginText(plugin->GetTemplateName()) == QLatin1String("QX-ML"))
        plugin->SetAssistBrowser(core_.lentAssistBrowser());
    else
        plugin->SetBrowser(core_.lentWorkingBrowser());
}

void TemplateActivation::mnPlugInHomeClick()
{
    try {
        const QString hint = core_.state.pluginHomeHint();
        if (!hint.isEmpty())
            core_.WB->Navigate(hint);
    } catch (...) {
    }
}
