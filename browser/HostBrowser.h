#pragma once

#include <IPlugins.h>

#include <QDeadlineTimer>
#include <QPointer>

#include <atomic>
#include <functional>
#include <string>

class BrowserPool;
class TQuorBrowser;

// Reference counting shared by the objects handed to templates. Templates
// may call them from a thread of their own: the counts are atomic and the
// work is done on the browser's thread.
template <class Interface>
class HostObject : public Interface {
public:
    PluginResult QueryInterface(const void *, void **object) override
    {
        if (object)
            *object = nullptr;
        return PLUGIN_E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++references_; }
    std::uint32_t Release() override
    {
        const std::uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~HostObject() = default;
    const char16_t *keep(const QString &text)
    {
        text_ = text.toStdU16String();
        return text_.c_str();
    }
    std::int32_t keptLength() const { return static_cast<std::int32_t>(text_.size()); }

private:
    std::atomic<std::uint32_t> references_{1};
    std::u16string text_;
};

// The document a browser shows, as a template sees it. Every call reads the
// page shown at that moment.
class HostDocument : public HostObject<IHostDocument> {
public:
    // Starts with one reference, owned by the caller. gate: the browser whose
    // thread does the work and whose blocking ends it (the browser itself
    // when null).
    explicit HostDocument(TQuorBrowser *browser, TQuorBrowser *gate = nullptr);

    const char16_t *GetURL() override;
    const char16_t *GetTitle() override;
    const char16_t *GetBodyText() override;
    const char16_t *GetHTML() override;
    const char16_t *EvalScript(const char16_t *script, PluginBool *ok) override;
    std::int32_t LastTextLength() override;
    PluginBool WaitForScript(const char16_t *condition, std::int32_t timeoutMs) override;

private:
    QString evaluate(const QString &script, bool *ok = nullptr);

    QPointer<TQuorBrowser> browser_;
    QPointer<TQuorBrowser> gate_;
};

// A browser lent to a template.
class HostBrowser : public HostObject<IHostBrowser> {
public:
    // pool, when given, lends further browsers through BorrowBrowser.
    explicit HostBrowser(TQuorBrowser *browser, BrowserPool *pool = nullptr);

    PluginResult QueryInterface(const void *iid, void **object) override;

    void Navigate(const char16_t *url) override;
    std::int32_t GetReadyState() override;
    const char16_t *GetLocationURL() override;
    IHostDocument *GetDocument() override;
    PluginBool WaitUntilReady(std::int32_t timeoutMs) override;
    PluginBool LastLoadSucceeded() override;
    IHostBrowser *BorrowBrowser(const char16_t *url) override;

protected:
    ~HostBrowser() override;

private:
    // A browser of the pool, lent beside gate: calls go through gate's
    // thread and end when gate is blocked; giveBack hands it back.
    HostBrowser(TQuorBrowser *browser, TQuorBrowser *gate, std::function<void(TQuorBrowser *)> giveBack);

    QPointer<TQuorBrowser> browser_;
    QPointer<TQuorBrowser> gate_;
    BrowserPool *pool_ = nullptr;
    std::function<void(TQuorBrowser *)> giveBack_;
};

// Evaluates condition in the browser's page until it is truthy or the
// deadline passes, handling events between evaluations (never spinning).
// A script that throws counts as falsy.
bool WaitForCondition(TQuorBrowser &browser, const QString &condition, QDeadlineTimer deadline,
                      const std::function<bool()> &abandon = {});

// Runs script in the browser's page and returns its result as text:
// strings as they are, objects and arrays as JSON, null/undefined as empty.
// Gives up after 30 s, when the page's renderer dies or when abandon() is true.
QString EvaluateToText(TQuorBrowser &browser, const QString &script, bool *ok = nullptr,
                       const std::function<bool()> &abandon = {});

// The script that reads a page's rendered text; empty while there is no body.
inline const QString BodyTextScript = QStringLiteral("document.body ? document.body.innerText : ''");
