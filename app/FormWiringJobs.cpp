// The window's side of job lists: "Run a job list..." under the Capture
// button opens the job list's window with the active template and the
// capture options the window shows.
#include "TfrmVintra.h"

#include "JobListWindow.h"
#include "VintraCore.h"
#include "capture/ExtraDataCollection.h"
#include "plugins/PluginText.h"
#include "plugins/TemplateActivation.h"
#include "plugins/TemplateLibrary.h"
#include "texts/MessageTexts.h"

#include <QAction>
#include <QFileInfo>

void TfrmVintra::wireJobList()
{
    ui_.acRunJobList->setText(sJobListCommand);
    connect(ui_.acRunJobList, &QAction::triggered, this, [this] {
        if (!core_->PluginIsOK())
            return;
        const TPlugin &active = *core_->templates().active();
        HeadlessOptions capture;
        capture.templatePath = active.FileName();
        capture.delaySeconds = core_->options.delaySeconds;
        capture.autoTurn = core_->options.autoTurn;
        capture.pageTimeoutSeconds = core_->options.pageDeadlineSeconds;
        capture.detailPages = core_->options.detailPagesAtOnce;
        capture.detailPagesPerSite = core_->options.detailPagesPerSite;
        capture.pagesWithoutNewRows = core_->options.pagesWithoutNewRows;
        capture.wantsEmail = core_->extras().wantsEmail();
        // What the window shows now also holds for the jobs that resume.
        capture.given = QStringList{"delay", "page-timeout", "detail-pages", "detail-pages-per-site",
                                    "max-pages-without-new-rows"};
        if (!capture.autoTurn)
            capture.given << QStringLiteral("no-auto-turn");
        if (capture.wantsEmail)
            capture.given << QStringLiteral("wants-email");
        QString name = PluginText(active.Instance()->GetTemplateName());
        if (name.isEmpty())
            name = QFileInfo(active.FileName()).completeBaseName();
        // One window, which keeps the list chosen; jobs under way keep the
        // template they started with, the next start takes the one of now.
        if (!jobListWindow_)
            jobListWindow_ = new JobListWindow(capture, name, this);
        else
            jobListWindow_->setCapture(capture, name);
        jobListWindow_->show();
        jobListWindow_->raise();
        jobListWindow_->activateWindow();
    });
}
