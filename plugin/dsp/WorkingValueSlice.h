#pragma once

#include <cstddef>

namespace OSK
{
/** One stage's run of the engine's working values, addressed from 0: their current values,
    which glide toward their targets by a one-pole step per sample so that no parameter change
    clicks, and the targets, which change only between blocks. The engine owns the table; a stage
    sees its own slice and nothing else. */
template <size_t numValues>
class WorkingValueSlice
{
public:
    WorkingValueSlice (double* currentValues, const double* targetValues, double smoothingCoefficient, bool valuesAtRest) noexcept
        : current (currentValues), target (targetValues), smoothing (smoothingCoefficient), atRest (valuesAtRest)
    {
    }

    static constexpr size_t size = numValues;

    /** One sample's glide of every value, unless a step would leave all of them as they are,
        which then holds for the whole block (audio thread). */
    void glide() noexcept
    {
        if (atRest)
            return;

        for (size_t k = 0; k < numValues; ++k)
            current[k] += (target[k] - current[k]) * smoothing;
    }

    [[nodiscard]] double operator[] (size_t k) const noexcept { return current[k]; }
    [[nodiscard]] double targetOf (size_t k) const noexcept { return target[k]; }

    /** The current values, for a stage that glides some of them its own way over a chunk. */
    [[nodiscard]] double* currentData() const noexcept { return current; }
    [[nodiscard]] const double* targetData() const noexcept { return target; }
    [[nodiscard]] double getSmoothing() const noexcept { return smoothing; }

    /** Every value is where the glide leaves it for this block. */
    [[nodiscard]] bool isAtRest() const noexcept { return atRest; }

private:
    double* current;
    const double* target;
    double smoothing;
    bool atRest;
};

} // namespace OSK
