/*
 * Loads a template file, shows its name, start page and columns in the view, lends it a browser,
 * and wires up its problem handler and page-text source. A template that throws while loading is
 * refused and reset, so no capture runs with it. Replacing or releasing a template waits up to a
 * second for the template's thread; if that thread stays busy, the template object is released
 * without being destroyed, so its library stays loaded. Browsers lent to the template are made
 * once and given back in the destructor.
 */
#include "TemplateActivation.h"

#include "PageTextFetcher.h"
#include "PluginText.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "grid/GridColumns.h"
#include "installation/Globals.h"
#include "installation/InstallSettings.h"
#include "texts/CaughtFailure.h"
#include "texts/Notices.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

// Fills the first argument of templateFailed with the template's file name (empty when there is no
// template) and the second with the hook and cause, as in GetTemplateName: cause.
QString TemplateCallFailed(const QString &templateFailed, const TPlugin *plugin, const char *hook,
                           const QString &cause)
{
    const QString file = plugin ? QFileInfo(plugin->FileName()).fileName() : QString();
    return templateFailed.arg(file, QLatin1String(hook) + QStringLiteral(": ") + cause);
}

TemplateActivation::TemplateActivation(TemplateView &view, Notices &notices, const MakerSite &makerSite,
                                       BrowserSet browsers, GridModel &lv, QTimer &updateTimer, TemplateTexts texts)
    : view_(view), notices_(notices), makerSite_(makerSite), browsers_(browsers), lv_(lv), updateTimer_(updateTimer),
      texts_(texts)
{
}

TemplateActivation::~TemplateActivation()
{
    // A hook that never returned may still run the template's code: its
    // library stays loaded till the process ends.
    if (thread_.busy())
        (void)active_.release();
    // Each browser lent to the template is created at most once and is given back here.
    for (IHostBrowser *lent : {lentWorking_, lentAssist_})
        if (lent)
            lent->Release();
}

// Shows the no-template notice when none is active; if that notice fails, the application-problem
// text is shown instead.
bool TemplateActivation::PluginIsOK()
{
    if (active_)
        return true;
    try {
        notices_.showMessage(texts_.noTemplate);
    } catch (...) {
        notices_.showMessage(texts_.applicationProblem);
    }
    return false;
}

// Refuses while a run is going, or when the template's thread is still busy after a 1000 ms wait;
// each refusal shows its own notice.
bool TemplateActivation::mayReplaceTemplate()
{
    if (runGoing_) {
        notices_.showMessage(texts_.templateInUse);
        return false;
    }
    if (thread_.busy() && !thread_.waitUntilIdle(1000)) {
        notices_.showMessage(texts_.templateStillRunning);
        return false;
    }
    return true;
}

void TemplateActivation::loadtemplate(const QString &s)
{
    if (!mayReplaceTemplate())
        return;
    // The old template goes first, its code unloaded after it is released.
    active_.reset();
    // Stays hidden until a newer copy is found for the new template.
    view_.setUpdatePluginVisible(false);
    if (onReplacing)
        onReplacing();
    try {
        active_ = std::make_unique<TPlugin>(s);
        active_->SetVariables(variables_);
        IPlugin *plugin = active_->Instance();
        if (updateCheck_) {
            view_.setCaption(CaptionPrefix + texts_.checkingPluginUpdates);
            checkForTemplateUpdate(s);
        }

        const QString title = CaptionPrefix
                              + texts_.templateCaption.arg(PluginText(plugin->GetTemplateName()),
                                                     PluginText(plugin->GetAuthor()),
                                                     PluginText(plugin->GetTemplateNote()));
        const QString startPage = PluginText(plugin->GetStartPage());
        browsers_.WB.Navigate(startPage);
        startPage_ = startPage;
        view_.setPluginHome(startPage, texts_.pluginHome + startPage);
        view_.setCaption(title);
        view_.setStatusPanel(1, PluginText(plugin->GetTemplateName()));
        view_.setStatusPanel(3, title);
        view_.setStatusLine(startPage);
        // A count outside 1 to MaxTemplateColumns throws before any header or width is written,
        // and the catch below refuses the template.
        const int columns = plugin->GetColumnCount();
        if (columns < 1 || columns > MaxTemplateColumns)
            throw std::runtime_error(QStringLiteral("The template reports %1 columns; a template has 1 to %2.")
                                         .arg(columns)
                                         .arg(MaxTemplateColumns)
                                         .toStdString());
        WriteColumnHeaders(lv_, columns, PluginText(plugin->GetColumnHeaders()));
        view_.showWebPage();
        view_.restoreControlMemo();
        lendBrowser();
        GetColWidths(lv_, columns, PluginText(plugin->GetColumnWidths()));
        active_->SetProblemHandler([this](const QString &problem) { notices_.showMessage(problem); });
        // Detail pages read from their text go to the records' site only.
        active_->SetDetailPagesAtOnce(
            [this] { return (detailLimits_ ? detailLimits_() : BrowserPool::Limits{}).ofOneSite(); });
        // Made once a template file needs it: it mirrors every cookie.
        if (active_->RunsFile()) {
            // One fetcher serves every template loaded later, so its thread and cookie mirror are
            // made only once.
            if (!pageTexts_)
                pageTexts_ = std::make_shared<PageTextFetcher>(*browsers_.wb2.page()->profile());
            active_->SetPageTexts(pageTexts_);
        }
        if (onActivated)
            onActivated();
    } catch (const PluginLoadError &e) {
        // The cause (the loader's message, the file's line) is what lets
        // the template's author act.
        refuseTemplate(texts_.noValidTemplate + QStringLiteral("\n") + QString::fromStdString(e.detail()));
    } catch (const std::exception &e) {
        refuseTemplate(texts_.noValidTemplate + QStringLiteral("\n") + QString::fromStdString(e.what()));
    } catch (...) {
        refuseTemplate(texts_.noValidTemplate);
    }
}

// Clears the caption and status panels along with the template, then shows the reason.
void TemplateActivation::refuseTemplate(const QString &message)
{
    // A template refused is never used: a capture with it would fill the
    // wrong number of columns.
    active_.reset();
    view_.setUpdatePluginVisible(false);
    view_.setCaption(CaptionPrefix + texts_.welcome);
    view_.setStatusPanel(1, QString());
    view_.setStatusPanel(3, QString());
    notices_.showMessage(message);
}

void TemplateActivation::checkForTemplateUpdate(const QString &s)
{
    const QString fileName = QFileInfo(s).fileName();
    // Example: a file named my plugin.dll is sent as my%20plugin.dll, both in the hint and in the
    // date query.
    const QString encodedName = QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    const QString newerCopy = makerSite_.address + QStringLiteral("templates/") + encodedName;
    view_.setUpdatePluginHint(newerCopy);
    const QString localStamp = DateStamp(FileDate(s));

    // A single 5000 ms deadline bounds the page load; the body text is read even if the deadline
    // runs out.
    const QDeadlineTimer deadline(5000);
    browsers_.wb2.Navigate(makerSite_.address + QStringLiteral("filedate.php?plugin=") + encodedName);
    WaitForBrowser(browsers_.wb2, READYSTATE_COMPLETE, deadline);
    const QString remote =
        EvaluateToText(browsers_.wb2, BodyTextScript);

    // Only a newer remote date shows the notice and the update control and starts updateTimer_.
    if (RemoteDateIsNewer(localStamp, remote)) {
        notices_.showMessage(texts_.pluginUpdate.arg(newerCopy, localStamp, remote));
        view_.setUpdatePluginVisible(true);
        updateTimer_.start();
    }
}

void TemplateActivation::lendBrowser()
{
    IPlugin *plugin = active_->Instance();
    // Templates that want no browser get none; one named QX-ML gets the assist browser, and any
    // other gets the working browser.
    if (!plugin->WantsBrowser())
        return;
    // The host keeps its own reference to each browser it lends.
    if (PluginText(plugin->GetTemplateName()) == QLatin1String("QX-ML"))
        plugin->SetAssistBrowser(lentAssistBrowser());
    else
        plugin->SetBrowser(lentWorkingBrowser());
}

void TemplateActivation::mnPlugInHomeClick()
{
    // Without a start page nothing happens; a failed navigation shows the cannot-reach text with
    // the caught failure.
    try {
        if (!startPage_.isEmpty())
            browsers_.WB.Navigate(startPage_);
    } catch (...) {
        notices_.showMessage(texts_.cannotReachPage + QLatin1Char('\n') + CaughtFailureText());
    }
}

void TemplateActivation::releaseTemplate()
{
    if (thread_.busy() && !thread_.waitUntilIdle(1000)) {
        // Its code may still run: the library must stay loaded till the end.
        (void)active_.release();
        return;
    }
    try {
        // A template whose name reads as empty is kept loaded; only a named template is reset.
        if (active_ && !PluginText(active_->Instance()->GetTemplateName()).isEmpty())
            active_.reset();
    } catch (...) {
        // At closing or before another template: nobody is left to ask, the
        // template stays loaded.
        qWarning("%s", qPrintable(callFailed("GetTemplateName", CaughtFailureText())));
    }
}

// Lent browsers share detailBrowsers_, and each later call returns the same object.
IHostBrowser *TemplateActivation::lentWorkingBrowser()
{
    if (!lentWorking_)
        lentWorking_ = new HostBrowser(&browsers_.wb2, &detailBrowsers_);
    return lentWorking_;
}

IHostBrowser *TemplateActivation::lentAssistBrowser()
{
    if (!lentAssist_)
        lentAssist_ = new HostBrowser(&browsers_.WBassist, &detailBrowsers_);
    return lentAssist_;
}
