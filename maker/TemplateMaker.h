#pragma once

#include "PagePicker.h"
#include "TemplateDraft.h"

#include <QHash>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

class TQuorBrowser;

namespace maker {

// Making a template on the page the browser shows: detection first, then
// the user's changes, clicks in the page, and saving. Knows nothing of the
// window: the panel shows what it holds and calls its commands.
class TemplateMaker : public QObject {
    Q_OBJECT
public:
    // What lies above: where templates go, a yes/no question, and opening
    // the saved file as the active template.
    struct Host {
        std::function<QString()> templatesFolder;
        std::function<bool(const QString &question)> ask;
        std::function<void(const QString &path)> activate;
    };

    // browser: the one the user sees; the maker points in its pages.
    TemplateMaker(TQuorBrowser &browser, Host host, MakerTexts texts, QObject *parent = nullptr);
    ~TemplateMaker() override;

    // Detects the records on the page shown and starts pointing there.
    // False (with the reason as message) when the browser shows no page.
    bool begin();
    // Takes the helper out of the page; the draft stays until the next begin.
    void end();
    bool active() const { return active_; }

    const TemplateDraft &draft() const { return draft_; }
    // The first records with the draft's columns (detail columns: the value
    // read on the first record's detail page, if any).
    const std::vector<QStringList> &previewRows() const { return previewRows_; }
    int recordsOnPage() const { return recordsOnPage_; }
    // The last thing said to the user.
    const QString &message() const { return message_; }
    PagePicker::Mode waitingFor() const { return picker_.mode(); }
    // On a detail page, or on the way back from one.
    bool visitingDetailPage() const { return onDetailPage_ || returning_; }
    PagePicker &picker() { return picker_; }

    // Column edits; a refused one is said as the message.
    void rename(int column, const QString &caption);
    void remove(int column);
    void move(int column, int by);
    void setKey(int column, bool key);
    void setName(const QString &name);

    // The next click in the page adds a column, sets the next-page control
    // or the detail link. pickDetailPart opens the first record's detail
    // page; the click there adds a detail column, then the results page
    // comes back.
    void pickPart();
    void pickNext();
    void pickDetailLink();
    void pickDetailPart();
    void cancelPick();

    // Saves into the templates folder (asking before replacing a file) and
    // activates it. The path written, or empty when nothing was.
    QString save();

    // How long the detail page may take to load.
    void setDetailPageTimeoutMs(int ms) { detailTimeoutMs_ = ms; }

signals:
    // The draft, the preview, the message or what a click means changed.
    void changed();

private:
    void say(const QString &text);
    void refreshPreview();
    void onPicked(const QJsonObject &pick);
    void takeDetailPart(const PickedPart &part);
    void returnToResults();
    void watchDetailLoad();
    QString nextDescription() const;

    QPointer<TQuorBrowser> browser_;
    Host host_;
    MakerTexts texts_;
    PagePicker picker_;
    TemplateDraft draft_;
    std::vector<QStringList> previewRows_;
    int recordsOnPage_ = 0;
    QString message_;
    bool active_ = false;
    // The detail page visit: where the results were, and the deadline.
    QString resultsAddress_;
    QString detailAddress_;
    // The first record's value of each detail column, by the part it reads
    // (renaming or moving a column keeps it).
    QHash<QString, QString> detailValues_;
    QTimer detailWatch_;
    QElapsedTimer detailClock_;
    int detailTimeoutMs_ = 20000;
    bool onDetailPage_ = false;
    bool returning_ = false;
};

} // namespace maker
