#include "RunWaits.h"

#include "RunView.h"
#include "browser/QuorBrowser.h"

#include <malloc.h>

#include <algorithm>

RunWait::RunWait()
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { settle(condition_ && condition_()); });
}

void RunWait::watch(TQuorBrowser &browser)
{
    // Looked at once the browser's handler is done: it tells its new state
    // before it has noted all of it (why a load failed, a crash counted).
    connect(&browser, &TQuorBrowser::readyStateChanged, this, &RunWait::poke, Qt::QueuedConnection);
    connect(&browser, &TQuorBrowser::renderProcessDied, this, &RunWait::poke, Qt::QueuedConnection);
}

void RunWait::until(std::function<bool()> condition, int ms, std::function<void(bool)> then)
{
    cancel();
    if (condition()) {
        then(true);
        return;
    }
    condition_ = std::move(condition);
    then_ = std::move(then);
    if (ms >= 0)
        deadline_.start(ms);
}

void RunWait::pause(int ms, const std::function<bool()> &stop, std::function<void()> then)
{
    // Even a pause of 0 lets the events that came meanwhile be handled
    // before the run goes on.
    cancel();
    condition_ = stop;
    then_ = [then = std::move(then)](bool) { then(); };
    deadline_.start(std::max(ms, 0));
}

void RunWait::poke()
{
    if (then_ && condition_ && condition_())
        settle(true);
}

void RunWait::cancel()
{
    deadline_.stop();
    condition_ = nullptr;
    then_ = nullptr;
}

void RunWait::settle(bool met)
{
    deadline_.stop();
    std::function<void(bool)> then = std::move(then_);
    then_ = nullptr;
    condition_ = nullptr;
    if (then)
        then(met);
}

CaptionTicker::CaptionTicker()
{
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, &CaptionTicker::tick);
}

void CaptionTicker::start(RunView &view, const QString &text, std::function<void()> then)
{
    view_ = &view;
    kept_ = view.caption();
    padded_ = QString(23, QLatin1Char(' ')) + text;
    shown_ = padded_;
    steps_ = 0;
    then_ = std::move(then);
    tick();
    timer_.start();
}

void CaptionTicker::tick()
{
    if (!view_)
        return;
    if (steps_ == 50) {
        finish();
        return;
    }
    if (shown_.isEmpty())
        shown_ = padded_;
    shown_.remove(0, 1);
    view_->setCaption(shown_);
    ++steps_;
}

void CaptionTicker::finish()
{
    timer_.stop();
    if (!view_)
        return;
    view_->setCaption(kept_);
    view_ = nullptr;
    if (std::function<void()> then = std::exchange(then_, nullptr))
        then();
}

bool MemoryTrim::operator()()
{
    // Free chunks handed back stay counted as free: the growth since the
    // lowest count tells what was freed since.
    const std::size_t held = mallinfo2().fordblks;
    freeAfterTrim_ = std::min(freeAfterTrim_, held);
    const bool trim = !trimmed_ || held > freeAfterTrim_ + WorkingPadBytes;
    if (trim) {
        malloc_trim(0);
        trimmed_ = true;
        freeAfterTrim_ = mallinfo2().fordblks;
    }
    return trim;
}
