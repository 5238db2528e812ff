/*
 * Forwards each NavigationView call unchanged to the FormState method of the same name, holding
 * the state by reference, so the FormState must outlive the presenter.
 */
#pragma once

#include "FormState.h"
#include "browser/NavigationView.h"

// Shows what the browsers' events tell in the window's state.
class NavigationPresenter : public NavigationView {
public:
    explicit NavigationPresenter(FormState &state) : state_(state) {}

    void setCaption(const QString &text) override { state_.setCaption(text); }
    void showStatusText(const QString &text) override { state_.showStatusText(text); }
    void showStatusProgress(int progress, int maximum) override { state_.showStatusProgress(progress, maximum); }

private:
    FormState &state_;
};
