#include "MakerSiteServer.h"

#include <httplib.h>

namespace {
std::string escapeHtml(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}
}

MakerSiteServer::MakerSiteServer()
{
    http_.get("/filedate.php", [this](const httplib::Request &req, httplib::Response &res) {
        const std::string name = req.get_param_value("plugin");
        {
            std::lock_guard lock(mutex_);
            ++templateQueries_[name];
        }
        const auto answer = templateAnswer(name);
        if (!answer) {
            res.status = 404;
            res.set_content("unknown template", "text/plain");
            return;
        }
        res.set_content(answer->body, answer->contentType.c_str());
    });
    http_.get("/progdate.php", [this](const httplib::Request &req, httplib::Response &res) {
        const auto answer = req.get_param_value("prog") == "self" ? programAnswer() : std::nullopt;
        if (!answer) {
            res.status = 404;
            res.set_content("unknown program", "text/plain");
            return;
        }
        res.set_content(answer->body, answer->contentType.c_str());
    });
    http_.get("/browsertype.php", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Browser type</title></head>"
                        "<body><p id=\"useragent\">" + escapeHtml(req.get_header_value("User-Agent")) +
                            "</p></body></html>",
                        "text/html; charset=utf-8");
    });
}

void MakerSiteServer::serveTemplates(const QString &folder) { http_.serveDirectory(QStringLiteral("/templates"), folder); }

void MakerSiteServer::start() { http_.start(); }

void MakerSiteServer::setTemplateDate(const QString &templateFile, const QString &body, const QString &contentType)
{
    std::lock_guard lock(mutex_);
    templateDates_[templateFile.toStdString()] = Answer{body.toStdString(), contentType.toStdString()};
}

void MakerSiteServer::setProgramDate(const QString &body, const QString &contentType)
{
    std::lock_guard lock(mutex_);
    programDate_ = Answer{body.toStdString(), contentType.toStdString()};
}

std::optional<MakerSiteServer::Answer> MakerSiteServer::templateAnswer(const std::string &name) const
{
    std::lock_guard lock(mutex_);
    const auto found = templateDates_.find(name);
    if (found == templateDates_.end())
        return std::nullopt;
    return found->second;
}

std::optional<MakerSiteServer::Answer> MakerSiteServer::programAnswer() const
{
    std::lock_guard lock(mutex_);
    return programDate_;
}

QString MakerSiteServer::base() const { return http_.base() + QLatin1Char('/'); }

int MakerSiteServer::templateDateQueries(const QString &templateFile) const
{
    std::lock_guard lock(mutex_);
    const auto found = templateQueries_.find(templateFile.toStdString());
    return found == templateQueries_.end() ? 0 : found->second;
}

DemoSiteServer::DemoSiteServer(const QString &folder)
{
    http_.serveDirectory(QStringLiteral("/"), folder);
    http_.onFileServed([count = detailRequests_](const std::string &path) {
        if (path.rfind("/detail/", 0) == 0)
            ++*count;
    });
}

void DemoSiteServer::start()
{
    http_.start();
    qputenv("VINTRA_DEMO_SITE", base().toUtf8());
}

QString DemoSiteServer::base() const { return http_.base() + QLatin1Char('/'); }

int DemoSiteServer::detailPageRequests() const { return *detailRequests_; }

QString DemoSiteServer::defaultFolder() { return QStringLiteral(VINTRA_DEMO_SITE_DIR); }
