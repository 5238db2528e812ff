#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the program asks of the person at the window besides what it shows:
// a message box, the "SystemQuestion" sound, the alert window. The window
// answers with real ones; tests and the headless front end record them.
class Notices {
public:
    virtual ~Notices() = default;
    // A modal message box; returns when it is closed.
    virtual void showMessage(const QString &text) = 0;
    virtual void playQuestionSound() = 0;
    virtual void showAlertServer() = 0;
};

// Keeps what was asked for; each message may also be passed on (the headless
// front end prints it).
class RecordingNotices : public Notices {
public:
    explicit RecordingNotices(std::function<void(const QString &)> onMessage = {}) : onMessage_(std::move(onMessage)) {}

    void showMessage(const QString &text) override
    {
        messages_ << text;
        if (onMessage_)
            onMessage_(text);
    }
    void playQuestionSound() override { ++sounds_; }
    void showAlertServer() override { ++alerts_; }

    QStringList messages() const { return messages_; }
    void clearMessages() { messages_.clear(); }
    int soundCount() const { return sounds_; }
    int alertCount() const { return alerts_; }

private:
    std::function<void(const QString &)> onMessage_;
    QStringList messages_;
    int sounds_ = 0;
    int alerts_ = 0;
};
