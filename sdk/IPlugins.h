// The binary contract between Vintra and its extraction templates.
//
// A template is a shared library (file extension .qtp) that exports
//     extern "C" void CreatePlugin(IPlugin **out);
// which stores one new reference in *out; a library whose CreatePlugin
// leaves *out empty is refused when it is loaded. Everything else happens
// through the interfaces below, always on the host's user-interface thread.
// PluginKit.h answers all of it for a template; see README.md beside it.
//
// Layout rules (Itanium C++ ABI, as used by g++ and clang on Linux):
// - each interface is a class of pure virtual methods without a virtual
//   destructor, so slot k of the table is the k-th virtual method declared,
//   counting from the three methods of IUnknownLike;
// - texts are zero-terminated UTF-16 (char16_t). A text returned by a method
//   is owned by the object that returned it and stays valid until the next
//   call on that object; the receiver copies it at once;
// - booleans are one byte (PluginBool), nonzero meaning true;
// - integers are 32-bit signed.
// Do not reorder, insert or remove methods: the host calls them by slot.
#pragma once

#include <cstdint>

using PluginBool = std::uint8_t;
using PluginResult = std::int32_t;

constexpr PluginResult PLUGIN_OK = 0;
constexpr PluginResult PLUGIN_E_NOINTERFACE = static_cast<PluginResult>(0x80004002u);

// Slots 0-2: reference counting in the COM manner. QueryInterface is never
// called by the host; implementations may answer PLUGIN_E_NOINTERFACE.
class IUnknownLike {
public:
    virtual PluginResult QueryInterface(const void *iid, void **object) = 0; // 0
    virtual std::uint32_t AddRef() = 0;                                       // 1
    virtual std::uint32_t Release() = 0;                                      // 2
};

// A document shown by one of the host's browsers. Reads and scripts always
// act on the page the browser shows at the moment of the call.
class IHostDocument : public IUnknownLike {
public:
    virtual const char16_t *GetURL() = 0;      // 3  address of the page
    virtual const char16_t *GetTitle() = 0;    // 4  document title
    virtual const char16_t *GetBodyText() = 0; // 5  body's rendered text (innerText)
    virtual const char16_t *GetHTML() = 0;     // 6  markup of the whole document
    // 7  runs JavaScript in the live page and returns String(result) of the
    // last expression; an exception or an undefined result gives an empty
    // text and *ok = 0 (ok may be null).
    virtual const char16_t *EvalScript(const char16_t *script, PluginBool *ok) = 0;
    // 8  UTF-16 length of the text this object returned last, so that a text
    // holding U+0000 can be read whole.
    virtual std::int32_t LastTextLength() = 0;
    // 9  evaluates the script again and again, the host handling its events
    // in between, until its value is truthy or timeoutMs has passed
    // (negative: no limit); nonzero when it became truthy.
    virtual PluginBool WaitForScript(const char16_t *condition, std::int32_t timeoutMs) = 0;
};

// A browser the host lends to a template (the working or the assistant
// browser). Navigations raise the host's own before-navigate handling.
class IHostBrowser : public IUnknownLike {
public:
    virtual void Navigate(const char16_t *url) = 0;      // 3  starts loading url
    virtual std::int32_t GetReadyState() = 0;            // 4  0 none, 1 loading, 3 interactive, 4 complete
    virtual const char16_t *GetLocationURL() = 0;        // 5  address of the page shown now
    virtual IHostDocument *GetDocument() = 0;            // 6  new reference; caller releases
    // 7  waits (the host handles its events meanwhile) until the page is
    // complete or timeoutMs has passed (negative: the host's own limit for a
    // detail page, 20 s); nonzero when complete. During a capture the host
    // ends the wait at once when the user stops the run.
    virtual PluginBool WaitUntilReady(std::int32_t timeoutMs) = 0;
    // 8  nonzero when the page shown loaded without error: an unreachable
    // site, an HTTP error status, a stopped load or a crashed page do not
    virtual PluginBool LastLoadSucceeded() = 0;
    // 9  another of the host's hidden browsers, to load a page beside this
    // one: a new reference (releasing it hands the browser back), or null
    // when as many pages load at once as the user allows, in all or from
    // the site of url. Pages of the same site share its limit. Call it only
    // on a host that answers IID_HostBrowserPool (a host built before this
    // slot existed does not have it).
    virtual IHostBrowser *BorrowBrowser(const char16_t *url) = 0;
};

class IPlugin : public IUnknownLike {
public:
    virtual void Reserved3() = 0;                                   // 3
    virtual void Reserved4() = 0;                                   // 4
    virtual const char16_t *GetTemplateName() = 0;                  // 5
    virtual const char16_t *GetStartPage() = 0;                     // 6
    virtual void Reserved7() = 0;                                   // 7
    virtual const char16_t *GetAuthor() = 0;                        // 8
    virtual const char16_t *GetTemplateNote() = 0;                  // 9
    virtual void Reserved10() = 0;                                  // 10
    virtual void Reserved11() = 0;                                  // 11
    virtual void Reserved12() = 0;                                  // 12
    virtual const char16_t *GetColumnHeaders() = 0;                 // 13 captions separated by "|"
    virtual const char16_t *GetColumnWidths() = 0;                  // 14 widths, each followed by "|"
    virtual std::int32_t GetColumnCount() = 0;                      // 15 1 to 254
    virtual const char16_t *GetDupeColumns() = 0;                   // 16 "0"/"1" for columns 2..n, "|" between
    virtual PluginBool WantsBrowser() = 0;                          // 17
    virtual void SetWantsEmail(PluginBool wants) = 0;               // 18
    virtual PluginBool IsSlowProcess() = 0;                         // 19
    virtual void Reserved20() = 0;                                  // 20
    virtual void SetStop(PluginBool stop) = 0;                      // 21
    virtual void Reserved22() = 0;                                  // 22
    virtual void Reserved23() = 0;                                  // 23
    // 24 record lines separated by line breaks, fields by U+00A4. The
    // document is lent for the call; AddRef it to keep it longer.
    virtual const char16_t *ExtractData(IHostDocument *document) = 0;
    virtual void Reserved25() = 0;                                  // 25
    virtual void Reserved26() = 0;                                  // 26
    virtual void Reserved27() = 0;                                  // 27
    virtual void Reserved28() = 0;                                  // 28
    virtual void Reserved29() = 0;                                  // 29
    // 30 nonzero when a next page exists; *nextUrl (null on entry) may be set
    // to its address, else the template has started the turn itself
    virtual PluginBool GetNextPage(IHostDocument *document, const char16_t **nextUrl) = 0;
    virtual void Reserved31() = 0;                                  // 31
    // 32 and 34: called once, when the template is opened and WantsBrowser
    // answered true: 34 for a template named exactly "QX-ML", 32 for any
    // other. The browser is lent; AddRef it to keep it.
    virtual void SetBrowser(IHostBrowser *browser) = 0;             // 32 the working browser
    virtual void Reserved33() = 0;                                  // 33
    virtual void SetAssistBrowser(IHostBrowser *browser) = 0;       // 34 the assistant browser
};

using TCreatePlugin = void (*)(IPlugin **out);

// Interface identifiers for QueryInterface: compared by content.
struct PluginIID {
    std::uint8_t bytes[16];
};

// Asked for with IHostBrowser::QueryInterface: a host whose browsers have
// slot 9 (BorrowBrowser) answers it with the browser itself.
inline constexpr PluginIID IID_HostBrowserPool = {
    {0x8e, 0x21, 0x5b, 0xc4, 0x37, 0x90, 0x4a, 0x6f, 0xa1, 0x0d, 0x62, 0xe9, 0x3c, 0x75, 0xb8, 0x14}};

// Optional, asked for with IPlugin::QueryInterface(&IID_PluginDetails, &p):
// what a template built with a newer kit tells the host besides the slots
// above. A template that does not answer it works as before; the host then
// takes its texts as ending at the first U+0000, its hooks as never
// failing and its detail pages as always loading.
inline constexpr PluginIID IID_PluginDetails = {
    {0x5a, 0x3c, 0x71, 0x0e, 0x8b, 0x42, 0x4d, 0x19, 0x9e, 0x27, 0xc4, 0x61, 0x0b, 0xd8, 0x53, 0xa2}};

class IPluginDetails : public IUnknownLike {
public:
    // 3  UTF-16 length of the text the template's last text slot returned
    // (a text taken from a page may hold U+0000)
    virtual std::int32_t LastTextLength() = 0;
    // 4  why the last hook failed, as "Hook: message"; empty when it did not
    virtual const char16_t *LastFailure() = 0;
    // 5  detail pages that could not be loaded during the last ExtractData;
    // their records went into the grid without what those pages hold
    virtual std::int32_t DetailPagesNotLoaded() = 0;
};

// Field separator of record lines and the text a template uses for it.
constexpr char16_t RecordFieldSeparator = u'\u00A4';

#if defined(__GNUC__)
#define VINTRA_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define VINTRA_PLUGIN_EXPORT extern "C"
#endif
