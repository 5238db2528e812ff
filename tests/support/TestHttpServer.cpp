#include "TestHttpServer.h"

#include <httplib.h>

#include <stdexcept>

std::string TestHttpServer::RecordedRequest::header(const std::string &name) const
{
    for (const auto &[key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>())
{
    // As web servers do: an answer's header and body are separate writes,
    // which would otherwise wait out the client's delayed acknowledgement
    // (40 ms a page).
    server_->set_tcp_nodelay(true);
    // A connection serves many requests, as a web server's does (the
    // library's own limit is 5).
    server_->set_keep_alive_max_count(1000);
    server_->set_logger([this](const httplib::Request &req, const httplib::Response &) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        for (const auto &h : req.headers)
            r.headers.emplace(h.first, h.second);
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(r));
    });
}

TestHttpServer::~TestHttpServer() { stop(); }

void TestHttpServer::serveDirectory(const QString &urlPrefix, const QString &folder)
{
    if (!server_->set_mount_point(urlPrefix.toStdString(), folder.toStdString()))
        throw std::runtime_error("cannot serve folder " + folder.toStdString());
}

void TestHttpServer::get(const std::string &pattern, Handler handler)
{
    server_->Get(pattern, std::move(handler));
}

void TestHttpServer::page(const std::string &path, const std::string &html)
{
    server_->Get(path, [html](const httplib::Request &, httplib::Response &res) {
        res.set_content(html, "text/html; charset=utf-8");
    });
}

void TestHttpServer::onFileServed(std::function<void(const std::string &path)> hook)
{
    server_->set_file_request_handler([hook = std::move(hook)](const httplib::Request &req, httplib::Response &) {
        hook(req.path);
    });
}

void TestHttpServer::sendUncompressed()
{
    server_->set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        // The library picks the encoding from the request's header when it
        // writes the answer, and has no switch of its own.
        const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

void TestHttpServer::start()
{
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("cannot bind a port on 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void TestHttpServer::stop()
{
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

QString TestHttpServer::base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

QUrl TestHttpServer::url(const QString &pathAndQuery) const { return QUrl(base() + pathAndQuery); }

std::vector<TestHttpServer::RecordedRequest> TestHttpServer::requests() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

int TestHttpServer::countRequests(const std::string &path) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto &r : log_)
        n += r.path == path;
    return n;
}

void TestHttpServer::clearRequests()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}
