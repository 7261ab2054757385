#pragma once

#include "panel/Panel.h"

namespace fm {

class Keeper;

// Stands the keeper down once the panel has ended with the radio switched off, however it
// ended: from then on the panel's process may go any way it likes. A switch-off that failed
// leaves the keeper to try once more when the process goes.
class KeeperRelief final : public PanelListener {
public:
    KeeperRelief(Keeper& keeper, Panel& panel);
    ~KeeperRelief();
    KeeperRelief(const KeeperRelief&) = delete;
    KeeperRelief& operator=(const KeeperRelief&) = delete;

    void panelChanged(PanelChange change) override;

private:
    Keeper& keeper_;
    Panel& panel_;
};

}  // namespace fm
