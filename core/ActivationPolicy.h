#pragma once

// Linux desktops have no Dock and no activation policy. The program still keeps the state the
// rest of it reasons about: "regular" while a titled window of ours is shown, "accessory"
// (tray only) otherwise. The application never quits when its last window closes.
class ActivationPolicy final
{
public:
    enum class Policy { Invalid, Regular, Accessory };

    static void set(Policy policy);
    static Policy current();
};
