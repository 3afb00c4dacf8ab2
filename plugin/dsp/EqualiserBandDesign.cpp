#include "plugin/dsp/EqualiserBandDesign.h"

#include "osk_dsp/PrototypeFilter.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace OSK
{
namespace
{
    using DSP::PrototypeFilterType;

    /** The magnitude-matched shelf and bells keep their shape near the Nyquist frequency; the
        low shelf is a bilinear design. */
    constexpr std::array<PrototypeFilterType, numEqualiserBands> bandTypes {
        PrototypeFilterType::HighShelf2, PrototypeFilterType::Peak, PrototypeFilterType::Peak,
        PrototypeFilterType::Peak, PrototypeFilterType::LowShelf2
    };

    constexpr std::array<double, numEqualiserBands> bandFrequencies { 12000.0, 4500.0, 1500.0, 450.0, 80.0 };

    /** The shelves' Q, the same at every gain (the bells' Q follows the gain instead). */
    constexpr double shelfQ = inverseSqrtTwo;
} // namespace

void designEqualiserBand (double* section, int band, double sampleRate, double value, bool bypassed) noexcept
{
    const double boost = bypassed ? 1.0 : std::pow (10.0, (30.0 * value - 15.0) / 20.0);
    const double factor = boost > 1.0 ? boost : 1.0 / boost;

    // The bells narrow as they get louder: q is 4/9 at 0 dB and about 2.5 at ±15 dB.
    const double q = (band >= 1 && band <= 3) ? factor / 9.0 * 4.0 : shelfQ;

    DSP::prewarped (section, bandTypes[static_cast<size_t> (band)], sampleRate, bandFrequencies[static_cast<size_t> (band)], q, factor);

    if (boost < 1.0)
    {
        const double b0 = section[0], b1 = section[1], a1 = section[2], b2 = section[3], a2 = section[4];
        section[0] = 1.0 / b0;
        section[1] = a1 / b0;
        section[2] = b1 / b0;
        section[3] = a2 / b0;
        section[4] = b2 / b0;
    }
}

} // namespace OSK
