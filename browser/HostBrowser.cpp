#include "HostBrowser.h"

#include "EventWait.h"
#include "QuorBrowser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QThread>

#include <type_traits>

namespace {
// A detail page gets this long when the template sets no limit of its own.
constexpr int DetailPageDeadlineMs = 20000;

// One call of a template on a host object of a browser: the browser notes
// the template's activity, and the work runs on the browser's thread (the
// window's), whichever thread the template calls from. While the browser
// refuses templates (a run being stopped), the call gives `refused` at once.
template <class Result, class Work>
Result TemplateCall(TQuorBrowser *browser, Result refused, Work work)
{
    if (!browser || browser->templateAccessBlocked())
        return refused;
    browser->noteTemplateCall(true);
    Result result = refused;
    if (QThread::currentThread() == browser->thread())
        result = work();
    else
        QMetaObject::invokeMethod(
            browser, [&] { result = work(); }, Qt::BlockingQueuedConnection);
    browser->noteTemplateCall(false);
    return result;
}
}

QString EvaluateToText(TQuorBrowser &browser, const QString &script, bool *ok, const std::function<bool()> &abandon)
{
    // eval keeps "the value of the last expression" semantics for any script.
    const QString wrapped = QStringLiteral(
        "(function () { var r = eval(%1);"
        " if (r === undefined || r === null) return null;"
        " return typeof r === 'object' ? JSON.stringify(r) : String(r); })()")
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{script}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
    bool evaluated = false;
    const QVariant value = browser.evaluate(wrapped, &evaluated, 30000, abandon);
    if (ok)
        *ok = evaluated;
    return value.toString();
}

HostDocument::HostDocument(TQuorBrowser *browser) : browser_(browser) {}

QString HostDocument::evaluate(const QString &script, bool *ok)
{
    QPointer<TQuorBrowser> browser = browser_;
    return TemplateCall(browser.data(), QString(), [&] {
        return browser ? EvaluateToText(*browser, script, ok, [browser] { return !browser || browser->templateAccessBlocked(); })
                       : QString();
    });
}

const char16_t *HostDocument::GetURL()
{
    return keep(TemplateCall(browser_.data(), QString(), [this] { return browser_ ? browser_->LocationURL() : QString(); }));
}

const char16_t *HostDocument::GetTitle() { return keep(evaluate(QStringLiteral("document.title"))); }

const char16_t *HostDocument::GetBodyText() { return keep(evaluate(BodyTextScript)); }

const char16_t *HostDocument::GetHTML()
{
    return keep(evaluate(QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''")));
}

const char16_t *HostDocument::EvalScript(const char16_t *script, PluginBool *ok)
{
    bool evaluated = false;
    QString result;
    if (script)
        result = evaluate(QString::fromUtf16(script), &evaluated);
    if (ok)
        *ok = evaluated ? 1 : 0;
    return keep(result);
}

HostBrowser::HostBrowser(TQuorBrowser *browser) : browser_(browser) {}

void HostBrowser::Navigate(const char16_t *url)
{
    if (!url)
        return;
    const QString address = QString::fromUtf16(url);
    TemplateCall(browser_.data(), false, [&] {
        if (browser_)
            browser_->Navigate(address);
        return true;
    });
}

std::int32_t HostBrowser::GetReadyState()
{
    return TemplateCall<std::int32_t>(browser_.data(), READYSTATE_UNINITIALIZED,
                                      [this] { return browser_ ? browser_->ReadyState() : READYSTATE_UNINITIALIZED; });
}

const char16_t *HostBrowser::GetLocationURL()
{
    return keep(TemplateCall(browser_.data(), QString(), [this] { return browser_ ? browser_->LocationURL() : QString(); }));
}

IHostDocument *HostBrowser::GetDocument()
{
    IHostDocument *document =
        TemplateCall<IHostDocument *>(browser_.data(), nullptr, [this] { return new HostDocument(browser_); });
    return document ? document : new HostDocument(nullptr);
}

PluginBool HostBrowser::WaitUntilReady(std::int32_t timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs < 0 ? DetailPageDeadlineMs : timeoutMs);
    QPointer<TQuorBrowser> browser = browser_;
    return TemplateCall<PluginBool>(browser.data(), 0, [&] {
        WaitUntil([&] { return !browser || browser->ReadyState() >= READYSTATE_COMPLETE || browser->templateAccessBlocked(); },
                  deadline);
        return browser && browser->ReadyState() >= READYSTATE_COMPLETE && !browser->templateAccessBlocked() ? 1 : 0;
    });
}

PluginBool HostBrowser::LastLoadSucceeded()
{
    return TemplateCall<PluginBool>(browser_.data(), 0, [this] { return browser_ && browser_->lastLoadSucceeded() ? 1 : 0; });
}
