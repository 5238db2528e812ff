#pragma once

#include <IPlugins.h>

#include <QPointer>

#include <atomic>
#include <functional>
#include <string>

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

private:
    std::atomic<std::uint32_t> references_{1};
    std::u16string text_;
};

// The document a browser shows, as a template sees it. Every call reads the
// page shown at that moment.
class HostDocument : public HostObject<IHostDocument> {
public:
    // Starts with one reference, owned by the caller.
    explicit HostDocument(TQuorBrowser *browser);

    const char16_t *GetURL() override;
    const char16_t *GetTitle() override;
    const char16_t *GetBodyText() override;
    const char16_t *GetHTML() override;
    const char16_t *EvalScript(const char16_t *script, PluginBool *ok) override;

private:
    QString evaluate(const QString &script, bool *ok = nullptr);

    QPointer<TQuorBrowser> browser_;
};

// A browser lent to a template.
class HostBrowser : public HostObject<IHostBrowser> {
public:
    explicit HostBrowser(TQuorBrowser *browser);

    void Navigate(const char16_t *url) override;
    std::int32_t GetReadyState() override;
    const char16_t *GetLocationURL() override;
    IHostDocument *GetDocument() override;
    PluginBool WaitUntilReady(std::int32_t timeoutMs) override;
    PluginBool LastLoadSucceeded() override;

private:
    QPointer<TQuorBrowser> browser_;
};

// Runs script in the browser's page and returns its result as text:
// strings as they are, objects and arrays as JSON, null/undefined as empty.
// Gives up after 30 s, when the page's renderer dies or when abandon() is true.
QString EvaluateToText(TQuorBrowser &browser, const QString &script, bool *ok = nullptr,
                       const std::function<bool()> &abandon = {});

// The script that reads a page's rendered text; empty while there is no body.
inline const QString BodyTextScript = QStringLiteral("document.body ? document.body.innerText : ''");
