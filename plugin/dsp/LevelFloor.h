#pragma once

namespace OSK
{
/** Every level is floored here before a logarithm, about −313 dB: the detectors, the meters and
    their display scales all take the same floor, so silence reads the same everywhere. */
inline constexpr double levelFloor = 2.220446049250313e-16;

} // namespace OSK
