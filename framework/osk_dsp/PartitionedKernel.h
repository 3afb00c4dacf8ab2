#pragma once

#include "osk_dsp/RealFft.h"

#include <complex>
#include <vector>

namespace OSK::DSP
{
/** How a partitioned convolver keeps a 2B-point real spectrum: real and imaginary parts in
    separate arrays, so that the bin-by-bin products vectorise. */
enum class SplitSpectrumLayout
{
    /** B + 1 entries each, bin k at index k. */
    allBins,

    /** B entries each, a power of two, so the products need no remainder loop: bins 0 and B are
        both real, so bin 0's imaginary entry holds bin B's real part. */
    nyquistInBinZero
};

/** The number of entries per array that a layout gives a spectrum of 2B samples. Any thread. */
[[nodiscard]] constexpr int splitSpectrumStride (SplitSpectrumLayout layout, int blockSize) noexcept
{
    return layout == SplitSpectrumLayout::allBins ? blockSize + 1 : blockSize;
}

/** Transforms the 2B samples at `time` with `fft` (of size 2B) and writes the bins, each times
    `scale`, to `re` and `im` in the given layout. `spectrum` is working space for B + 1 bins.
    Audio thread; allocation-free. */
void transformToSplitSpectrum (RealFft& fft, const double* time, std::complex<double>* spectrum,
                               double* re, double* im, SplitSpectrumLayout layout, double scale) noexcept;

/** A kernel on its way into a uniformly partitioned convolver with blocks of B samples: copied in
    at once, then cut into blocks of B taps, each zero-padded to 2B samples and transformed, one
    block per step, so that a long kernel's cost can be spread over many audio blocks.

    Block p's spectrum goes to p times the layout's stride into the arrays the caller passes, which
    hold room for every block of the longest kernel. The inverse FFT of the convolution is
    unnormalised; the spectra carry its 1 / 2B, which costs nothing here and, being a power of
    two, rounds nothing.

    prepare allocates; every other call runs on the audio thread without allocating. */
class PartitionedKernel
{
public:
    /** Allocates for kernels of up to maximumLength taps, cut into blocks of blockSize, whose
        spectra are written in the given layout. Leaves an empty kernel with nothing left to
        transform. Message thread. */
    void prepare (int maximumLength, int blockSize, SplitSpectrumLayout layout);

    /** Copies in a kernel of `length` taps (clamped to 0 .. the prepared maximum) and starts
        again at its first block. Audio thread; allocation-free. */
    void begin (const double* kernel, int length) noexcept;

    /** Transforms the next block into `re` and `im`, returning false, having done nothing, once
        every block is done. `spectrum` is working space for B + 1 bins. Audio thread;
        allocation-free. */
    bool transformNextBlock (RealFft& fft, std::complex<double>* spectrum, double* re, double* im) noexcept;

    /** The kernel last begun: its length, its blocks after the first, and its taps. */
    [[nodiscard]] int getLength() const noexcept { return length; }
    [[nodiscard]] int getPartitions() const noexcept { return partitions; }
    [[nodiscard]] const double* getTaps() const noexcept { return taps.data(); }

private:
    std::vector<double> taps;
    std::vector<double> paddedBlock; // 2B samples
    SplitSpectrumLayout layout = SplitSpectrumLayout::allBins;
    int maximumLength = 0;
    int blockSize = 0;
    int length = 0;
    int partitions = 0; // blocks after the first
    int blocksDone = 0;
};

} // namespace OSK::DSP
