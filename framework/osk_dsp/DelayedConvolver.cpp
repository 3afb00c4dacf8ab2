#include "osk_dsp/DelayedConvolver.h"

#include <algorithm>

namespace OSK::DSP
{
namespace
{
    constexpr int minimumBlockSize = 8;

    size_t toSize (int n) noexcept { return static_cast<size_t> (n); }
} // namespace

void DelayedConvolver::Spectra::allocate (int count, int bins)
{
    stride = bins;
    real.assign (toSize (count * bins), 0.0);
    imaginary.assign (toSize (count * bins), 0.0);
}

DelayedConvolver::DelayedConvolver() = default;
DelayedConvolver::~DelayedConvolver() = default;

int DelayedConvolver::chooseBlockSize (int maximumKernelLength, int inputDelay) noexcept
{
    // Per sample a block costs two 2B-point FFTs over B and about N / B complex multiply-adds per
    // bin; bench/ConvolutionBenchmarks.cpp measures it. 512 is fastest for the kernel lengths
    // here (769 and 1537 taps); a shorter delay caps the block.
    static_cast<void> (maximumKernelLength);
    int size = 512;

    while (size > inputDelay)
        size /= 2;

    return size >= 64 ? size : 0;
}

void DelayedConvolver::prepare (int maximumKernelLength, int inputDelay, int requestedBlockSize)
{
    maximumLength = std::max (1, maximumKernelLength);
    delay = std::max (0, inputDelay);
    blockSize = minimumBlockSize;

    while (blockSize < requestedBlockSize)
        blockSize *= 2;

    // A block's newest inputs must all have arrived when its first output is due.
    blockSize = std::min (blockSize, std::max (minimumBlockSize, delay));
    maximumPartitions = (maximumLength - 1) / blockSize;

    const int B = blockSize;
    const int slots = maximumPartitions + 1;

    fft = std::make_unique<RealFft> (2 * B);
    kernelSpectra.allocate (slots, B + 1);
    pendingSpectra.allocate (slots, B + 1);
    windowSpectra.allocate (slots, B + 1);
    sum.allocate (1, B + 1);
    incoming.prepare (maximumLength, B, SplitSpectrumLayout::allBins);
    spectrum.assign (toSize (B + 1), {});
    scratch.assign (toSize (2 * B), 0.0);
    outputs.assign (toSize (B), 0.0);
    redone.assign (toSize (B), 0.0);

    // The oldest input a block can need is (slots + 1) blocks and the delay before its end.
    size_t ringSize = 1;

    while (ringSize < toSize ((slots + 2) * B + delay))
        ringSize *= 2;

    inputRing.assign (ringSize, 0.0);
    inputCount = 0;

    kernelLength = 0;
    partitions = 0;
    reset();
}

void DelayedConvolver::setKernel (const double* kernel, int length) noexcept
{
    beginKernel (kernel, length);
    commitKernel();
}

void DelayedConvolver::beginKernel (const double* kernel, int length) noexcept
{
    incoming.begin (kernel, length);
}

bool DelayedConvolver::prepareKernelStep() noexcept
{
    return incoming.transformNextBlock (*fft, spectrum.data(), pendingSpectra.re (0), pendingSpectra.im (0));
}

void DelayedConvolver::commitKernel() noexcept
{
    while (prepareKernelStep())
    {
    }

    std::swap (kernelSpectra, pendingSpectra);
    kernelLength = incoming.getLength();
    partitions = incoming.getPartitions();

    // The outputs already given stay as they were; the rest of the block is worked out again
    // from the same input spectra with the new kernel's.
    if (outputsValid)
    {
        convolveBlock (redone.data());
        std::copy (redone.begin() + position, redone.end(), outputs.begin() + position);
    }
}

void DelayedConvolver::push (double input) noexcept
{
    const auto mask = static_cast<int64_t> (inputRing.size() - 1);
    inputRing[static_cast<size_t> (inputCount & mask)] = input;
    ++inputCount;
}

double DelayedConvolver::process (double input) noexcept
{
    push (input);

    if (! outputsValid)
        computeBlock();

    const double output = outputs[toSize (position)];

    if (++position == blockSize)
    {
        position = 0;
        outputsValid = false;
    }

    return output;
}

void DelayedConvolver::skip (double input) noexcept
{
    push (input);
    outputsValid = false;

    if (++position == blockSize)
        position = 0;
}

void DelayedConvolver::process (const double* in, double* out, int count) noexcept
{
    // After a block's first output the rest of it is already worked out: its inputs only need
    // keeping and its outputs copying.
    for (int done = 0; done < count;)
    {
        out[done] = process (in[done]);
        ++done;

        if (position == 0)
            continue;

        const int run = std::min (count - done, blockSize - position);

        for (int i = 0; i < run; ++i)
        {
            push (in[done + i]);
            out[done + i] = outputs[toSize (position + i)];
        }

        done += run;
        position += run;

        if (position == blockSize)
        {
            position = 0;
            outputsValid = false;
        }
    }
}

void DelayedConvolver::skip (const double* in, int count) noexcept
{
    // Straight into the ring, in stretches up to its wrap.
    const auto size = static_cast<int64_t> (inputRing.size());

    for (int done = 0; done < count;)
    {
        const auto start = inputCount & (size - 1);
        const auto run = static_cast<int> (std::min<int64_t> (count - done, size - start));
        std::copy (in + done, in + done + run, inputRing.begin() + start);
        inputCount += run;
        done += run;
    }

    if (count > 0)
        outputsValid = false;

    position = static_cast<int> ((position + count) % blockSize);
}

void DelayedConvolver::transformWindow (int64_t firstInput, int slot) noexcept
{
    // Input counts before the first input index zeros in the ring: nothing has been written there.
    const auto mask = static_cast<int64_t> (inputRing.size() - 1);

    for (int m = 0; m < 2 * blockSize; ++m)
        scratch[toSize (m)] = inputRing[static_cast<size_t> ((firstInput + m) & mask)];

    transformToSplitSpectrum (*fft, scratch.data(), spectrum.data(), windowSpectra.re (slot), windowSpectra.im (slot),
                              SplitSpectrumLayout::allBins, 1.0);
}

void DelayedConvolver::computeBlock() noexcept
{
    // The block's outputs are due for inputs blockStart .. blockStart + B − 1; its newest window
    // is the 2B inputs ending B − 1 samples after blockStart − delay.
    const int B = blockSize;
    const int slots = maximumPartitions + 1;
    const int64_t blockStart = inputCount - 1 - position;

    if (windowsValid && newestWindowBlock == blockStart - B)
    {
        newestSlot = (newestSlot + 1) % slots;
        transformWindow (blockStart - delay - B, newestSlot);
    }
    else if (! windowsValid || newestWindowBlock != blockStart)
    {
        // After a rest, or at the start: the whole delay line again from the kept inputs.
        newestSlot = slots - 1;

        for (int q = 0; q < slots; ++q)
            transformWindow (blockStart - static_cast<int64_t> (q + 1) * B - delay, newestSlot - q);
    }

    newestWindowBlock = blockStart;
    windowsValid = true;
    convolveBlock (outputs.data());
    outputsValid = true;
}

void DelayedConvolver::convolveBlock (double* out) noexcept
{
    const int bins = blockSize + 1;
    const int slots = maximumPartitions + 1;
    double* __restrict sumRe = sum.re (0);
    double* __restrict sumIm = sum.im (0);
    std::fill (sumRe, sumRe + bins, 0.0);
    std::fill (sumIm, sumIm + bins, 0.0);

    if (kernelLength > 0)
    {
        // Kernel block q meets the window q blocks back.
        for (int q = 0; q <= partitions; ++q)
        {
            const int slot = (newestSlot - q + slots) % slots;
            const double* __restrict xRe = windowSpectra.re (slot);
            const double* __restrict xIm = windowSpectra.im (slot);
            const double* __restrict hRe = kernelSpectra.re (q);
            const double* __restrict hIm = kernelSpectra.im (q);

            for (int k = 0; k < bins; ++k)
            {
                sumRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
                sumIm[k] += xRe[k] * hIm[k] + xIm[k] * hRe[k];
            }
        }
    }

    for (int k = 0; k < bins; ++k)
        spectrum[toSize (k)] = { sumRe[k], sumIm[k] };

    fft->inverse (spectrum.data(), scratch.data());

    // Overlap-save: the first half has wrapped around, the second half is the block's outputs.
    std::copy (scratch.begin() + blockSize, scratch.end(), out);
}

void DelayedConvolver::reset() noexcept
{
    std::fill (inputRing.begin(), inputRing.end(), 0.0);
    std::fill (outputs.begin(), outputs.end(), 0.0);
    windowsValid = false;
    outputsValid = false;
    position = 0;
}

} // namespace OSK::DSP
