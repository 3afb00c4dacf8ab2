#pragma once

#include <array>
#include <cstddef>

namespace OSK
{
/** The chain runs a chunk of samples stage by stage: each stage keeps its own per-sample order,
    and stages that share no state need not interleave sample by sample, so each runs as a tight
    loop over the chunk. */
inline constexpr int stageChunkSize = 256;

/** One channel's samples, or one per-sample value, over a chunk. */
using ChunkArray = std::array<double, static_cast<size_t> (stageChunkSize)>;

/** Both channels over a chunk. */
using StereoChunk = std::array<ChunkArray, 2>;

} // namespace OSK
