/*
 * Adapts the update view interface onto the window's FormState. Setters pass to the state and
 * getters read back from it, so the update checker can read the buttons' current hint and caption
 * before changing them without touching any widget. The state is held by reference and must
 * outlive the presenter.
 */
#pragma once

#include "FormState.h"
#include "online/UpdateView.h"

// Shows the update checks and downloads in the window's state, where the
// side bar's update buttons are kept.
class UpdatePresenter : public UpdateView {
public:
    explicit UpdatePresenter(FormState &state) : state_(state) {}

    void setCaption(const QString &text) override { state_.setCaption(text); }
    QString updateProgHint() const override { return state_.updateProgHint(); }
    void setUpdateProgHint(const QString &hint) override { state_.setUpdateProgHint(hint); }
    void setUpdateProgVisible(bool visible) override { state_.setUpdateProgVisible(visible); }
    QString updatePluginHint() const override { return state_.updatePluginHint(); }
    void setUpdatePluginVisible(bool visible) override { state_.setUpdatePluginVisible(visible); }
    QString updatePluginCaption() const override { return state_.updatePluginCaption(); }
    void setUpdatePluginCaption(const QString &caption) override { state_.setUpdatePluginCaption(caption); }

private:
    FormState &state_;
};
