#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <functional>

class RunView;
class TQuorBrowser;

// The one thing a run waits for at a time: a condition on its browsers, a
// deadline, or both. Nothing waits in place: the condition is looked at
// again when a watched browser changes state, and when poke() says
// something else it depends on (a stop) changed.
class RunWait : public QObject {
public:
    RunWait();
    // The condition is looked at again whenever browser's state changes.
    void watch(TQuorBrowser &browser);
    // Calls then(true) as soon as condition holds, or then(false) once ms
    // have passed without it (never, for ms < 0). Replaces a wait under way,
    // which is then never called.
    void until(std::function<bool()> condition, int ms, std::function<void(bool met)> then);
    // Calls then() once ms have passed, or earlier when stop holds.
    void pause(int ms, const std::function<bool()> &stop, std::function<void()> then);
    // Looks at the condition now.
    void poke();
    void cancel();

private:
    void settle(bool met);

    std::function<bool()> condition_;
    std::function<void(bool)> then_;
    QTimer deadline_;
};

// Scrolls a text through the window caption for about 2.5 s, then puts the
// caption back and calls then(); finish() does both at once.
class CaptionTicker : public QObject {
public:
    CaptionTicker();
    void start(RunView &view, const QString &text, std::function<void()> then);
    void finish();
    bool running() const { return view_ != nullptr; }

private:
    void tick();

    RunView *view_ = nullptr;
    QString kept_;
    QString padded_;
    QString shown_;
    int steps_ = 0;
    std::function<void()> then_;
    QTimer timer_;
};

// Gives memory the process no longer uses back to the system; at each page
// turn. Memory handed back is faulted in again by the next page that needs
// it, so what one page takes and gives back (a working pad) is kept: after
// the first trim, the next runs only when the free memory held grew by more
// than the pad since its lowest point after the last trim.
class MemoryTrim {
public:
    static constexpr std::size_t WorkingPadBytes = std::size_t(32) << 20;

    // True when memory was handed back.
    bool operator()();

private:
    bool trimmed_ = false;
    std::size_t freeAfterTrim_ = 0;
};
