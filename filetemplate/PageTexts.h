#pragma once

// Pages read from their text on a template file's behalf by the host,
// without a browser: none of their scripts run and nothing else of them
// loads. What the host gives here is what its browsers would be sent
// (their cookies, their identity), so a page reads as it would there.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace filetemplate {

struct PageText {
    enum class Outcome {
        Answered,   // the site answered: status, contentType, body, address
        NoAnswer,   // nothing came within the time given
        Unreachable // no answer to be had this way (refused, an unsafe connection...): a browser says why
    };
    int ticket = 0;
    Outcome outcome = Outcome::NoAnswer;
    int status = 0;
    QString contentType;
    QByteArray body;
    QString address; // where the page was found, after redirections
};

// One set of requests; dropping it drops the answers still on their way.
class PageTextRequests {
public:
    virtual ~PageTextRequests() = default;
    // Asks for the page at address; its answer comes with ticket.
    virtual void request(int ticket, const QString &address, const QString &referrer, int timeoutMs) = 0;
    // The answers come in since the last call, after waiting up to waitMs
    // for the first one. A caller on the window's thread keeps its events
    // going meanwhile.
    virtual std::vector<PageText> answers(int waitMs) = 0;
};

class PageTextSource {
public:
    virtual ~PageTextSource() = default;
    virtual std::unique_ptr<PageTextRequests> open() = 0;
};

} // namespace filetemplate
