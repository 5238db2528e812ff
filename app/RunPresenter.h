/*
 * Implements RunView by forwarding each getter and setter to the FormState method of the same name
 * and keeps no state of its own. The FormState is held by reference and must outlive the
 * presenter. Reads such as caption, indicator and runBadge return whatever FormState holds at that
 * moment, so changes made by any other writer to the same FormState show through here.
 */
#pragma once

#include "FormState.h"
#include "capture/RunView.h"

// Shows a run in the window's state: what the run tells goes where the
// window (or the headless front end, or a test) reads it.
class RunPresenter : public RunView {
public:
    explicit RunPresenter(FormState &state) : state_(state) {}

    QString caption() const override { return state_.caption(); }
    void setCaption(const QString &text) override { state_.setCaption(text); }
    QString indicator() const override { return state_.indicator(); }
    void setIndicator(const QString &text) override { state_.setIndicator(text); }
    void setStatusLine(const QString &text) override { state_.setStatusLine(text); }
    void setStatusPanel(int index, const QString &text) override { state_.setStatusPanel(index, text); }
    void showStatusText(const QString &text) override { state_.showStatusText(text); }
    bool runBadge() const override { return state_.runBadge(); }
    void setRunBadge(bool visible) override { state_.setRunBadge(visible); }
    void setWaitAnimation(bool on) override { state_.setWaitAnimation(on); }
    void setThumbnail(const QImage &image) override { state_.setThumbnail(image); }
    void restoreLogo() override { state_.restoreLogo(); }
    void restoreControlMemo() override { state_.restoreControlMemo(); }
    // The row count and the text to show it with are passed on as given; the wording shown is left
    // to FormState.
    void showLineCount(qint64 rows, const QString &linesInGridText) override
    {
        state_.showLineCount(rows, linesInGridText);
    }

private:
    FormState &state_;
};
