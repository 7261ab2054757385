#pragma once

#include <QString>

#include <functional>

#include "app/process/ActionDispatch.h"

namespace fm {

// The standard error box: modal, caption "FM", stop icon, one OK button. The text is also
// written to standard error as one line "FM: <text>". One box at a time: while one is open, a
// further message goes to standard error alone, so that boxes never pile up inside each other.
void showError(const QString& message);

// The same box with the information icon, for what is no failure but needs the user's eye: the
// simulated board standing in for a port that cannot be had.
void showNotice(const QString& message);

// Whether a message box is open, its event loop running under whatever called it.
bool messageShown();

// Runs `action` and shows the failure it raises in the standard error box, after which the
// program carries on. A programming error (std::logic_error) is no failure of the user's world:
// it ends the program with its message instead of asking the user to click it away.
void runReportingErrors(const std::function<void()>& action);

// The dispatch point for actions from outside the window: the same box, the same rules.
class ErrorBoxDispatch final : public ActionDispatch {
public:
    void run(const std::function<void()>& action) override { runReportingErrors(action); }
    bool showingFailure() const override { return messageShown(); }
};

}  // namespace fm
