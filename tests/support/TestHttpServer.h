#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}

// A real HTTP server on 127.0.0.1 with a free port, running on its own
// thread for the life of the object. It records every request it answers.
class TestHttpServer {
public:
    struct RecordedRequest {
        std::string method;
        std::string path;    // without the query
        std::string target;  // path and query as sent
        std::multimap<std::string, std::string> headers;
        std::string header(const std::string &name) const;
    };
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    // Call these before start().
    void serveDirectory(const QString &urlPrefix, const QString &folder);
    void get(const std::string &pattern, Handler handler);
    // A page whose body is the given text, served as text/html.
    void page(const std::string &path, const std::string &html);
    // Called on the server thread for each file served from a folder, before
    // the answer is sent (unlike requests(), which logs after sending).
    void onFileServed(std::function<void(const std::string &path)> hook);
    // Answers are sent as they are, never compressed: the library would
    // otherwise compress every text for a client that accepts it, at its
    // slowest level, on the machine of the program being measured.
    void sendUncompressed();

    void start();
    void stop();

    int port() const { return port_; }
    QString base() const;                 // "http://127.0.0.1:PORT"
    QUrl url(const QString &pathAndQuery) const;

    std::vector<RecordedRequest> requests() const;
    int countRequests(const std::string &path) const;
    void clearRequests();

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> log_;
};
