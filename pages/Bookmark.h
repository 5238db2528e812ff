#pragma once

#include "PagesTexts.h"

#include <QObject>
#include <QString>

#include <stdexcept>

class Notices;
class TQuorBrowser;

// The main browser shows nothing that could be bookmarked.
class BookmarkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one bookmarked page: kept in the settings ("Quorware"/"VintraMain",
// values "My Page" and "My URL") and in the menu entry mnPopFavoritePage,
// whose caption is the page's title and whose hint is its address.
class Bookmark : public QObject {
    Q_OBJECT
public:
    Bookmark(Notices &notices, TQuorBrowser &WB, PagesTexts texts, QObject *parent = nullptr);

    // Bookmarks the page WB shows. Throws BookmarkError, changing nothing,
    // when WB has no document.
    void AdvToolBarButton1Click();
    // Start-up: the menu entry takes what the settings hold.
    void ReadFavoritePage();
    // Opens the bookmarked address, if there is one.
    void mnPopFavoritePageClick();

    QString caption() const { return caption_; }
    QString hint() const { return hint_; }

signals:
    void favoritePageChanged(const QString &caption, const QString &hint);

private:
    void setCaption(const QString &caption);
    void setHint(const QString &hint);

    Notices &notices_;
    TQuorBrowser &WB_;
    PagesTexts texts_;
    QString caption_;
    QString hint_;
};
