/*
 * Checks KernelSynthesiser, which turns magnitudes for bins 0..M/2 and a window into a kernel of
 * kernelLength taps peaking at a chosen centre tap. The reference is a tap-by-tap inverse DFT of a
 * spectrum whose phase is ω·centre. prepare fixes the FFT size, length and centre and rejects sets
 * that do not fit. synthesise reads the magnitudes and window and writes exactly kernelLength
 * taps. The tests pin the known result for a flat magnitude, show that bin M/2 is never read, and
 * check agreement for random magnitudes and for CascadeMagnitude output under band moves. They
 * also cover re-preparing and allocation-free synthesis.
 */
#include "osk_dsp/KernelSynthesiser.h"

#include "osk_dsp/CascadeMagnitude.h"
#include "osk_dsp/PrototypeFilter.h"

#include "EqualiserBands.h"
#include "helpers/AllocationCounter.h"
#include "support/BiquadSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

using namespace OSK::DSP;
using KelvaneTest::Cascade;
using KelvaneTest::designBand;
using KelvaneTest::numBands;
using KelvaneTest::Random;

//==============================================================================
namespace
{

// Used for the window's cosines and for the reference spectrum's phases.
constexpr double pi = 3.14159265358979323846;

/** The product's FFT size, kernel length and centre tap. */
struct Size
{
    int fftSize, kernelLength, centre;
};

// Each kernel has 3M/4 + 1 taps with the centre at the middle tap, (length − 1)/2: 1024 gives 769
// taps centred on 384.
const Size sizes[] = { { 1024, 769, 384 }, { 2048, 1537, 768 }, { 4096, 3073, 1536 } };

const double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

// Gives, for example, "1024 bins, 769 taps at 44100 Hz".
std::string describe (const Size& size, double sampleRate)
{
    return std::to_string (size.fftSize) + " bins, " + std::to_string (size.kernelLength) + " taps at "
           + std::to_string (static_cast<int> (sampleRate)) + " Hz";
}

/** A Dolph–Chebyshev window of n taps (n odd) with side lobes 72 dB down, 1 at its centre. */
std::vector<double> chebyshevWindow (int n)
{
    // The amplitude ratio between the centre and the side lobes, 10^(72/20), about 3981.
    const double ripple = std::pow (10.0, 72.0 / 20.0);
    const int centre = (n - 1) / 2;
    // Scales cos(πk/n) so that the side-lobe region of the degree n − 1 Chebyshev polynomial maps
    // onto |x| ≤ 1.
    const double beta = std::cosh (std::acosh (ripple) / (n - 1));

    std::vector<double> terms (static_cast<std::size_t> (centre + 1), 0.0);
    double termSum = 0.0;

    for (int k = 1; k <= centre; ++k)
    {
        const double x = beta * std::cos (pi * k / n);
        // T_{n−1}(x) is taken through cos for |x| ≤ 1 and through cosh beyond, where acos is
        // undefined.
        const double t = std::abs (x) <= 1.0 ? std::cos ((n - 1) * std::acos (x)) : std::cosh ((n - 1) * std::acosh (x));
        terms[static_cast<std::size_t> (k)] = t;
        termSum += t;
    }

    std::vector<double> window (static_cast<std::size_t> (n));

    for (int m = 0; m <= centre; ++m)
    {
        double sum = 0.0;

        // (k·m) % n keeps the cosine's argument below 2π, so large products do not cost precision.
        for (int k = 1; k <= centre; ++k)
            sum += terms[static_cast<std::size_t> (k)] * std::cos (2.0 * pi * ((k * m) % n) / n);

        // At m = 0 every cosine is 1 and sum equals termSum, so the centre tap comes out exactly
        // 1.
        const double value = (1.0 + 2.0 / ripple * sum) / (1.0 + 2.0 / ripple * termSum);
        // The window is filled symmetrically from the centre; with n odd this covers every tap.
        window[static_cast<std::size_t> (centre + m)] = value;
        window[static_cast<std::size_t> (centre - m)] = value;
    }

    return window;
}

/** The window for one of sizes[], computed once per size. */
const std::vector<double>& windowFor (const Size& size)
{
    // A static cache with one slot per entry of sizes, filled on first use.
    static std::vector<double> windows[3];
    // The index comes from pointer arithmetic, so size must be an element of sizes itself, not a
    // copy.
    const auto index = static_cast<std::size_t> (&size - sizes);

    if (windows[index].empty())
        windows[index] = chebyshevWindow (size.kernelLength);

    return windows[index];
}

/** The kernel as the equaliser synthesised it before: one idft per tap over the spectrum of the cascade, times the window. */
std::vector<double> tapByTapKernel (const std::vector<std::complex<double>>& spectrum, const Size& size, const std::vector<double>& window)
{
    std::vector<double> kernel (static_cast<std::size_t> (size.kernelLength));

    for (int n = 0; n < size.kernelLength; ++n)
        kernel[static_cast<std::size_t> (n)] = idft (spectrum, n) * window[static_cast<std::size_t> (n)];

    return kernel;
}

std::vector<double> tapByTapKernel (const double* cascade, double sampleRate, const Size& size, const std::vector<double>& window)
{
    std::vector<std::complex<double>> spectrum (static_cast<std::size_t> (size.fftSize));
    // A delay of centre samples puts the kernel's peak on the centre tap, matching the
    // synthesiser's centre.
    biquadCascadeToSpectrum (cascade, numBands, spectrum, sampleRate, static_cast<double> (size.centre));
    return tapByTapKernel (spectrum, size, window);
}

/** The largest tap difference relative to the reference kernel's largest tap. */
double relativeError (const std::vector<double>& fast, const std::vector<double>& reference)
{
    double largestTap = 0.0, largestDifference = 0.0;

    for (std::size_t n = 0; n < reference.size(); ++n)
    {
        largestTap = std::max (largestTap, std::abs (reference[n]));
        largestDifference = std::max (largestDifference, std::abs (fast[n] - reference[n]));
    }

    // Measured against the largest tap rather than tap by tap, since taps far from the centre are
    // near zero.
    return largestDifference / largestTap;
}

constexpr double tolerance = 1.0e-12;

} // namespace

//==============================================================================
TEST (KernelSynthesiser, RejectsKernelsThatDoNotFit)
{
    struct Case
    {
        int fftSize, kernelLength, centre;
    };

    // Each row breaks one rule in turn: a non-power-of-two size, a zero size, a kernel longer than
    // M, a zero length, a centre at the end, or a negative centre.
    const Case cases[] = { { 1000, 769, 384 }, { 0, 1, 0 }, { 1024, 1025, 512 }, { 1024, 0, 0 },
                           { 1024, 769, 769 }, { 1024, 769, -1 } };

    KernelSynthesiser synthesiser;

    for (const auto& c : cases)
        EXPECT_THROW (synthesiser.prepare (c.fftSize, c.kernelLength, c.centre), std::invalid_argument)
            << c.fftSize << ", " << c.kernelLength << ", " << c.centre;
}

TEST (KernelSynthesiser, FlatMagnitudeGivesTheTruncatedImpulse)
{
    // Without the bin at M/2, a flat magnitude is not a clean impulse: the centre tap is (M − 1)/M
    // and every other tap ∓1/M, alternating.
    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.fftSize);

        KernelSynthesiser synthesiser;
        synthesiser.prepare (size.fftSize, size.kernelLength, size.centre);

        const std::vector<double> ones (static_cast<std::size_t> (size.fftSize / 2 + 1), 1.0);
        // A rectangular window leaves the raw synthesis unchanged.
        const std::vector<double> rectangle (static_cast<std::size_t> (size.kernelLength), 1.0);
        // Filled with −7, so any tap left unwritten would show.
        std::vector<double> kernel (static_cast<std::size_t> (size.kernelLength), -7.0);

        synthesiser.synthesise (ones.data(), rectangle.data(), kernel.data());

        const double m = size.fftSize;

        for (int n = 0; n < size.kernelLength; ++n)
        {
            const int j = n - size.centre;
            // A full flat spectrum gives δ_j, and leaving out bin M/2 subtracts (−1)^j/M. So j = 0
            // gives (M − 1)/M, 1023/1024 for M = 1024, and other taps give −1/M for even j and
            // +1/M for odd j.
            const double expected = j == 0 ? (m - 1.0) / m : ((j % 2 == 0) ? -1.0 : 1.0) / m;
            ASSERT_NEAR (kernel[static_cast<std::size_t> (n)], expected, 1.0e-15) << "tap " << n;
        }
    }
}

TEST (KernelSynthesiser, IgnoresTheBinAtHalfTheSize)
{
    Random random (8);

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.fftSize);

        KernelSynthesiser synthesiser;
        synthesiser.prepare (size.fftSize, size.kernelLength, size.centre);

        std::vector<double> magnitudes (static_cast<std::size_t> (size.fftSize / 2 + 1));

        for (auto& m : magnitudes)
            m = 5.0 * random.uniform();

        const auto& window = windowFor (size);
        std::vector<double> withZero (window.size()), withNaN (window.size());

        magnitudes.back() = 0.0;
        synthesiser.synthesise (magnitudes.data(), window.data(), withZero.data());

        // A NaN would spread into every tap if bin M/2 were read at all, so bit-identical kernels
        // show it is not read.
        magnitudes.back() = std::numeric_limits<double>::quiet_NaN();
        synthesiser.synthesise (magnitudes.data(), window.data(), withNaN.data());

        for (std::size_t n = 0; n < window.size(); ++n)
            ASSERT_EQ (withZero[n], withNaN[n]) << "tap " << n;
    }
}

TEST (KernelSynthesiser, MatchesTheTapByTapSynthesisForAnyMagnitudeAndWindow)
{
    // The synthesis alone: arbitrary magnitudes on the spectrum's linear phase, an arbitrary window.
    Random random (1234);
    double largest = 0.0;

    for (const auto& size : sizes)
        for (const double sampleRate : sampleRates)
        {
            SCOPED_TRACE (describe (size, sampleRate));

            KernelSynthesiser synthesiser;
            synthesiser.prepare (size.fftSize, size.kernelLength, size.centre);

            for (int run = 0; run < 3; ++run)
            {
                std::vector<double> magnitudes (static_cast<std::size_t> (size.fftSize / 2 + 1));
                // A copy, so scaling it below leaves the cached window untouched.
                auto window = windowFor (size);

                for (auto& m : magnitudes)
                    m = 6.0 * random.uniform();

                // Any taper will do, as long as it keeps the centre tap the largest: white
                // magnitudes make every other tap noise, and there the reference's own rounding
                // (the linear phase ω·D reaches thousands of radians) is all that would be measured.
                for (auto& w : window)
                    w *= 0.5 + random.uniform();

                // Each bin's phase formed as the spectrum routine forms it, through the bin frequency.
                std::vector<std::complex<double>> spectrum (static_cast<std::size_t> (size.fftSize));

                for (int k = 0; k < size.fftSize; ++k)
                {
                    // binFrequency is k·fs/M, so w is 2πk/M; going through the frequency makes it
                    // round as the spectrum routine does.
                    const double binFrequency = double (k) * (sampleRate / 2.0) / double (size.fftSize / 2);
                    const double w = 2.0 * pi * binFrequency / sampleRate;
                    const double magnitude = magnitudes[static_cast<std::size_t> (std::min (k, size.fftSize / 2))];
                    const double phase = w * size.centre;
                    spectrum[static_cast<std::size_t> (k)] = { magnitude * std::cos (phase), magnitude * std::sin (phase) };
                }

                std::vector<double> kernel (window.size());
                synthesiser.synthesise (magnitudes.data(), window.data(), kernel.data());

                const double error = relativeError (kernel, tapByTapKernel (spectrum, size, window));
                largest = std::max (largest, error);
                ASSERT_LT (error, tolerance) << "run " << run;
            }
        }

    std::cout << "[ measured ] largest relative kernel error, random magnitudes: " << largest << std::endl;
}

TEST (KernelSynthesiser, MatchesTheTapByTapSynthesisOfAutomatedBands)
{
    // The whole fast path against the whole straightforward one: band moves as automation makes
    // them, each followed by a kernel, with the product's window.
    Random random (99);
    double largest = 0.0;

    for (const auto& size : sizes)
        for (const double sampleRate : sampleRates)
        {
            SCOPED_TRACE (describe (size, sampleRate));

            const auto& window = windowFor (size);

            CascadeMagnitude magnitude;
            magnitude.prepare (size.fftSize, sampleRate);

            KernelSynthesiser synthesiser;
            synthesiser.prepare (size.fftSize, size.kernelLength, size.centre);

            Cascade cascade {};

            for (int band = 0; band < numBands; ++band)
                designBand (cascade.data() + 5 * band, band, sampleRate, random.uniform());

            magnitude.setCascade (cascade.data());

            std::vector<double> kernel (window.size());

            for (int move = 0; move < 6; ++move)
            {
                if (move > 0)
                {
                    const int band = random.below (numBands);
                    // The parked values 0, 1 and 0.5 each come up one time in four; otherwise a
                    // fresh random value is used.
                    const double values[] = { 0.0, 1.0, 0.5, random.uniform() };
                    double* section = cascade.data() + 5 * band;

                    designBand (section, band, sampleRate, values[random.below (4)]);
                    // Only the moved section reaches CascadeMagnitude, so its incremental update
                    // is checked through the kernel as well.
                    magnitude.setSection (band, section);
                }

                synthesiser.synthesise (magnitude.getMagnitudes(), window.data(), kernel.data());

                const double error = relativeError (kernel, tapByTapKernel (cascade.data(), sampleRate, size, window));
                largest = std::max (largest, error);
                ASSERT_LT (error, tolerance) << "move " << move;
            }
        }

    std::cout << "[ measured ] largest relative kernel error, automated bands: " << largest << std::endl;
}

TEST (KernelSynthesiser, PreparingForAnotherSizeSynthesisesThatSize)
{
    KernelSynthesiser synthesiser;
    const auto& large = sizes[2];
    const auto& small = sizes[0];

    // The large preparation comes first, so the small one must shrink everything rather than keep
    // the larger sizes.
    synthesiser.prepare (large.fftSize, large.kernelLength, large.centre);
    synthesiser.prepare (small.fftSize, small.kernelLength, small.centre);

    EXPECT_EQ (synthesiser.getFftSize(), small.fftSize);
    EXPECT_EQ (synthesiser.getKernelLength(), small.kernelLength);
    EXPECT_EQ (synthesiser.getCentre(), small.centre);

    Cascade cascade {};

    for (int band = 0; band < numBands; ++band)
        designBand (cascade.data() + 5 * band, band, 48000.0, 0.2 * band);

    CascadeMagnitude magnitude;
    magnitude.prepare (small.fftSize, 48000.0);
    magnitude.setCascade (cascade.data());

    const auto& window = windowFor (small);

    // Guard taps past the kernel catch a write beyond its length.
    std::vector<double> kernel (window.size() + 8, -3.0);
    // A write past kernelLength would overwrite the −3 guards.
    synthesiser.synthesise (magnitude.getMagnitudes(), window.data(), kernel.data());

    for (std::size_t n = window.size(); n < kernel.size(); ++n)
        EXPECT_EQ (kernel[n], -3.0) << n;

    // Trimming the guards gives relativeError two vectors of equal length.
    kernel.resize (window.size());
    EXPECT_LT (relativeError (kernel, tapByTapKernel (cascade.data(), 48000.0, small, window)), tolerance);
}

TEST (KernelSynthesiser, SynthesisDoesNotAllocate)
{
    for (const auto& size : sizes)
    {
        KernelSynthesiser synthesiser;
        synthesiser.prepare (size.fftSize, size.kernelLength, size.centre);

        const std::vector<double> magnitudes (static_cast<std::size_t> (size.fftSize / 2 + 1), 0.5);
        const auto& window = windowFor (size);
        std::vector<double> kernel (window.size());

        {
            // Counting covers only the three synthesise calls; prepare and the buffers allocate
            // before it starts.
            KelvaneTest::ScopedAllocationCounter allocations;

            for (int run = 0; run < 3; ++run)
                synthesiser.synthesise (magnitudes.data(), window.data(), kernel.data());

            EXPECT_EQ (allocations.count(), 0) << size.fftSize;
        }

        // With every magnitude 0.5, the flat-magnitude result gives a centre tap of 0.5·(M − 1)/M,
        // times the window's centre value of 1.
        EXPECT_NEAR (kernel[static_cast<std::size_t> (size.centre)], 0.5 * (size.fftSize - 1.0) / size.fftSize, 1.0e-15);
    }
}
