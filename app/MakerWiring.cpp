/*
 * Adds a "new template" command to the window and its toolbar and ties it to a template maker and
 * the maker's panel. The Host handed to the maker carries three callbacks it calls back into: the
 * folder to save in, a Yes/No question, and loading a saved file into core. Two connections keep
 * the maker in step with runs. When a run starts, an active maker is ended and its panel hidden.
 * While a run is shown, the command refuses to start; otherwise it places the panel, shows it and
 * starts the maker.
 */
#include "MakerWiring.h"

#include "CommandIcons.h"
#include "FormState.h"
#include "SubsystemTexts.h"
#include "TemplateFolders.h"
#include "VintraCore.h"
#include "installation/Globals.h"
#include "maker/MakerPanel.h"
#include "maker/TemplateMaker.h"
#include "texts/MessageTexts.h"
#include "texts/Notices.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeySequence>
#include <QMessageBox>
#include <QToolBar>
#include <QToolButton>

void WireTemplateMaker(QWidget &window, QToolBar &bar, VintraCore &core)
{
    auto *action = new QAction(CommandIcon(QStringLiteral("new")), sMakerNewTemplate, &window);
    action->setObjectName(QStringLiteral("acNewTemplate"));
    action->setToolTip(sMakerNewTemplateHint);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    // The shortcut fires while any widget of this window has focus, and adding the action to the
    // window is what makes it live there.
    action->setShortcutContext(Qt::WindowShortcut);
    window.addAction(action);
    auto *button = new QToolButton(&bar);
    button->setObjectName(QStringLiteral("tbbNewTemplate"));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar.addWidget(button);

    maker::TemplateMaker::Host host;
    host.templatesFolder = [] { return TemplatesFolderForSaving(); };
    host.ask = [&window](const QString &question) {
        QMessageBox box(QMessageBox::Question, QApplication::applicationName(), question,
                        QMessageBox::Yes | QMessageBox::No, &window);
        box.setObjectName(QStringLiteral("makerReplaceQuestion"));
        // No is the default, so pressing Enter never replaces a file.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    // Both window and core are captured by reference, so both must outlive the maker, which the
    // window owns.
    host.activate = [&core](const QString &path) { core.loadtemplate(path); };
    auto *templateMaker = new maker::TemplateMaker(*core.WB, host, makerTexts(), &window);
    templateMaker->setObjectName(QStringLiteral("templateMaker"));
    auto *panel = new maker::MakerPanel(*templateMaker, makerPanelTexts(), &window);

    // A capture reads pages as they are: the maker's helper leaves them.
    QObject::connect(&core.state, &FormState::runBadgeChanged, templateMaker, [templateMaker, panel](bool running) {
        if (running && templateMaker->active()) {
            templateMaker->end();
            panel->hide();
        }
    });
    QObject::connect(action, &QAction::triggered, &window, [&core, templateMaker, panel, &window] {
        // A run is shown, so only a notice is given and nothing opens.
        if (core.state.runBadge()) {
            core.notices.showMessage(sMakerBusy);
            return;
        }
        if (!panel->isVisible()) {
            // Beside the browser, at the right of the window.
            const QRect area = window.geometry();
            // Only a hidden panel is placed, so a panel the user has moved stays where it is. For
            // example, with right() at 1199 and a panel 300 wide, it goes to x 883.
            panel->move(area.right() - panel->width() - 16, area.top() + 80);
        }
        panel->show();
        panel->raise();
        templateMaker->begin();
        // Refresh comes after begin, so the panel shows the state that begin has just set.
        panel->refresh();
    });
}
