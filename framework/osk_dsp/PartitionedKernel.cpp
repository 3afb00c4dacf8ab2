/*
 * Cuts a kernel into blocks of B taps, zero-pads each block to 2B samples and transforms one block
 * per call into separate real and imaginary arrays, so a long kernel's cost spreads over many
 * audio blocks. transformToSplitSpectrum runs the forward FFT and splits and scales its bins. The
 * order of calls is prepare, then begin, then transformNextBlock until it returns false.
 */
#include "osk_dsp/PartitionedKernel.h"

#include <algorithm>
#include <cstddef>

namespace OSK::DSP
{
namespace
{
    size_t toSize (int n) noexcept { return static_cast<size_t> (n); }
} // namespace

void transformToSplitSpectrum (RealFft& fft, const double* time, std::complex<double>* spectrum,
                               double* re, double* im, SplitSpectrumLayout layout, double scale) noexcept
{
    const int blockSize = fft.getSize() / 2;
    fft.forward (time, spectrum);

    const int bins = splitSpectrumStride (layout, blockSize);

    for (int k = 0; k < bins; ++k)
    {
        re[k] = spectrum[toSize (k)].real() * scale;
        im[k] = spectrum[toSize (k)].imag() * scale;
    }

    // Bin 0's imaginary part is zero; the slot carries the Nyquist bin's real part instead.
    if (layout == SplitSpectrumLayout::nyquistInBinZero)
        im[0] = spectrum[toSize (blockSize)].real() * scale;
}

void PartitionedKernel::prepare (int maximumKernelLength, int newBlockSize, SplitSpectrumLayout newLayout)
{
    maximumLength = std::max (0, maximumKernelLength);
    blockSize = newBlockSize;
    layout = newLayout;
    taps.assign (toSize (maximumLength), 0.0);
    paddedBlock.assign (toSize (2 * blockSize), 0.0);

    length = 0;
    partitions = 0;
    // blocksDone 1 is above partitions 0, so transformNextBlock does nothing until begin is
    // called.
    blocksDone = 1;
}

void PartitionedKernel::begin (const double* kernel, int newLength) noexcept
{
    length = std::clamp (newLength, 0, maximumLength);
    // For example, length 130 with B = 64 gives (129) / 64 = 2 blocks after the first (taps
    // 64..127 and 128..129). Any length up to B gives 0.
    partitions = length > blockSize ? (length - 1) / blockSize : 0;
    blocksDone = 0;
    std::copy (kernel, kernel + length, taps.begin());
}

bool PartitionedKernel::transformNextBlock (RealFft& fft, std::complex<double>* spectrum, double* re, double* im) noexcept
{
    if (blocksDone > partitions)
        return false;

    const int n = blockSize;
    const int first = blocksDone * n;
    // The last block may be short. A zero-length kernel gives count 0, so block 0 is transformed
    // as all zeros.
    const int count = std::max (0, std::min (n, length - first));
    std::fill (paddedBlock.begin(), paddedBlock.end(), 0.0);
    std::copy (taps.begin() + first, taps.begin() + first + count, paddedBlock.begin());

    const auto offset = toSize (blocksDone * splitSpectrumStride (layout, n));
    // The 1 / 2B scale stands in for the normalisation the unnormalised inverse FFT leaves out.
    transformToSplitSpectrum (fft, paddedBlock.data(), spectrum, re + offset, im + offset, layout, 1.0 / (2.0 * n));
    ++blocksDone;
    return true;
}

} // namespace OSK::DSP
