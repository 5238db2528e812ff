#include "HostBrowser.h"

#include "BrowserPool.h"
#include "EventWait.h"
#include "QuorBrowser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <cstring>

namespace {
// A script as a JavaScript string literal.
QString ScriptLiteral(const QString &script)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{script}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// Pause between two evaluations of a waited-for condition: short enough to
// notice a change soon, long enough to leave the page its own work.
constexpr int ConditionPollMs = 40;
// How often a template waiting for a page on its own thread asks again.
constexpr int ReadyPollMs = 20;

// A detail page gets this long when the template sets no limit of its own,
// and a condition a template waits for without one.
constexpr int DetailPageDeadlineMs = 20000;
constexpr int ConditionDeadlineMs = 60000;

// One call of a template on a host object of a browser: the gate browser
// notes the template's activity, and the work runs on its thread (the
// window's), whichever thread the template calls from. While the gate
// refuses templates (a run being stopped), the call gives `refused` at once.
template <class Result, class Work>
Result TemplateCall(TQuorBrowser *gate, Result refused, Work work)
{
    if (!gate || gate->templateAccessBlocked())
        return refused;
    gate->noteTemplateCall(true);
    Result result = refused;
    if (QThread::currentThread() == gate->thread())
        result = work();
    else
        gate->callFromTemplateThread([&] { result = work(); });
    gate->noteTemplateCall(false);
    return result;
}
}

namespace {
// A script whose value comes back as text; eval keeps "the value of the last
// expression" semantics for any script.
QString AsTextScript(const QString &script)
{
    return QStringLiteral("(function () { var r = eval(%1);"
                          " if (r === undefined || r === null) return null;"
                          " return typeof r === 'object' ? JSON.stringify(r) : String(r); })()")
        .arg(ScriptLiteral(script));
}

bool OnTemplateThread(const TQuorBrowser *gate) { return gate && QThread::currentThread() != gate->thread(); }

// Waits on the template's own thread (never the window's) until ready()
// holds, the deadline passes or the gate refuses templates; ready() is
// asked again after each pause.
bool WaitOnTemplateThread(const QPointer<TQuorBrowser> &gate, QDeadlineTimer deadline, int pauseMs,
                          const std::function<bool()> &ready)
{
    for (;;) {
        if (!gate || gate->templateAccessBlocked())
            return false;
        if (ready())
            return true;
        if (deadline.hasExpired())
            return false;
        const qint64 left = deadline.isForever() ? pauseMs : std::min<qint64>(pauseMs, deadline.remainingTime());
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<qint64>(left, 1)));
    }
}
}

QString EvaluateToText(TQuorBrowser &browser, const QString &script, bool *ok, const std::function<bool()> &abandon)
{
    const QString wrapped = AsTextScript(script);
    bool evaluated = false;
    const QVariant value = browser.evaluate(wrapped, &evaluated, -1, abandon);
    if (ok)
        *ok = evaluated;
    return value.toString();
}

HostDocument::HostDocument(TQuorBrowser *browser, TQuorBrowser *gate) : browser_(browser), gate_(gate ? gate : browser) {}

QString HostDocument::evaluate(const QString &script, bool *ok)
{
    QPointer<TQuorBrowser> browser = browser_;
    QPointer<TQuorBrowser> gate = gate_;
    if (OnTemplateThread(gate.data())) {
        // The script's answer ends the call; the window's thread does not
        // wait for it.
        struct Answer {
            bool ok = false;
            QString text;
        };
        auto answer = std::make_shared<Answer>();
        const QString wrapped = AsTextScript(script);
        if (ok)
            *ok = false;
        if (gate->templateAccessBlocked())
            return QString();
        gate->noteTemplateCall(true);
        gate->callFromTemplateThreadLater([browser, answer, wrapped](const std::function<void()> &finish) {
            if (!browser) {
                finish();
                return;
            }
            browser->evaluateLater(wrapped, -1, [answer, finish](bool evaluated, const QVariant &value) {
                answer->ok = evaluated;
                answer->text = value.toString();
                finish();
            });
        });
        if (gate)
            gate->noteTemplateCall(false);
        if (ok)
            *ok = answer->ok;
        return answer->text;
    }
    return TemplateCall(gate.data(), QString(), [&] {
        return browser ? EvaluateToText(*browser, script, ok, [gate] { return !gate || gate->templateAccessBlocked(); })
                       : QString();
    });
}

const char16_t *HostDocument::GetURL()
{
    return keep(TemplateCall(gate_.data(), QString(), [this] { return browser_ ? browser_->LocationURL() : QString(); }));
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

std::int32_t HostDocument::LastTextLength() { return keptLength(); }

PluginBool HostDocument::WaitForScript(const char16_t *condition, std::int32_t timeoutMs)
{
    if (!condition)
        return 0;
    const QString test = QString::fromUtf16(condition);
    const QDeadlineTimer deadline(timeoutMs < 0 ? ConditionDeadlineMs : timeoutMs);
    QPointer<TQuorBrowser> browser = browser_;
    QPointer<TQuorBrowser> gate = gate_;
    if (OnTemplateThread(gate.data())) {
        const QString truth = QStringLiteral("(function () { try { return !!eval(%1); } catch (e) { return false; } })()")
                                  .arg(ScriptLiteral(test));
        return WaitOnTemplateThread(gate, deadline, ConditionPollMs, [&] {
                   bool ok = false;
                   return evaluate(truth, &ok) == QLatin1String("true") && ok;
               })
                   ? 1
                   : 0;
    }
    return TemplateCall<PluginBool>(gate.data(), 0, [&] {
        return browser && WaitForCondition(*browser, test, deadline, [gate] {
                   return !gate || gate->templateAccessBlocked();
               })
                   ? 1
                   : 0;
    });
}

bool WaitForCondition(TQuorBrowser &browser, const QString &condition, QDeadlineTimer deadline,
                      const std::function<bool()> &abandon)
{
    const QString test = QStringLiteral("(function () { try { return !!eval(%1); } catch (e) { return false; } })()")
                             .arg(ScriptLiteral(condition));
    QPointer<TQuorBrowser> guard(&browser);
    for (;;) {
        // A page being replaced may never answer: each evaluation gets at
        // most what is left of the deadline.
        const int budget = deadline.isForever() ? 30000 : int(std::clamp<qint64>(deadline.remainingTime(), 1, 30000));
        bool ok = false;
        // Taken before the test: a wake-up that comes during it ends the pause.
        const int wakes = guard->scriptWakes();
        const QVariant value = guard->evaluate(test, &ok, budget, abandon);
        if (!guard || (abandon && abandon()))
            return false;
        if (ok && value.toBool())
            return true;
        if (deadline.hasExpired())
            return false;
        const QDeadlineTimer pause(std::min<qint64>(ConditionPollMs, deadline.isForever() ? ConditionPollMs
                                                                                          : deadline.remainingTime()));
        // A script that knows the condition may now hold says so at once.
        WaitUntil([&] { return !guard || (abandon && abandon()) || guard->scriptWakes() != wakes; }, pause);
        if (!guard || (abandon && abandon()))
            return false;
    }
}

HostBrowser::HostBrowser(TQuorBrowser *browser, BrowserPool *pool) : browser_(browser), gate_(browser), pool_(pool) {}

HostBrowser::HostBrowser(TQuorBrowser *browser, TQuorBrowser *gate, std::function<void(TQuorBrowser *)> giveBack)
    : browser_(browser), gate_(gate), giveBack_(std::move(giveBack))
{
}

HostBrowser::~HostBrowser()
{
    if (giveBack_)
        giveBack_(browser_.data());
}

PluginResult HostBrowser::QueryInterface(const void *iid, void **object)
{
    if (!object)
        return PLUGIN_E_NOINTERFACE;
    *object = nullptr;
    if (iid && std::memcmp(iid, &IID_HostBrowserPool, sizeof(PluginIID)) == 0) {
        AddRef();
        *object = static_cast<IHostBrowser *>(this);
        return PLUGIN_OK;
    }
    return PLUGIN_E_NOINTERFACE;
}

void HostBrowser::Navigate(const char16_t *url)
{
    if (!url)
        return;
    const QString address = QString::fromUtf16(url);
    TemplateCall(gate_.data(), false, [&] {
        if (browser_)
            browser_->Navigate(address);
        return true;
    });
}

std::int32_t HostBrowser::GetReadyState()
{
    return TemplateCall<std::int32_t>(gate_.data(), READYSTATE_UNINITIALIZED,
                                      [this] { return browser_ ? browser_->ReadyState() : READYSTATE_UNINITIALIZED; });
}

const char16_t *HostBrowser::GetLocationURL()
{
    return keep(TemplateCall(gate_.data(), QString(), [this] { return browser_ ? browser_->LocationURL() : QString(); }));
}

IHostDocument *HostBrowser::GetDocument()
{
    IHostDocument *document = TemplateCall<IHostDocument *>(gate_.data(), nullptr,
                                                            [this] { return new HostDocument(browser_, gate_); });
    return document ? document : new HostDocument(nullptr);
}

PluginBool HostBrowser::WaitUntilReady(std::int32_t timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs < 0 ? DetailPageDeadlineMs : timeoutMs);
    QPointer<TQuorBrowser> browser = browser_;
    QPointer<TQuorBrowser> gate = gate_;
    if (OnTemplateThread(gate.data()))
        return WaitOnTemplateThread(gate, deadline, ReadyPollMs,
                                    [this] { return GetReadyState() >= READYSTATE_COMPLETE; })
                   ? 1
                   : 0;
    return TemplateCall<PluginBool>(gate.data(), 0, [&] {
        WaitUntil([&] { return !browser || !gate || browser->ReadyState() >= READYSTATE_COMPLETE || gate->templateAccessBlocked(); },
                  deadline);
        return browser && gate && browser->ReadyState() >= READYSTATE_COMPLETE && !gate->templateAccessBlocked() ? 1 : 0;
    });
}

PluginBool HostBrowser::LastLoadSucceeded()
{
    return TemplateCall<PluginBool>(gate_.data(), 0, [this] { return browser_ && browser_->lastLoadSucceeded() ? 1 : 0; });
}

IHostBrowser *HostBrowser::BorrowBrowser(const char16_t *url)
{
    if (!url || !pool_)
        return nullptr; // browsers lent from the pool lend no further ones
    const QString address = QString::fromUtf16(url);
    return TemplateCall<IHostBrowser *>(gate_.data(), nullptr, [&]() -> IHostBrowser * {
        if (!browser_)
            return nullptr;
        TQuorBrowser *extra = pool_->lend(address, *browser_);
        return extra ? new HostBrowser(extra, gate_, pool_->giveBackFunction()) : nullptr;
    });
}
