// The window's side of the browsing options, the quick list, the bookmark,
// the update checks, the downloads and the bug report: widgets and actions
// connected to the classes that do the work.
#include "TfrmVintra.h"

#include "BugReportDialog.h"
#include "SideBar.h"
#include "SubsystemTexts.h"
#include "VintraCore.h"
#include "browser/BrowsingOptions.h"
#include "online/BugReport.h"
#include "online/DownloadPrompt.h"
#include "online/ProgramUpdateCheck.h"
#include "online/UpdateDownloads.h"
#include "online/UpdatePluginBlink.h"
#include "pages/Bookmark.h"
#include "pages/uQuorList.h"
#include "plugins/TemplateActivation.h"
#include "texts/MessageTexts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QToolButton>
#include <QWebEngineProfile>

#include <memory>

// Each call makes new helper objects and adds every connection again.
void TfrmVintra::wireOnlineAndPages()
{
    VintraCore &c = *core_;
    // The handlers' objects live as long as the window.
    auto *keep = new QObject(this);
    // The handler connections below use this child of the window as their context, so they end
    // when the window is destroyed. The shared pointers captured in those lambdas keep the helpers
    // alive exactly as long.
    keep->setObjectName(QStringLiteral("onlineAndPages"));
    // Shared pointers let several lambdas use one instance. The callback lets the options change
    // the browser identity through the core.
    auto options = std::make_shared<BrowsingOptions>(*c.WB, [&c](const QString &agent) { c.passOffAs(agent); });
    auto update = std::make_shared<ProgramUpdateCheck>(c.updateView, c.notices, c.makerSite(), *c.wb2, updateTexts());
    auto downloads = std::make_shared<UpdateDownloads>(c.updateView, c.notices, *c.WB, c.Timer, updateTexts());
    auto blink = std::make_shared<UpdatePluginBlink>(c.updateView, c.Timer, updateTexts());
    // The active template is asked for when a report is made, not now, so a template loaded later
    // is used. The last callback opens the self-deleting copy dialog.
    auto bugReport = std::make_shared<BugReport>(c.notices, *c.WB, [&c]() -> const TPlugin * { return c.templates().active(); },
                                                 bugReportTexts(), BugReport::OpenMail(),
                                                 [this](const QString &to, const QString &message) {
                                                     auto *dialog = new BugReportDialog(to, message, this);
                                                     dialog->show();
                                                 });

    // Browsing options and identity. The boxes show what the browser does,
    // whatever changed it last; a box changes its own option only.
    const auto showBrowserOptions = [this, options] {
        // The ticks are read from the browser's actual state, not from the boxes.
        const std::array<bool, BrowsingOptions::BoxCount> ticked = options->boxesShowingBrowser();
        // Both counts bound the loop, so a mismatch between the group and BoxCount never indexes
        // past either.
        for (int i = 0; i < BrowsingOptions::BoxCount && i < ui_.cgBrowserOptions.size(); ++i)
            ui_.cgBrowserOptions.at(i)->setChecked(ticked[i]);
    };
    showBrowserOptions();
    for (int i = 0; i < ui_.cgBrowserOptions.size(); ++i)
        connect(ui_.cgBrowserOptions.at(i), &QCheckBox::clicked, keep, [options, i, showBrowserOptions](bool checked) {
            // The group is redrawn after each click, so a box shows the browser's real state even
            // if its option did not take.
            options->boxClicked(i, checked);
            showBrowserOptions();
        });
    connect(ui_.mnShowOptions, &QAction::triggered, keep, showBrowserOptions);
    connect(ui_.acShowBrowserImages, &QAction::triggered, keep, [this, options, showBrowserOptions] {
        options->acShowBrowserImagesExecute(*ui_.acShowBrowserImages);
        showBrowserOptions();
    });
    // Identities whose menu item is not found are skipped.
    for (const BrowserIdentity &identity : BrowsingOptions::Identities())
        if (auto *item = findChild<QAction *>(identity.item)) {
            // The tooltip stores the agent string, and the click handler reads it back from there.
            item->setToolTip(identity.agent);
            connect(item, &QAction::triggered, keep, [options, item] { options->Chrome1Click(item->toolTip()); });
        }
    ui_.mnOwnIdentity->setToolTip(c.ownAgent());
    connect(ui_.mnOwnIdentity, &QAction::triggered, keep, [&c] { c.passOffAs(QString()); });

    // The quick list window, hidden until asked for.
    auto *frmQuorList = new TfrmQuorList(c.notices, *c.WB, pagesTexts(), this);
    // The handler lives as long as the quick list window, its context object.
    if (auto *toggle = findChild<QAction *>(QStringLiteral("ShowHideQuorListWindowlet1")))
        connect(toggle, &QAction::triggered, frmQuorList, [frmQuorList] { ShowHideQuorListWindowlet1Click(*frmQuorList); });

    // The bookmark.
    bookmark_ = new Bookmark(c.notices, *c.WB, pagesTexts(), this);
    bookmark_->setObjectName(QStringLiteral("bookmark"));
    connect(bookmark_, &Bookmark::favoritePageChanged, ui_.mnPopFavoritePage,
            [this](const QString &caption, const QString &hint) {
                // An empty caption falls back to the hint.
                ui_.mnPopFavoritePage->setText(caption.isEmpty() ? hint : caption);
                ui_.mnPopFavoritePage->setToolTip(hint);
                // Nothing bookmarked yet: no blank entry at the menu's top.
                ui_.mnPopFavoritePage->setVisible(!caption.isEmpty() || !hint.isEmpty());
            });
    if (auto *acBookmark = findChild<QAction *>(QStringLiteral("acBookmark")))
        connect(acBookmark, &QAction::triggered, bookmark_, [this] {
            try {
                // Only BookmarkError is turned into a message box. Any other exception passes on.
                bookmark_->AdvToolBarButton1Click();
            } catch (const BookmarkError &e) {
                // The exception text is read as UTF-8.
                QMessageBox::critical(this, QApplication::applicationName(), QString::fromUtf8(e.what()));
            }
        });
    connect(ui_.mnPopFavoritePage, &QAction::triggered, bookmark_, [this] { bookmark_->mnPopFavoritePageClick(); });

    // Update check, downloads and the template button's caption.
    if (auto *btnUpgrade = findChild<QToolButton *>(QStringLiteral("btnUpgrade")))
        connect(btnUpgrade->defaultAction(), &QAction::triggered, keep, [update] { update->btnUpgradeClick(); });
    connect(ui_.btnupdateprog, &QToolButton::clicked, keep, [downloads] { downloads->btnupdateprogClick(); });
    connect(ui_.btnUpdateplugin, &QToolButton::clicked, keep, [downloads] { downloads->btnUpdatepluginClick(); });
    // Each tick of the core's timer drives the plugin button's blinking.
    connect(&c.Timer, &QTimer::timeout, keep, [blink] { blink->TimerTimer(); });
    // The profile of the window's browsers.
    new DownloadPrompt(
        QWebEngineProfile::defaultProfile(),
        [this](const QString &proposed) {
            // This returns the chosen path, or an empty string when the user cancels.
            return QFileDialog::getSaveFileName(this, sDownloadTitle, proposed);
        },
        keep);

    // Bug report and the web site.
    connect(ui_.acBugReport, &QAction::triggered, keep, [bugReport] { bugReport->acBugReportExecute(); });
    // This button and acBugReport start the same report.
    if (auto *glow = findChild<QToolButton *>(QStringLiteral("AdvGlowButton1")))
        connect(glow->defaultAction(), &QAction::triggered, keep, [bugReport] { bugReport->acBugReportExecute(); });
    // Two item names lead to the bug report. For the web site, the item's tooltip is what gets
    // passed. Any other item is ignored here.
    connect(ui_.vpl, &SideBar::itemClicked, keep, [this, bugReport](const QString &name) {
        if (name == QLatin1String("itiBug") || name == QLatin1String("itiEnquiries"))
            bugReport->itiBugItemClick();
        else if (name == QLatin1String("itiWebsite"))
            bugReport->itiWebsiteItemClick(ui_.vpl->item(name)->toolTip());
    });
}
