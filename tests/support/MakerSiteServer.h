#pragma once

#include "TestHttpServer.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// A stand-in for the maker's web site on 127.0.0.1, for the template and
// program update checks and the browser identity page:
//   filedate.php?plugin=NAME  the body set for NAME (404 when none is set)
//   progdate.php?prog=self    the body set with setProgramDate (404 when none)
//   templates/FILE            files of the folder given to serveTemplates
//   browsertype.php           a page showing the request's User-Agent
// Bodies are sent exactly as given (a space or a line break included) and
// can be changed while the server runs.
class MakerSiteServer {
public:
    MakerSiteServer();

    // Before start().
    void serveTemplates(const QString &folder);
    void start();

    void setTemplateDate(const QString &templateFile, const QString &body,
                         const QString &contentType = QStringLiteral("text/html; charset=utf-8"));
    void setProgramDate(const QString &body,
                        const QString &contentType = QStringLiteral("text/html; charset=utf-8"));

    // "http://127.0.0.1:PORT/", the form index.ini's "MakerSite" takes.
    QString base() const;
    QUrl url(const QString &relative) const { return QUrl(base() + relative); }
    // How often filedate.php was asked about this template file.
    int templateDateQueries(const QString &templateFile) const;
    TestHttpServer &http() { return http_; }

private:
    struct Answer {
        std::string body;
        std::string contentType;
    };
    std::optional<Answer> templateAnswer(const std::string &name) const;
    std::optional<Answer> programAnswer() const;

    TestHttpServer http_;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> templateDates_;
    std::optional<Answer> programDate_;
    std::map<std::string, int> templateQueries_; // counted before answering
};

// The demo site (examples/demo-site as copied into the build) served at the
// root of a test server, with VINTRA_DEMO_SITE pointing at it so that the
// demo templates open their start pages there.
class DemoSiteServer {
public:
    explicit DemoSiteServer(const QString &folder = defaultFolder());
    void start();
    QString base() const; // "http://127.0.0.1:PORT/"
    QUrl url(const QString &relative) const { return QUrl(base() + relative); }
    // Detail pages (files under "detail/") served so far, counted before
    // each is sent.
    int detailPageRequests() const;
    TestHttpServer &http() { return http_; }
    static QString defaultFolder();

private:
    TestHttpServer http_;
    std::shared_ptr<std::atomic<int>> detailRequests_ = std::make_shared<std::atomic<int>>(0);
};
