#pragma once

#include <string>

#include "panel/Panel.h"

namespace fm {

// Writes what the panel tells its listeners to standard error, as it is said: notices are no
// failures and get no box.
class StandardErrorNotices final : public PanelListener {
public:
    explicit StandardErrorNotices(Panel& panel);
    ~StandardErrorNotices();
    StandardErrorNotices(const StandardErrorNotices&) = delete;
    StandardErrorNotices& operator=(const StandardErrorNotices&) = delete;

    void panelChanged(PanelChange) override {}
    void panelNotice(const std::string& text) override;

private:
    Panel& panel_;
};

}  // namespace fm
