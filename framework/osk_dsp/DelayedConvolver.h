#pragma once

#include "osk_dsp/PartitionedKernel.h"
#include "osk_dsp/RealFft.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace OSK::DSP
{
/** One channel of FIR convolution whose output is due a fixed delay after its input.

    The output for input n is the sum of kernel[i] · x[n − delay − i] for i = 0 .. length − 1:
    the direct sum over the input delayed by `delay` samples, up to rounding (around 1e-14 of the
    signal's level). When the delay is at least the block size B, every output's inputs have
    arrived a block before it is due, so whole blocks of B outputs are worked out by uniformly
    partitioned overlap-save alone: when a block's first output is asked for, the 2B-point
    spectrum of its newest inputs joins a delay line of earlier ones, each is multiplied bin by
    bin with a kernel block's spectrum, and one inverse FFT gives all B outputs. That is one
    forward and one inverse FFT and about N complex multiply-adds per B samples, with no
    per-sample work at all.

    A new kernel takes effect for the very next output and acts on the whole history, as with the
    direct sum: if part of the current block has already been given out, the rest of it is worked
    out again from the same input spectra with the new kernel's.

    The inputs are kept whether or not outputs are taken: skip records an input without working
    anything out, and the next process rebuilds the delay line from the kept inputs, so the
    convolution can rest and resume exactly.

    prepare allocates and plans; every other call runs on the audio thread without allocating,
    locking or doing I/O. Nothing depends on timing: the same inputs give the same bits.
*/
class DelayedConvolver
{
public:
    DelayedConvolver();
    ~DelayedConvolver();

    /** Allocates for kernels of up to maximumKernelLength taps, an input delay and blocks of
        blockSize samples (a power of two, at least 8 and at most the delay). Clears the history
        and installs a silent kernel. Message thread. */
    void prepare (int maximumKernelLength, int inputDelay, int blockSize);

    /** The block size that suits a kernel length and delay: the fastest measured power of two
        that the delay allows, or 0 if the delay is too short for any. Any thread. */
    [[nodiscard]] static int chooseBlockSize (int maximumKernelLength, int inputDelay) noexcept;

    /** Copies in a kernel of length taps (clamped to 0 .. the prepared maximum; 0 is silence):
        from the next output on it applies to the whole history. Audio thread; allocation-free. */
    void setKernel (const double* kernel, int length) noexcept;

    /** The same change spread over time: beginKernel copies the kernel in, each prepareKernelStep
        computes one kernel block's spectrum (returning false once all are done) and commitKernel
        finishes any left and makes the kernel take effect from the next output, exactly as
        setKernel would have there. The kernel in use stays until then. Audio thread;
        allocation-free. */
    void beginKernel (const double* kernel, int length) noexcept;
    bool prepareKernelStep() noexcept;
    void commitKernel() noexcept;

    /** Pushes one input and returns the output due now. Audio thread; allocation-free. */
    double process (double input) noexcept;

    /** Pushes one input and gives no output, for while the convolution rests. Audio thread. */
    void skip (double input) noexcept;

    /** process and skip for a run of inputs, exactly as one call per input would do, cheaper.
        `out` may be `in`. Audio thread; allocation-free. */
    void process (const double* in, double* out, int count) noexcept;
    void skip (const double* in, int count) noexcept;

    /** Forgets every input, as if only zeros had been pushed; keeps the kernel. Audio thread. */
    void reset() noexcept;

    [[nodiscard]] int getBlockSize() const noexcept { return blockSize; }
    [[nodiscard]] int getDelay() const noexcept { return delay; }
    [[nodiscard]] int getKernelLength() const noexcept { return kernelLength; }

private:
    /** A spectrum of 2B real samples: B + 1 bins, real and imaginary parts apart so that the
        products vectorise. */
    struct Spectra
    {
        void allocate (int count, int bins);
        double* re (int index) noexcept { return real.data() + static_cast<size_t> (index * stride); }
        double* im (int index) noexcept { return imaginary.data() + static_cast<size_t> (index * stride); }

        std::vector<double> real, imaginary;
        int stride = 0;
    };

    void push (double input) noexcept;
    void computeBlock() noexcept;
    void transformWindow (int64_t firstInput, int slot) noexcept;
    void convolveBlock (double* outputs) noexcept;

    std::unique_ptr<RealFft> fft;

    int blockSize = 0;
    int delay = 0;
    int maximumLength = 0;
    int maximumPartitions = 0; // kernel blocks after the first, for the longest kernel
    int kernelLength = 0;
    int partitions = 0;

    Spectra kernelSpectra, pendingSpectra; // kernel block p at index p
    PartitionedKernel incoming;

    // The delay line: spectra of the input windows of the last blocks, newest at newestSlot and
    // older ones at the slots before it, modulo the slot count.
    Spectra windowSpectra;
    int newestSlot = 0;
    int64_t newestWindowBlock = 0; // the input count at the start of the block it serves
    bool windowsValid = false;

    std::vector<double> inputRing; // a power of two long, indexed by input count
    int64_t inputCount = 0;

    Spectra sum;
    std::vector<std::complex<double>> spectrum;
    std::vector<double> scratch; // 2B samples
    std::vector<double> outputs; // the current block's
    std::vector<double> redone; // the current block again, after a kernel change
    int position = 0; // of the next output within the current block
    bool outputsValid = false;

    DelayedConvolver (const DelayedConvolver&) = delete;
    DelayedConvolver& operator= (const DelayedConvolver&) = delete;
};

} // namespace OSK::DSP
