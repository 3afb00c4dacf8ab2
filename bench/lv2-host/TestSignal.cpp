#include "AudioFiles.h"

#include "DemoPiece.h"

namespace BenchHost
{
StereoSignal makeTestSignal (double sampleRate, double seconds)
{
    // The renderer's demo piece, so that the benchmarks and the demo master play the same music.
    const auto piece = KelvaneRender::makeDemoPiece (sampleRate, seconds);

    StereoSignal signal;
    signal.sampleRate = sampleRate;
    signal.left.resize (static_cast<size_t> (piece.getNumSamples()));
    signal.right.resize (signal.left.size());

    for (size_t n = 0; n < signal.left.size(); ++n)
    {
        signal.left[n] = static_cast<float> (piece.getSample (0, static_cast<int> (n)));
        signal.right[n] = static_cast<float> (piece.getSample (1, static_cast<int> (n)));
    }

    return signal;
}

} // namespace BenchHost
