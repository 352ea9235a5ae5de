#include "Spring.h"

#include "AppLog.h"

#include <QMutex>

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

// Below this the motion would ring for minutes; such a spring is a caller's mistake.
constexpr double minimumDamping = 0.05;
constexpr double restTolerance = 0.001;

double damping(const Spring &spring)
{
    return std::max(spring.dampingFraction, minimumDamping);
}

double naturalFrequency(const Spring &spring)
{
    return 2.0 * std::numbers::pi / std::max(spring.response, 1e-3);
}

// QEasingCurve takes a plain function pointer, so each distinct spring gets a slot whose
// function reads that slot's parameters.
constexpr int slotCount = 32;
std::array<Spring, slotCount> springSlots;
int slotsUsed = 0;
QMutex slotsMutex;

template <int N>
qreal slotEasing(qreal fraction)
{
    return springSlots[N].progress(fraction);
}

template <std::size_t... N>
constexpr std::array<QEasingCurve::EasingFunction, sizeof...(N)> makeSlotFunctions(std::index_sequence<N...>)
{
    return {&slotEasing<int(N)>...};
}
constexpr auto slotFunctions = makeSlotFunctions(std::make_index_sequence<slotCount>());

} // namespace

double Spring::position(double seconds) const
{
    if (seconds <= 0)
        return 0;
    const double zeta = damping(*this);
    const double omega = naturalFrequency(*this);
    const double decay = std::exp(-zeta * omega * seconds);
    if (zeta < 1.0) {
        const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
        return 1.0 - decay * (std::cos(omegaD * seconds) + zeta * omega / omegaD * std::sin(omegaD * seconds));
    }
    if (zeta == 1.0)
        return 1.0 - decay * (1.0 + omega * seconds);
    // Over-damped: two real exponential modes.
    const double root = std::sqrt(zeta * zeta - 1.0);
    const double r1 = -omega * (zeta - root);
    const double r2 = -omega * (zeta + root);
    return 1.0 - (r2 * std::exp(r1 * seconds) - r1 * std::exp(r2 * seconds)) / (r2 - r1);
}

double Spring::settleSeconds() const
{
    const double zeta = damping(*this);
    const double omega = naturalFrequency(*this);
    if (zeta < 1.0) {
        // The distance to the target is bounded by the envelope e^(-zeta omega t) / sqrt(1 - zeta^2).
        return std::log(1.0 / (restTolerance * std::sqrt(1.0 - zeta * zeta))) / (zeta * omega);
    }
    // Critical and over-damped springs approach without crossing, so the distance only shrinks:
    // bisect for the moment it falls below the tolerance.
    double low = 0, high = 1;
    while (1.0 - position(high) > restTolerance && high < 60.0)
        high *= 2;
    for (int i = 0; i < 50; ++i) {
        const double mid = (low + high) / 2;
        (1.0 - position(mid) > restTolerance ? low : high) = mid;
    }
    return high;
}

int Spring::durationMs() const
{
    return int(std::lround(settleSeconds() * 1000.0));
}

double Spring::progress(double fraction) const
{
    if (fraction <= 0)
        return 0;
    if (fraction >= 1)
        return 1;
    const double total = settleSeconds();
    return position(fraction * total) + fraction * (1.0 - position(total));
}

QEasingCurve Spring::easingCurve() const
{
    QMutexLocker lock(&slotsMutex);
    int slot = 0;
    while (slot < slotsUsed && !(springSlots[slot] == *this))
        ++slot;
    if (slot == slotsUsed) {
        if (slotsUsed == slotCount) {
            static bool logged = false;
            if (!logged) {
                logged = true;
                appLog(QStringLiteral("[Murmo] ERROR: spring easing slots exhausted (%1); using a stock curve")
                           .arg(slotCount));
            }
            return QEasingCurve(QEasingCurve::OutBack);
        }
        springSlots[slot] = *this;
        ++slotsUsed;
    }
    QEasingCurve curve;
    curve.setCustomType(slotFunctions[slot]);
    return curve;
}
