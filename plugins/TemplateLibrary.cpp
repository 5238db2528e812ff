#include "plugins/TemplateLibrary.h"

#include "filetemplate/FileTemplate.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <limits>

const char *const ImpossibleToLoadDll = "Impossible to load DLL";
const char *const InvalidQuorPage = "Invalid QuorPage!";

PluginLoadError::PluginLoadError(Kind kind, const std::string &detail)
    : std::runtime_error(kind == Kind::LoadFailed ? ImpossibleToLoadDll : InvalidQuorPage),
      kind_(kind), detail_(detail)
{
}

TPlugin::TPlugin(const QString &FileName) : fFileName(FileName)
{
    if (filetemplate::IsTemplateFileName(FileName)) {
        try {
            fPlugin = filetemplate::OpenFileTemplate(FileName, &fFileTemplate);
        } catch (const filetemplate::TemplateFileError &e) {
            throw PluginLoadError(PluginLoadError::Kind::BadFile, e.what());
        } catch (const std::exception &e) {
            throw PluginLoadError(PluginLoadError::Kind::BadFile, e.what());
        }
        QueryDetails();
        return;
    }
    // RTLD_LOCAL: two templates may define the same symbols without seeing
    // each other's; RTLD_NOW: a library with unresolved symbols fails here,
    // not in the middle of a capture.
    fHandle = dlopen(QFile::encodeName(FileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!fHandle) {
        const char *why = dlerror();
        throw PluginLoadError(PluginLoadError::Kind::LoadFailed, why ? why : "");
    }
    try {
        dlerror();
        fCreate = reinterpret_cast<TCreatePlugin>(dlsym(fHandle, "CreatePlugin"));
        if (!fCreate) {
            const char *why = dlerror();
            throw PluginLoadError(PluginLoadError::Kind::NoExport, why ? why : "no CreatePlugin");
        }
        IPlugin *created = nullptr;
        fCreate(&created);
        // The export's reference becomes ours as it is: exactly one is held.
        fPlugin = created;
        // Caught here rather than at the first call, where it would crash.
        if (!fPlugin)
            throw PluginLoadError(PluginLoadError::Kind::NoInstance, "CreatePlugin stored no object");
        QueryDetails();
    } catch (...) {
        Unload();
        throw;
    }
}

TPlugin::~TPlugin() { Unload(); }

void TPlugin::QueryDetails()
{
    // The details are part of the template object: the host keeps the
    // pointer without a reference of its own, so that it holds exactly one
    // reference, the template's.
    void *details = nullptr;
    if (fPlugin->QueryInterface(&IID_PluginDetails, &details) == PLUGIN_OK && details) {
        fDetails = static_cast<IPluginDetails *>(details);
        fDetails->Release();
    }
}

void TPlugin::SetProblemHandler(std::function<void(const QString &)> handler)
{
    if (fFileTemplate)
        fFileTemplate->setProblemHandler(std::move(handler));
}

void TPlugin::SetDetailPagesAtOnce(std::function<int()> atOnce)
{
    if (fFileTemplate)
        fFileTemplate->setDetailPagesAtOnce(std::move(atOnce));
}

void TPlugin::SetPageTexts(std::shared_ptr<filetemplate::PageTextSource> texts)
{
    if (fFileTemplate)
        fFileTemplate->setPageTexts(std::move(texts));
}

void TPlugin::SetVariables(const filetemplate::TemplateVariables &variables)
{
    if (fFileTemplate)
        fFileTemplate->setVariables(variables);
}

QStringList TPlugin::StartVariables() const
{
    return fFileTemplate ? fFileTemplate->settings().startVariables() : QStringList();
}

void TPlugin::Unload() noexcept
{
    // The object's code lives in the library: release before unloading.
    fDetails = nullptr;
    if (IPlugin *plugin = fPlugin) {
        fPlugin = nullptr;
        fFileTemplate = nullptr;
        plugin->Release();
    }
    if (fHandle) {
        dlclose(fHandle);
        fHandle = nullptr;
    }
    fCreate = nullptr;
}

QString DateStamp(const QDateTime &dt)
{
    if (!dt.isValid())
        return QString();
    return dt.toString(QStringLiteral("yyyyMMdd"));
}

QDateTime ZeroDate() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

QDateTime FileDate(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return ZeroDate();
    const QDateTime modified = info.lastModified();
    return modified.isValid() ? modified.toLocalTime() : ZeroDate();
}

namespace {

// A whole 32-bit signed integer in decimal, optional sign, nothing else;
// anything else counts as 0.
qint32 IntegerOrZero(const QString &text)
{
    if (text.isEmpty())
        return 0;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size())
        return 0;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        return 0;
    return static_cast<qint32>(value);
}

QString StripControls(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() < 33)
        ++b;
    while (e > b && text[e - 1].unicode() < 33)
        --e;
    return text.mid(b, e - b);
}

}

bool RemoteDateIsNewer(const QString &local, const QString &remote)
{
    return IntegerOrZero(local) < IntegerOrZero(StripControls(remote));
}
