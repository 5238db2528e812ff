/*
 * Runs the maker's helper script in the browser's page and polls it on a timer. Each poll sends
 * the present mode and the records selector as JSON to the script's poll function, and reads back
 * a JSON answer with the number of outlined records, the mode the page acted in and any clicks.
 * Only one script call is out at a time; a poll asked for meanwhile waits until that answer is
 * handled. Answers are handled on a zero-delay timer after the engine's callback has returned, and
 * each pick that names a mode is emitted as picked.
 */
#include "PagePicker.h"

#include "browser/QuorBrowser.h"
#include "filetemplate/PageScripts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineScript>

#include <utility>

namespace maker {

namespace {
// Milliseconds between polls, so about six or seven questions a second.
constexpr int PollMs = 150;

}

// These names go to the page as "mode" and come back in answers and picks; pageInStep compares
// them. None gives an empty text, and take() skips picks whose mode is empty.
QString PagePicker::modeName(Mode mode)
{
    switch (mode) {
    case PagePicker::Mode::None: return QString();
    case PagePicker::Mode::Part: return QStringLiteral("part");
    case PagePicker::Mode::DetailLink: return QStringLiteral("detailLink");
    case PagePicker::Mode::Next: return QStringLiteral("next");
    case PagePicker::Mode::Page: return QStringLiteral("page");
    }
    return QString();
}

namespace {
// The text sent with every call: the shared page-script library, a newline, then the maker's own
// script from the resources. It is built once in the constructor and kept in library_.
QString MakerLibrary()
{
    QFile f(QStringLiteral(":/maker/maker.js"));
    f.open(QIODevice::ReadOnly);
    return filetemplate::PageScriptLibrary() + QLatin1Char('\n') + QString::fromUtf8(f.readAll());
}
}

PagePicker::PagePicker(TQuorBrowser &browser, QObject *parent)
    : QObject(parent), browser_(&browser), library_(MakerLibrary())
{
    timer_.setInterval(PollMs);
    connect(&timer_, &QTimer::timeout, this, &PagePicker::poll);
}

PagePicker::~PagePicker() { stop(); }

void PagePicker::start()
{
    // A second start does not restart the timer; the direct poll puts the helper in the page
    // without waiting for the first tick.
    if (!timer_.isActive())
        timer_.start();
    poll();
}

void PagePicker::stop()
{
    timer_.stop();
    // Resetting the mode, the count and the page's mode means a later start begins with no mode
    // and no stale answer.
    mode_ = Mode::None;
    outlined_ = 0;
    pageMode_.clear();
    if (browser_ && browser_->page())
        browser_->page()->runJavaScript(library_ + QStringLiteral("\nvintraMakerRemove();"),
                                        QWebEngineScript::ApplicationWorld);
}

void PagePicker::setMode(Mode mode)
{
    mode_ = mode;
    // While stopped the mode is only stored; while running it goes out now, or, with a call in
    // flight, right after that answer through askAgain_.
    if (timer_.isActive())
        poll();
}

void PagePicker::poll()
{
    // One question at a time: a page busy loading may answer late. A change
    // of mode meanwhile is told right after the answer.
    if (asking_) {
        askAgain_ = true;
        return;
    }
    if (!browser_ || !browser_->page())
        return;
    // In Part mode this is {"mode":"part","records":<selector>}, written compactly as the poll
    // function's argument.
    const QJsonObject state{{QStringLiteral("mode"), modeName(mode_)}, {QStringLiteral("records"), records_}};
    const QString script = library_ + QStringLiteral("\nvintraMakerPoll(")
                           + QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)) + QStringLiteral(");");
    asking_ = true;
    // The picker may be destroyed before the engine answers, so both callbacks check this guarded
    // pointer first.
    QPointer<PagePicker> self(this);
    browser_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self](const QVariant &value) {
        if (!self)
            return;
        self->asking_ = false;
        // Acting on a pick may wait for pages: never inside the engine's answer.
        const QString answer = value.toString();
        QTimer::singleShot(0, self, [self, answer] {
            if (!self)
                return;
            self->take(answer);
            if (std::exchange(self->askAgain_, false))
                self->poll();
        });
    });
}

void PagePicker::take(const QString &answer)
{
    // Answers that arrive after stop() are dropped, so they cannot emit picks or undo the reset
    // counts.
    if (!timer_.isActive())
        return;
    const QJsonObject o = QJsonDocument::fromJson(answer.toUtf8()).object();
    // An answer that is not a JSON object parses to an empty object and is ignored, and it is not
    // counted in answers_.
    if (o.isEmpty())
        return;
    ++answers_;
    outlined_ = o.value(QStringLiteral("records")).toInt();
    pageMode_ = o.value(QStringLiteral("mode")).toString();
    for (const QJsonValue &pick : o.value(QStringLiteral("picks")).toArray()) {
        const QJsonObject p = pick.toObject();
        if (p.value(QStringLiteral("mode")).toString().isEmpty())
            continue;
        emit picked(p);
    }
}

} // namespace maker
