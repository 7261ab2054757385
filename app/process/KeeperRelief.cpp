/*
 * Registers with the panel for its whole lifetime and holds only references, so the panel and the
 * keeper must both outlive it.
 */
#include "app/process/KeeperRelief.h"

#include "port/Keeper.h"

namespace fm {

KeeperRelief::KeeperRelief(Keeper& keeper, Panel& panel) : keeper_(keeper), panel_(panel) {
    panel_.addListener(*this);
}

KeeperRelief::~KeeperRelief() {
    panel_.removeListener(*this);
}

void KeeperRelief::panelChanged(PanelChange change) {
    if (change == PanelChange::Ended && !panel_.radioLeftOn()) {
        keeper_.standDown();
    }
}

}  // namespace fm
