/*
 * Stands the keeper down once the watched panel ends without its radio left on.
 */
#include "app/startup/KeeperRelief.h"

#include "port/Keeper.h"

namespace fm {

void KeeperRelief::watch(Panel& panel) {
    // Set before registering, since panelChanged() dereferences it.
    panel_ = &panel;
    panel.addListener(*this);
}

void KeeperRelief::panelChanged(PanelChange change) {
    if (change == PanelChange::Ended && !panel_->radioLeftOn()) {
        keeper_.standDown();
    }
}

}  // namespace fm
