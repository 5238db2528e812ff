#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

class TQuorBrowser;

namespace maker {

// The maker's helper in the page a browser shows: outlines the records,
// highlights what the mouse is over, and reports each click as a pick
// instead of letting the page act on it. The helper is put back into each
// new page; the host asks it for clicks a few times a second, never waiting
// inside the engine's answer.
class PagePicker : public QObject {
    Q_OBJECT
public:
    // What a click in the page means.
    enum class Mode {
        None,       // nothing: clicks still do not reach the page
        Part,       // a part of a record
        DetailLink, // the link to a record's own page
        Next,       // the next-page control
        Page,       // a part of the page itself (a detail page)
    };

    explicit PagePicker(TQuorBrowser &browser, QObject *parent = nullptr);
    ~PagePicker() override;

    // Puts the helper in the page and starts asking it for clicks.
    void start();
    // Takes it out of the page; clicks reach the page again.
    void stop();
    bool running() const { return timer_.isActive(); }

    // Tells the page at once (a click right after it already counts so).
    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    void setRecords(const QString &selector) { records_ = selector; }
    static QString modeName(Mode mode);
    // Records outlined at the last answer of the page.
    int recordsOutlined() const { return outlined_; }
    // Answers of the page so far (each answer may hold clicks).
    int answers() const { return answers_; }
    // True when the page's last answer was given in the present mode.
    bool pageInStep() const { return pageMode_ == modeName(mode_); }

signals:
    // A click, as the helper describes it; "mode" says what it was meant as
    // (see ModeName).
    void picked(const QJsonObject &pick);

private:
    void poll();
    void take(const QString &answer);

    QPointer<TQuorBrowser> browser_;
    QTimer timer_;
    Mode mode_ = Mode::None;
    QString records_;
    QString library_;
    bool asking_ = false;
    bool askAgain_ = false;
    QString pageMode_;
    int outlined_ = 0;
    int answers_ = 0;
};

} // namespace maker
