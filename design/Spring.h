#pragma once

#include <QEasingCurve>

// A critically-, under- or over-damped spring described as on the desktop platforms that made
// it popular: `response` is the period of the undamped oscillation in seconds, and
// `dampingFraction` is the damping ratio (1 is critical; below 1 the value overshoots its target
// and settles back). The motion starts at rest at 0 and heads for 1.
struct Spring {
    double response = 0.5;         // seconds
    double dampingFraction = 0.825;

    // The spring's position `seconds` after it was let go (the damped step response).
    double position(double seconds) const;

    // When the spring has come to rest: from then on it stays within 0.001 of its target.
    double settleSeconds() const;
    int durationMs() const;

    // Position over the normalised time 0..1 of settleSeconds(), exactly 0 at 0 and exactly 1 at
    // 1 (the last thousandth of the distance is spread over the whole run, so there is no jump).
    double progress(double fraction) const;

    // progress() as an easing curve for QML animations of length durationMs(). A process has a
    // fixed number of slots for distinct springs (plenty for the kit and its screens); past them
    // a stock out-back curve stands in and the first overflow is logged.
    QEasingCurve easingCurve() const;

    bool operator==(const Spring &) const = default;
};
