#pragma once

#include "DictationPorts.h"

class MenuBarController;

// The dictation's view of the delegate's tray icon and menu (shared with meeting mode, which
// is why the delegate, not this adapter, owns it).
class MenuDictationAdapter final : public DictationMenu
{
public:
    explicit MenuDictationAdapter(MenuBarController &menu) : menu_(menu) {}

    void updateIcon(int state) override;
    void rebuildMenu() override;

private:
    MenuBarController &menu_;
};
