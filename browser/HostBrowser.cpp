#include "HostBrowser.h"

#include "QuorBrowser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>


QString EvaluateToText(TQuorBrowser &browser, const QString &script, bool *ok)
{
    // eval keeps "the value of the last expression" semantics for any script.
    const QString wrapped = QStringLiteral(
        "(function () { var r = eval(%1);"
        " if (r === undefined || r === null) return null;"
        " return typeof r === 'object' ? JSON.stringify(r) : String(r); })()")
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{script}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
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
