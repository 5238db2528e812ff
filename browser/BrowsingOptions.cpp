/*
 * Maps the options dialog's five boxes and the image-toggle command onto WB's download options,
 * through a table that gives each box its option and whether a tick adds or removes it. Identity
 * choices are forwarded to the agent callback. Every change reads WB's current set, edits it and
 * writes it back, so options that have no box stay as they were.
 */
#include "BrowsingOptions.h"

#include "Pictures.h"
#include "QuorBrowser.h"

#include <QAction>

namespace {
// Per box: the option it stands for, and whether a tick adds it (else removes it).
struct BoxRule {
    TDownloadControlOption option;
    // This is false for the two negative options: ticking "Activate JavaScript" removes
    // DLCTL_NO_SCRIPTS, and ticking "Show warnings" removes DLCTL_SILENT.
    bool checkedAdds;
};
constexpr std::array<BoxRule, BrowsingOptions::BoxCount> BoxRules = {{
    {DLCTL_DLIMAGES, true},    // "Load images (Y/N)"
    {DLCTL_BGSOUNDS, true},    // "Load sounds (Y/N)"
    {DLCTL_VIDEOS, true},      // "Load videos (Y/N)"
    {DLCTL_NO_SCRIPTS, false}, // "Activate JavaScript (Y/N)"
    {DLCTL_SILENT, false},     // "Show warnings (Y/N)"
}};
}

BrowsingOptions::BrowsingOptions(TQuorBrowser &WB, std::function<void(const QString &agent)> passOffAs)
    : WB_(WB), passOffAs_(std::move(passOffAs))
{
}

void BrowsingOptions::cgBrowserOptionsCheckBoxClick(const std::array<bool, BoxCount> &checked)
{
    TQuorBrowser &WB = WB_;
    for (int i = 0; i < BoxCount; ++i) {
        // The set is read again on each pass, so each box builds on what the previous box wrote.
        // For example, ticks {1,0,1,1,0} add images and videos, remove sounds and NO_SCRIPTS, and
        // add SILENT.
        TDownloadControlOptions set = WB.DownloadOptions();
        if (checked[i] == BoxRules[i].checkedAdds)
            set.add(BoxRules[i].option);
        else
            set.remove(BoxRules[i].option);
        WB.SetDownloadOptions(set);
    }
}

std::array<bool, BrowsingOptions::BoxCount> BrowsingOptions::boxesShowingBrowser() const
{
    const TDownloadControlOptions set = WB_.DownloadOptions();
    std::array<bool, BoxCount> checked{};
    for (int i = 0; i < BoxCount; ++i)
        checked[i] = set.contains(BoxRules[i].option) == BoxRules[i].checkedAdds;
    return checked;
}

void BrowsingOptions::boxClicked(int index, bool checked)
{
    // Indices outside 0 to 4 are ignored, leaving the set untouched.
    if (index < 0 || index >= BoxCount)
        return;
    TDownloadControlOptions set = WB_.DownloadOptions();
    if (checked == BoxRules[index].checkedAdds)
        set.add(BoxRules[index].option);
    else
        set.remove(BoxRules[index].option);
    WB_.SetDownloadOptions(set);
}

void BrowsingOptions::acShowBrowserImagesExecute(QAction &command)
{
    TQuorBrowser &WB = WB_;
    auto setPicture = [&command](int index) {
        command.setProperty("imageIndex", index);
        command.setIcon(Pictures::Img32(index));
    };
    // The command's stored picture index is its only state. ImagesOn means full loading is on now,
    // so this click switches to lean loading.
    if (command.property("imageIndex").toInt() == Pictures::ImagesOn) {
        TDownloadControlOptions set = WB.DownloadOptions();
        set.remove(DLCTL_DLIMAGES).remove(DLCTL_VIDEOS).remove(DLCTL_BGSOUNDS);
        set.add(DLCTL_NO_DLACTIVEXCTLS).add(DLCTL_NO_RUNACTIVEXCTLS).add(DLCTL_SILENT).add(DLCTL_NO_JAVA).add(DLCTL_NO_SCRIPTS);
        WB.SetDownloadOptions(set);
        setPicture(Pictures::ImagesOff);
    } else {
        setPicture(Pictures::ImagesOn);
        TDownloadControlOptions set = WB.DownloadOptions();
        set.add(DLCTL_DLIMAGES).add(DLCTL_VIDEOS).add(DLCTL_BGSOUNDS);
        set.remove(DLCTL_NO_DLACTIVEXCTLS).remove(DLCTL_NO_RUNACTIVEXCTLS).remove(DLCTL_NO_JAVA).remove(DLCTL_NO_SCRIPTS);
        WB.SetDownloadOptions(set); // DLCTL_SILENT stays as it is
    }
}

void BrowsingOptions::Chrome1Click(const QString &hint)
{
    // Without a callback, the choice is ignored.
    if (passOffAs_)
        passOffAs_(hint);
}

const std::array<BrowserIdentity, 5> &BrowsingOptions::Identities()
{
    // The table is built once on the first call and kept for the program's life; every caller gets
    // a reference to the same five entries.
    static const std::array<BrowserIdentity, 5> identities = {{
        {QStringLiteral("Chrome1"), QStringLiteral("Chrome XP"),
         QStringLiteral("Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/525.13 (KHTML, like Gecko) "
                        "Chrome/0.2.149.29 Safari/525.13")},
        {QStringLiteral("Firefox30XP1"), QStringLiteral("Firefox 3.0 XP"),
         QStringLiteral("Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.1) Gecko/2008070208 Firefox/3.0.1")},
        {QStringLiteral("KonquerorLinux1"), QStringLiteral("Konqueror Linux"),
         QStringLiteral("Konqueror/3.0-rc4; (Konqueror/3.0-rc4; i686 Linux;;datecode)")},
        {QStringLiteral("Mozilla1"), QStringLiteral("Mozilla 5 Linux"),
         QStringLiteral("Mozilla/5.0 (X11; U; Linux; i686; en-US; rv:1.6) Gecko Epiphany/1.2.5")},
        {QStringLiteral("Safari1"), QStringLiteral("Safari 85 Mac"),
         QStringLiteral("Mozilla/5.0 (Macintosh; U; PPC Mac OS X; en) AppleWebKit/125.2 (KHTML, like Gecko) "
                        "Safari/85.8")},
    }};
    return identities;
}
