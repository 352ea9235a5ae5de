/*
 * Hands the dictation's icon state and its requests for a menu rebuild to the tray's
 * MenuBarController.
 */
#include "MenuDictationAdapter.h"

#include "MenuBarController.h"

void MenuDictationAdapter::updateIcon(int state) { menu_.updateIcon(state); }
void MenuDictationAdapter::rebuildMenu() { menu_.rebuildMenu(); }
