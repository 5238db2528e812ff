/*
 * Adapts the template view interface onto the window's shared FormState. Each override passes its
 * arguments straight to the state, so whatever the template subsystem shows reaches the widgets
 * bound to that state. The state is held by reference and must outlive the presenter.
 */
#pragma once

#include "FormState.h"
#include "plugins/TemplateView.h"

// Shows the template made active in the window's state.
class TemplatePresenter : public TemplateView {
public:
    explicit TemplatePresenter(FormState &state) : state_(state) {}

    void setCaption(const QString &text) override { state_.setCaption(text); }
    void setStatusPanel(int index, const QString &text) override { state_.setStatusPanel(index, text); }
    void setStatusLine(const QString &text) override { state_.setStatusLine(text); }
    void setPluginHome(const QString &hint, const QString &caption) override { state_.setPluginHome(hint, caption); }
    void showWebPage() override { state_.showPage(FormState::WebPage); }
    void restoreControlMemo() override { state_.restoreControlMemo(); }
    void setUpdatePluginHint(const QString &hint) override { state_.setUpdatePluginHint(hint); }
    void setUpdatePluginVisible(bool visible) override { state_.setUpdatePluginVisible(visible); }

private:
    FormState &state_;
};
