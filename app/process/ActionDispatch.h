#pragma once

#include <functional>

namespace fm {

// The one place that runs an action of the user's, from the window or from elsewhere on the
// desktop, and shows the failure it raises.
class ActionDispatch {
public:
    virtual void run(const std::function<void()>& action) = 0;
    // Whether a failure is shown and waits for the user's answer: an action that failed now
    // would have nowhere to show it.
    virtual bool showingFailure() const = 0;

protected:
    ~ActionDispatch() = default;
};

}  // namespace fm
