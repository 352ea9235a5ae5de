#pragma once

#include <optional>

// The desktop's accessibility switch: `org.a11y.Status.IsEnabled` of the session bus's
// org.a11y.Bus. Toolkits expose their applications on the accessibility bus only while it is
// on. Safe from any thread; every call blocks for at most `callTimeoutMs`.
namespace AtspiBusStatus {

constexpr int callTimeoutMs = 350;

// The switch; nothing when the session bus or org.a11y.Bus does not answer. Changes nothing.
std::optional<bool> isEnabled();
// Switches it on; false when the bus did not take it.
bool enable();

} // namespace AtspiBusStatus
