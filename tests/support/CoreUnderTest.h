#pragma once

// The program without its window, started as the window and the headless
// front end start it: the three browsers on a hidden host, their handlers
// attached, and a program folder of its own whose index.ini names the
// maker's site. Messages, sounds and alerts are recorded.

#include "app/VintraCore.h"
#include "browser/EventWait.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "capture/CaptureRun.h"
#include "installation/Globals.h"
#include "plugins/TemplateActivation.h"
#include "texts/Notices.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QSignalSpy>
#include <QFile>
#include <QWidget>

#include <memory>

class CoreUnderTest {
public:
    // makerSite: the base written to index.ini; iniLines: more lines of its
    // [Application] section; journalPath: the capture journal's file (none
    // when empty; the test then takes the grid up through core->journal()).
    CoreUnderTest(const QString &name, const QString &makerSite, const QByteArray &iniLines = {},
                  const QString &journalPath = {})
    {
        folder = TestEnvironment::freshFolder(name) + QLatin1Char('/');
        QFile ini(folder + QStringLiteral("index.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Application]\nMakerSite=" + makerSite.toUtf8() + "\n" + iniLines);
        ini.close();
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.resize(800, 600);
        core = std::make_unique<VintraCore>(&host, notices);
        VintraCore::StartOptions start;
        start.programFolder = folder;
        start.journalPath = journalPath;
        core->start(start);
        // No window shows the pictures of the pages.
        core->capture().setThumbnails(false);
        host.show();
    }
    ~CoreUnderTest() { core.reset(); }

    VintraCore &operator*() { return *core; }
    VintraCore *operator->() { return core.get(); }

    QWidget host;
    RecordingNotices notices;
    std::unique_ptr<VintraCore> core;
    QString folder;
};

// Clicks Capture and waits for the run it starts to end; true once no run
// goes on. A click that starts no run (no template) ends at once.
inline bool CaptureToTheEnd(VintraCore &core)
{
    QSignalSpy ended(&core.capture(), &CaptureRun::finished);
    core.capture().itiCaptureItemClick();
    // A long run on a loaded machine: the runs' own deadlines end it first.
    if (core.capture().isRunning() && ended.isEmpty())
        ended.wait(15 * 60 * 1000);
    return !core.capture().isRunning();
}

// Waits for the run under way, if any, to end.
inline bool WaitForRunEnd(VintraCore &core)
{
    QSignalSpy ended(&core.capture(), &CaptureRun::finished);
    if (core.capture().isRunning())
        ended.wait(15 * 60 * 1000);
    return !core.capture().isRunning();
}

// Navigates and waits for the page to complete.
inline bool Open(TQuorBrowser &browser, const QString &url, int timeoutMs = 10000)
{
    browser.Navigate(url);
    return WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(timeoutMs));
}

inline QString BodyText(TQuorBrowser &browser)
{
    return EvaluateToText(browser, QStringLiteral("document.body ? document.body.innerText : ''"));
}
