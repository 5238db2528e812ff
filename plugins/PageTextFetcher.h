#pragma once

#include "filetemplate/PageTexts.h"

#include <QString>

#include <memory>

class QWebEngineProfile;

// Reads pages' text for template files the way the browsers of profile
// would be sent them: with the profile's cookies (kept in step as they
// change, and those the pages set handed back to it), its user agent and
// its languages. The requests run on a thread of their own, so neither the
// window nor the browsers' engine spends anything on them.
class PageTextFetcher final : public filetemplate::PageTextSource {
public:
    // Call on the window's thread; profile must outlive this object.
    explicit PageTextFetcher(QWebEngineProfile &profile);
    ~PageTextFetcher() override;
    PageTextFetcher(const PageTextFetcher &) = delete;
    PageTextFetcher &operator=(const PageTextFetcher &) = delete;

    std::unique_ptr<filetemplate::PageTextRequests> open() override;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
