#pragma once

#include "DownloadOptions.h"

#include <QString>

#include <array>
#include <functional>

class QAction;
class TQuorBrowser;

// One entry of the "Pass off as new browser..." menu: the menu item's name,
// its caption and the agent text it keeps in its hint.
struct BrowserIdentity {
    QString item;
    QString caption;
    QString agent;
};

// What the main browser WB may load and run, as the user switches it, and
// the browser identity the sites see. WBassist and wb2 keep their start-up
// options.
class BrowsingOptions {
public:
    static constexpr int BoxCount = 5;

    // passOffAs makes the agent text given the one every site sees.
    BrowsingOptions(TQuorBrowser &WB, std::function<void(const QString &agent)> passOffAs);

    // Applies a whole set of boxes to WB's current set, boxes 0 to 4 in
    // order, each with a call of its own.
    void cgBrowserOptionsCheckBoxClick(const std::array<bool, BoxCount> &checked);

    // The boxes as they show what WB does now: images, sounds and videos
    // loaded, scripts run, warnings shown.
    std::array<bool, BoxCount> boxesShowingBrowser() const;
    // One box ticked or unticked: its own option changes, no other.
    void boxClicked(int index, bool checked);

    // Toggles between full and lean loading. The command's picture ("imageIndex",
    // 26 while images load, 25 while they do not) is its state.
    void acShowBrowserImagesExecute(QAction &command);

    // An identity item was chosen: its hint becomes the agent text of every
    // request from then on; the page on screen stays.
    void Chrome1Click(const QString &hint);

    static const std::array<BrowserIdentity, 5> &Identities();

private:
    TQuorBrowser &WB_;
    std::function<void(const QString &agent)> passOffAs_;
};
