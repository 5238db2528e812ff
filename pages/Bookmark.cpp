/*
 * Keeps one bookmarked page both in the settings and in the object's caption and hint. Bookmarking
 * reads the shown page's title and address, and ReadFavoritePage loads them at start-up. Each
 * setter emits favoritePageChanged with both values.
 */
#include "Bookmark.h"

#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "texts/CaughtFailure.h"
#include "texts/Notices.h"

#include <QSettings>

namespace {
QSettings bookmarkSettings() { return QSettings(QStringLiteral("Quorware"), QStringLiteral("VintraMain")); }
const QString MyPage = QStringLiteral("My Page");
const QString MyURL = QStringLiteral("My URL");
}

Bookmark::Bookmark(Notices &notices, TQuorBrowser &WB, PagesTexts texts, QObject *parent)
    : QObject(parent), notices_(notices), WB_(WB), texts_(texts)
{
}

void Bookmark::AdvToolBarButton1Click()
{
    TQuorBrowser *WB = &WB_;
    // Both checks come before any change, so a thrown BookmarkError leaves the settings, caption
    // and hint as they were.
    if (!WB->hasDocument())
        throw BookmarkError(texts_.nothingToBookmark.toStdString());
    bool ok = false;
    const QString title = EvaluateToText(*WB, QStringLiteral("document.title"), &ok);
    if (!ok)
        throw BookmarkError(texts_.titleUnreadable.toStdString());
    const QString address = WB->LocationURL();

    {
        // The block ends the QSettings object, which writes the values out, before the signals and
        // the message.
        QSettings settings = bookmarkSettings();
        // Not writable: the entry and the message are still updated.
        if (settings.isWritable()) {
            settings.setValue(MyPage, title);
            settings.setValue(MyURL, address);
        }
    }
    // Each setter emits on its own, so listeners first see the new address with the old title,
    // then both new.
    setHint(address);
    setCaption(title);
    notices_.showMessage(texts_.bookmarkSaved + QLatin1Char('\n') + title + QLatin1Char('\n') + address);
}

void Bookmark::ReadFavoritePage()
{
    try {
        QSettings settings = bookmarkSettings();
        // Missing values read as empty strings, and an empty hint leaves mnPopFavoritePageClick
        // doing nothing.
        setCaption(settings.value(MyPage).toString());
        setHint(settings.value(MyURL).toString());
    } catch (...) {
        // What was read before the failure stays; start-up goes on.
        qWarning("The bookmark could not be read: %s", qPrintable(CaughtFailureText()));
    }
}

void Bookmark::mnPopFavoritePageClick()
{
    if (!hint_.isEmpty())
        WB_.Navigate(hint_);
}

void Bookmark::setCaption(const QString &caption)
{
    caption_ = caption;
    emit favoritePageChanged(caption_, hint_);
}

void Bookmark::setHint(const QString &hint)
{
    hint_ = hint;
    emit favoritePageChanged(caption_, hint_);
}
