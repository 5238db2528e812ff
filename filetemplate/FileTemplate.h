#pragma once

// The built-in template that runs a template file: it answers the same
// contract as a template library, so the host treats both alike.

#include "PageReading.h"
#include "PageTexts.h"
#include "TemplateFile.h"

#include "PluginKit.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <set>

namespace filetemplate {

class FileTemplate final : public vintra::kit::Template {
public:
    // Told what went wrong on a page, in words for the user (the file's name,
    // the selector, the page). Each text is told once.
    using ProblemHandler = std::function<void(const QString &message)>;

    // One reference, the caller's. fileName names the file in messages.
    FileTemplate(TemplateSettings settings, const QString &fileName);

    void setProblemHandler(ProblemHandler handler) { problemHandler_ = std::move(handler); }
    // How many detail pages of one site may be asked for at once, asked
    // before each page's details (the user's settings may change).
    void setDetailPagesAtOnce(std::function<int()> atOnce) { detailPagesAtOnce_ = std::move(atOnce); }
    // Where detail pages are read from their text; without it every detail
    // page loads in a browser.
    void setPageTexts(std::shared_ptr<PageTextSource> texts) { pageTexts_ = std::move(texts); }
    // The values the user gave for this run, for ${NAME} in the start page.
    void setVariables(TemplateVariables variables) { variables_ = std::move(variables); }
    // Everything told so far, also without a handler.
    const QStringList &problems() const { return problems_; }
    const TemplateSettings &settings() const { return settings_; }

protected:
    ~FileTemplate() override = default;

    std::string templateName() const override { return settings_.name.toStdString(); }
    std::string startPage() const override { return settings_.expandedStart(variables_).toStdString(); }
    std::string author() const override { return settings_.author.toStdString(); }
    std::string templateNote() const override { return settings_.note.toStdString(); }
    std::vector<vintra::kit::Column> columns() const override;
    bool wantsBrowser() const override { return settings_.hasDetailColumns(); }
    bool isSlowProcess() const override { return wantsEmail() && settings_.hasDetailColumns(); }
    vintra::kit::Records extractRecords(IHostDocument &document) override;
    bool nextPage(IHostDocument &document, std::string &address) override;

private:
    void tell(const QString &message);
    void fillDetails(IHostDocument &document, PageRecords &page);
    bool turnInPlace(IHostDocument &document);
    bool takeMore(IHostDocument &document);

    TemplateSettings settings_;
    QString fileName_;
    QString library_;
    ColumnFilters filters_;
    ProblemHandler problemHandler_;
    std::function<int()> detailPagesAtOnce_;
    std::shared_ptr<PageTextSource> pageTexts_;
    TemplateVariables variables_;
    QStringList problems_;
    std::set<int> columnsToldMissing_;
    bool selectorsChecked_ = false;
    // The last page read gives no next page (nothing on it, a bad selector).
    bool endOfRun_ = false;
    // The last turn added records to the same page: read only those.
    bool continuing_ = false;
};

// A template object for the file at path, one reference held by the
// caller. Throws TemplateFileError. *made, when given, receives the object.
IPlugin *OpenFileTemplate(const QString &path, FileTemplate **made = nullptr);

} // namespace filetemplate
