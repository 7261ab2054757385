#pragma once

namespace fm {

// Makes a screen reader read a menu item's tooltip as its description, as it reads a widget's:
// Qt's own menu items have no description at all. Installs an accessibility factory for the
// actions of every menu, once per process however often it is called.
void describeMenuItemsByTheirTooltips();

}  // namespace fm
