#pragma once

// Loading template libraries (*.qtp) and the date helpers of the template
// update check.

#include "sdk/IPlugins.h" // the binary contract

#include "filetemplate/TemplateFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace filetemplate {
class FileTemplate;
class PageTextSource;
}

// A template library that cannot be used. what() is the text the program
// reports; detail() says why (the loader's message, the file's line and
// problem), shown to the user beside it.
class PluginLoadError : public std::runtime_error {
public:
    enum class Kind {
        LoadFailed, // "Impossible to load DLL": not a loadable library
        NoExport,   // "Invalid QuorPage!": no CreatePlugin export
        NoInstance, // "Invalid QuorPage!": CreatePlugin stored nothing
        BadFile,    // "Invalid QuorPage!": a template file (*.qtpj) that cannot be used
    };
    PluginLoadError(Kind kind, const std::string &detail);
    Kind kind() const { return kind_; }
    const std::string &detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

// One loaded template library, or a template file (*.qtpj) run by the
// built-in template, and the host's single reference to the template object. Neither copied nor moved: the object is the
// owner, and destroying it is what unloads the library.
class TPlugin {
public:
    // Loads FileName, calls its CreatePlugin and keeps the reference it gives;
    // a *.qtpj file is read and checked instead. Throws PluginLoadError;
    // nothing stays loaded then.
    explicit TPlugin(const QString &FileName);
    // Releases the template object first, then unloads its code.
    ~TPlugin();

    TPlugin(const TPlugin &) = delete;
    TPlugin &operator=(const TPlugin &) = delete;

    // The template, never null. Borrowed: valid for the life of this object.
    IPlugin *Instance() const { return fPlugin; }
    // What a template built with a newer kit tells besides; null for others.
    // Borrowed, like the template.
    IPluginDetails *Details() const { return fDetails; }
    const QString &FileName() const { return fFileName; }
    // True for a template file run by the built-in template.
    bool RunsFile() const { return fFileTemplate != nullptr; }
    // Where a template file tells what went wrong on a page (a selector
    // that matches nothing...); a library has no such channel.
    void SetProblemHandler(std::function<void(const QString &)> handler);
    // How many detail pages of one site a template file may ask for at once.
    void SetDetailPagesAtOnce(std::function<int()> atOnce);
    // Where a template file reads detail pages from their text.
    void SetPageTexts(std::shared_ptr<filetemplate::PageTextSource> texts);
    // The values the user gave for this run, for ${NAME} in a template
    // file's start page; a library has none.
    void SetVariables(const filetemplate::TemplateVariables &variables);
    // The names a template file's start page uses.
    QStringList StartVariables() const;

private:
    void Unload() noexcept;
    void QueryDetails();

    void *fHandle = nullptr;
    TCreatePlugin fCreate = nullptr;
    IPlugin *fPlugin = nullptr;
    IPluginDetails *fDetails = nullptr;
    filetemplate::FileTemplate *fFileTemplate = nullptr; // fPlugin, when it runs a file
    QString fFileName;
};

// The messages of the two load failures.
extern const char *const ImpossibleToLoadDll; // "Impossible to load DLL"
extern const char *const InvalidQuorPage;     // "Invalid QuorPage!"

// dt as "yyyymmdd"; empty when dt is not a valid date.
QString DateStamp(const QDateTime &dt);
// Last-modification time of the file in local time; the zero date
// (30 December 1899, 00:00) when it cannot be read.
QDateTime FileDate(const QString &path);
// The zero date of FileDate.
QDateTime ZeroDate();
// True when the remote text, stripped of blanks and control characters at
// both ends, is a larger integer than the local stamp. A text that is not a
// 32-bit integer counts as 0, so an error page or an empty answer is never
// newer.
bool RemoteDateIsNewer(const QString &local, const QString &remote);
