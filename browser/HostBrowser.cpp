#include "HostBrowser.h"

#include "EventWait.h"
#include "QuorBrowser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace {
// A script as a JavaScript string literal.
QString ScriptLiteral(const QString &script)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{script}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// Pause between two evaluations of a waited-for condition: short enough to
// notice a change soon, long enough to leave the page its own work.
constexpr int ConditionPollMs = 40;
}

QString EvaluateToText(TQuorBrowser &browser, const QString &script, bool *ok)
{
    // eval keeps "the value of the last expression" semantics for any script.
    const QString wrapped = QStringLiteral(
        "(function () { var r = eval(%1);"
        " if (r === undefined || r === null) return null;"
        " return typeof r === 'object' ? JSON.stringify(r) : String(r); })()")
        .arg(ScriptLiteral(script));
    bool evaluated = false;
    const QVariant value = browser.evaluate(wrapped, &evaluated);
    if (ok)
        *ok = evaluated;
    return value.toString();
}

HostDocument::HostDocument(TQuorBrowser *browser) : browser_(browser) {}

const char16_t *HostDocument::GetURL()
{
    return keep(browser_ ? browser_->LocationURL() : QString());
}

const char16_t *HostDocument::GetTitle()
{
    return keep(browser_ ? EvaluateToText(*browser_, QStringLiteral("document.title")) : QString());
}

const char16_t *HostDocument::GetBodyText()
{
    return keep(browser_ ? EvaluateToText(*browser_, BodyTextScript)
                         : QString());
}

const char16_t *HostDocument::GetHTML()
{
    return keep(browser_ ? EvaluateToText(*browser_, QStringLiteral(
                               "document.documentElement ? document.documentElement.outerHTML : ''"))
                         : QString());
}

const char16_t *HostDocument::EvalScript(const char16_t *script, PluginBool *ok)
{
    bool evaluated = false;
    QString result;
    if (browser_ && script)
        result = EvaluateToText(*browser_, QString::fromUtf16(script), &evaluated);
    if (ok)
        *ok = evaluated ? 1 : 0;
    return keep(result);
}

std::int32_t HostDocument::LastTextLength() { return keptLength(); }

PluginBool HostDocument::WaitForScript(const char16_t *condition, std::int32_t timeoutMs)
{
    if (!browser_ || !condition)
        return 0;
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    return WaitForCondition(*browser_, QString::fromUtf16(condition), deadline) ? 1 : 0;
}

bool WaitForCondition(TQuorBrowser &browser, const QString &condition, QDeadlineTimer deadline)
{
    const QString test = QStringLiteral("(function () { try { return !!eval(%1); } catch (e) { return false; } })()")
                             .arg(ScriptLiteral(condition));
    QPointer<TQuorBrowser> guard(&browser);
    for (;;) {
        // A page being replaced may never answer: each evaluation gets at
        // most what is left of the deadline.
        const int budget = deadline.isForever() ? 30000 : int(std::clamp<qint64>(deadline.remainingTime(), 1, 30000));
        bool ok = false;
        const QVariant value = guard->evaluate(test, &ok, budget);
        if (!guard)
            return false;
        if (ok && value.toBool())
            return true;
        if (deadline.hasExpired())
            return false;
        const QDeadlineTimer pause(std::min<qint64>(ConditionPollMs, deadline.isForever() ? ConditionPollMs
                                                                                          : deadline.remainingTime()));
        WaitUntil([&] { return !guard; }, pause);
        if (!guard)
            return false;
    }
}

HostBrowser::HostBrowser(TQuorBrowser *browser) : browser_(browser) {}

void HostBrowser::Navigate(const char16_t *url)
{
    if (browser_ && url)
        browser_->Navigate(QString::fromUtf16(url));
}

std::int32_t HostBrowser::GetReadyState()
{
    return browser_ ? browser_->ReadyState() : READYSTATE_UNINITIALIZED;
}

const char16_t *HostBrowser::GetLocationURL()
{
    return keep(browser_ ? browser_->LocationURL() : QString());
}

IHostDocument *HostBrowser::GetDocument()
{
    return new HostDocument(browser_);
}

PluginBool HostBrowser::WaitUntilReady(std::int32_t timeoutMs)
{
    if (!browser_)
        return 0;
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    return WaitForBrowser(*browser_, READYSTATE_COMPLETE, deadline) ? 1 : 0;
}
