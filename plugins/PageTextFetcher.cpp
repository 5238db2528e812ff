#include "PageTextFetcher.h"

#include "browser/EventWait.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <condition_variable>
#include <mutex>

using filetemplate::PageText;

namespace {
// A page larger than this is left to a browser rather than held here.
constexpr qint64 MaxTextBytes = 16 << 20;

// The answers of one set of requests, filled on the fetching thread.
struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<PageText> answers;
    bool closed = false;
    bool windowWaits = false; // the waiter is on the window's thread
};

// The profile's cookies, kept in step on the fetching thread. Those the
// pages read here set go back to the profile, as the browsers' would.
class MirrorJar final : public QNetworkCookieJar {
public:
    explicit MirrorJar(QWebEngineCookieStore *store) : store_(store) {}

    void add(const QNetworkCookie &cookie) { insertCookie(cookie); } // one of the same name, domain and path goes
    void remove(const QNetworkCookie &cookie) { deleteCookie(cookie); }

    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override
    {
        const bool taken = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
        // The store lives on the window's thread; a call queued to it is
        // dropped if it is gone by then.
        QMetaObject::invokeMethod(store_, [store = store_, cookies, url] {
            for (const QNetworkCookie &c : cookies)
                store->setCookie(c, url);
        });
        return taken;
    }

private:
    QWebEngineCookieStore *store_;
};

// Lives on the fetching thread: every network object is made and used there.
struct Worker : QObject {
    MirrorJar *jar = nullptr; // owned by network once it exists
    QNetworkAccessManager *network = nullptr;
    QByteArray userAgent;
    QByteArray languages;
    std::vector<std::pair<std::shared_ptr<Inbox>, QNetworkReply *>> underway;

    ~Worker() override
    {
        if (!network)
            delete jar; // else the network's, gone with it
    }

    void fetch(const std::shared_ptr<Inbox> &inbox, int ticket, const QUrl &url, const QString &referrer, int timeoutMs)
    {
        if (!network) {
            network = new QNetworkAccessManager(this);
            network->setCookieJar(jar);
        }
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
        request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        request.setRawHeader("Accept-Language", languages);
        if (!referrer.isEmpty())
            request.setRawHeader("Referer", referrer.toUtf8());
        QNetworkReply *reply = network->get(request);
        underway.emplace_back(inbox, reply);
        auto *late = new QTimer(reply);
        late->setSingleShot(true);
        connect(late, &QTimer::timeout, reply, [reply] {
            reply->setProperty("late", true);
            reply->abort();
        });
        late->start(timeoutMs);
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > MaxTextBytes) {
                reply->setProperty("tooLarge", true);
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::finished, this, [this, inbox, ticket, reply] {
            reply->deleteLater();
            std::erase_if(underway, [reply](const auto &u) { return u.second == reply; });
            deliver(*inbox, answerOf(*reply, ticket));
        });
    }

    // Drops the requests of a set nobody waits for any more.
    void drop(const Inbox *inbox)
    {
        std::vector<QNetworkReply *> replies;
        for (const auto &[owner, reply] : underway)
            if (owner.get() == inbox)
                replies.push_back(reply);
        for (QNetworkReply *reply : replies)
            reply->abort(); // finishes at once; the answer goes nowhere
    }

    static PageText answerOf(QNetworkReply &reply, int ticket)
    {
        PageText answer;
        answer.ticket = ticket;
        const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (reply.property("late").toBool())
            answer.outcome = PageText::Outcome::NoAnswer;
        else if (reply.property("tooLarge").toBool() || !status.isValid())
            answer.outcome = PageText::Outcome::Unreachable;
        else {
            answer.outcome = PageText::Outcome::Answered;
            answer.status = status.toInt();
            answer.contentType = reply.header(QNetworkRequest::ContentTypeHeader).toString();
            answer.address = reply.url().toString();
            answer.body = reply.readAll();
        }
        return answer;
    }

    static void deliver(Inbox &inbox, PageText answer)
    {
        std::lock_guard lock(inbox.mutex);
        if (inbox.closed)
            return;
        inbox.answers.push_back(std::move(answer));
        inbox.arrived.notify_all();
        // A wait on the window's thread handles events: one ends it.
        if (inbox.windowWaits)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    }
};
}

struct PageTextFetcher::Shared {
    QThread thread;
    Worker *worker = new Worker;

    ~Shared()
    {
        // The worker goes with the thread's last events.
        QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        thread.quit();
        thread.wait();
    }
};

namespace {
class Requests final : public filetemplate::PageTextRequests {
public:
    Requests(std::shared_ptr<void> keep, Worker *worker)
        : keep_(std::move(keep)), worker_(worker), inbox_(std::make_shared<Inbox>())
    {
    }

    ~Requests() override
    {
        {
            std::lock_guard lock(inbox_->mutex);
            inbox_->closed = true;
        }
        QMetaObject::invokeMethod(worker_, [worker = worker_, inbox = inbox_] { worker->drop(inbox.get()); });
    }

    void request(int ticket, const QString &address, const QString &referrer, int timeoutMs) override
    {
        QMetaObject::invokeMethod(worker_, [worker = worker_, inbox = inbox_, ticket, url = QUrl(address), referrer,
                                            timeoutMs] { worker->fetch(inbox, ticket, url, referrer, timeoutMs); });
    }

    std::vector<PageText> answers(int waitMs) override
    {
        const auto arrived = [this] { return !inbox_->answers.empty(); };
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            {
                std::lock_guard lock(inbox_->mutex);
                inbox_->windowWaits = true;
            }
            WaitUntil([&] {
                std::lock_guard lock(inbox_->mutex);
                return arrived();
            }, QDeadlineTimer(waitMs));
        } else {
            std::unique_lock lock(inbox_->mutex);
            inbox_->arrived.wait_for(lock, std::chrono::milliseconds(std::max(0, waitMs)), arrived);
        }
        std::lock_guard lock(inbox_->mutex);
        return std::exchange(inbox_->answers, {});
    }

private:
    std::shared_ptr<void> keep_; // the thread the worker lives on
    Worker *worker_;
    std::shared_ptr<Inbox> inbox_;
};
}

PageTextFetcher::PageTextFetcher(QWebEngineProfile &profile) : shared_(std::make_shared<Shared>())
{
    qRegisterMetaType<QNetworkCookie>();
    Worker &worker = *shared_->worker;
    worker.userAgent = profile.httpUserAgent().toUtf8();
    // The engine sends the program's language when the profile names none.
    worker.languages =
        (profile.httpAcceptLanguage().isEmpty() ? QLocale().bcp47Name() : profile.httpAcceptLanguage()).toUtf8();
    QWebEngineCookieStore *store = profile.cookieStore();
    worker.jar = new MirrorJar(store);
    shared_->thread.setObjectName(QStringLiteral("PageTexts"));
    worker.moveToThread(&shared_->thread);
    worker.jar->moveToThread(&shared_->thread);
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, worker.jar,
                     [jar = worker.jar](const QNetworkCookie &c) { jar->add(c); });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, worker.jar,
                     [jar = worker.jar](const QNetworkCookie &c) { jar->remove(c); });
    store->loadAllCookies();
    shared_->thread.start();
}

PageTextFetcher::~PageTextFetcher() = default;

std::unique_ptr<filetemplate::PageTextRequests> PageTextFetcher::open()
{
    return std::make_unique<Requests>(shared_, shared_->worker);
}
