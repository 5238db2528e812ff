#pragma once

#include "TemplateLibrary.h"
#include "TemplateTexts.h"
#include "TemplateThread.h"
#include "TemplateView.h"
#include "browser/BrowserPool.h"
#include "browser/BrowserSet.h"
#include "filetemplate/TemplateFile.h"

#include <QString>

#include <functional>
#include <memory>

class GridModel;
class IHostBrowser;
class Notices;
class PageTextFetcher;
class QTimer;
struct MakerSite;

// The message for a call of a template that failed: the template named by
// its file (its own name may be what failed), the hook and the cause, in
// templateFailed (the language file's text).
QString TemplateCallFailed(const QString &templateFailed, const TPlugin *plugin, const char *hook,
                           const QString &cause);

// Making a template library the active template: loading it, checking the
// maker's site for a newer copy, naming the window after it, opening its
// start page, shaping the grid and lending it a browser.
class TemplateActivation {
public:
    // WB opens the start page; wb2 asks the maker's site for the template's
    // date; wb2 or WBassist is lent to a template that wants a browser.
    // updateTimer is started when the site has a newer copy: the update
    // button's caption alternates while it runs.
    TemplateActivation(TemplateView &view, Notices &notices, const MakerSite &makerSite, BrowserSet browsers,
                       GridModel &lv, QTimer &updateTimer, TemplateTexts texts);
    ~TemplateActivation();

    TemplateActivation(const TemplateActivation &) = delete;
    TemplateActivation &operator=(const TemplateActivation &) = delete;

    // The active template, or none. It is replaced only by loadtemplate()
    // and released with this object.
    TPlugin *active() const { return active_.get(); }
    // The message for a call of the active template that failed: the
    // template named by its file (its own name may be what failed), the hook
    // and the cause.
    QString callFailed(const char *hook, const QString &cause) const
    {
        return TemplateCallFailed(texts_.templateFailed, active(), hook, cause);
    }

    // Every failure is told to the user and swallowed. While a capture runs
    // the template in use stays: opening another is refused with a message.
    void loadtemplate(const QString &s);
    // True when a template is active; otherwise says so.
    bool PluginIsOK();
    // The "PlugIn - Home" menu item: the template's start page again.
    void mnPlugInHomeClick();
    // Releases the active template, if any, at closing. A template whose
    // code may still run (a hook that never returned) is left loaded.
    void releaseTemplate();

    // The thread the template's long hooks run on during a capture.
    TemplateThread &thread() { return thread_; }
    // Set by the capture for the length of a run.
    void setRunGoing(bool going) { runGoing_ = going; }
    // True when the active template may be replaced now; otherwise says why.
    bool mayReplaceTemplate();

    // The values the user gave for the runs to come (--set NAME=VALUE),
    // handed to each template opened from now on.
    void setTemplateVariables(filetemplate::TemplateVariables variables) { variables_ = std::move(variables); }

    // Off: opening a template does not ask the maker's site for a newer copy
    // (the next job of a list, whose first job asked).
    void setUpdateCheck(bool on) { updateCheck_ = on; }

    // Called as the active template is let go for another.
    std::function<void()> onReplacing;
    // Called once a template became the active one and shaped the grid.
    std::function<void()> onActivated;

    // The browsers as lent to templates; one reference each is kept here
    // for as long as this object lives.
    IHostBrowser *lentWorkingBrowser();
    IHostBrowser *lentAssistBrowser();
    // How many detail pages may load at once beside the lent browser (read
    // each time a template asks for another browser).
    void setDetailPageLimits(BrowserPool::LimitsSource limits) { detailLimits_ = std::move(limits); }
    BrowserPool &detailBrowsers() { return detailBrowsers_; }

private:
    static constexpr int MaxTemplateColumns = 254;

    // Says why the template cannot be used and lets it go.
    void refuseTemplate(const QString &message);
    void checkForTemplateUpdate(const QString &s);
    void lendBrowser();

    filetemplate::TemplateVariables variables_;
    TemplateView &view_;
    Notices &notices_;
    const MakerSite &makerSite_;
    BrowserSet browsers_;
    GridModel &lv_;
    QTimer &updateTimer_;
    TemplateTexts texts_;
    IHostBrowser *lentWorking_ = nullptr;
    IHostBrowser *lentAssist_ = nullptr;
    BrowserPool::LimitsSource detailLimits_;
    BrowserPool detailBrowsers_{[this] { return detailLimits_ ? detailLimits_() : BrowserPool::Limits{}; }};
    std::shared_ptr<PageTextFetcher> pageTexts_; // made with the first template file
    std::unique_ptr<TPlugin> active_;
    QString startPage_; // of the last template made active
    TemplateThread thread_;
    bool runGoing_ = false;
    bool updateCheck_ = true;
};
