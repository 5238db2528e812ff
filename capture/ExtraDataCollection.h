#pragma once

#include "CaptureTexts.h"

#include <QString>

#include <functional>

class Notices;
class RunView;
class TPlugin;
class TQuorBrowser;

// The host's share of collecting extra data from detail pages: the on/off
// switch handed to the template, and the display of the second browsers'
// visits.
class ExtraDataCollection {
public:
    // The template told of the switch, or none.
    using ActiveTemplate = std::function<TPlugin *()>;
    // makerSiteName is read at each use.
    ExtraDataCollection(RunView &view, Notices &notices, ActiveTemplate activeTemplate, const QString &makerSiteName,
                        ExtraDataTexts texts);

    // The "Collect email and other data" button after the user toggled it.
    // Returns the state the button must show: without a template it goes
    // back to where it was.
    bool acSetWantsEmailExecute(bool down, int &pictureIndex);
    // What the switch last told the template; a template opened later is
    // told the same, so the button never shows what the template does not do.
    bool wantsEmail() const { return wantsEmail_; }
    void setWantsEmail(bool wants)
    {
        wantsEmail_ = wants;
        tellTemplate();
    }
    void tellTemplate();

    // Before each navigation of the working browser: the page it leaves.
    void wb2BeforeNavigate2(TQuorBrowser &wb2);
    // Before each web navigation of the assistant browser: the page it
    // leaves, and the caption ticker.
    void AssistantProgress(TQuorBrowser &assistant);
    // The caption ticker of the assistant's navigations: 0 when a template
    // is opened or a run starts, -1 at each page turned.
    int AssistNavCount = 0;

private:
    RunView &state_;
    Notices &notices_;
    ActiveTemplate activeTemplate_;
    const QString &makerSiteName_;
    ExtraDataTexts texts_;
    bool wantsEmail_ = false;
};
