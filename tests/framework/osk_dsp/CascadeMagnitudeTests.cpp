/*
 * Checks CascadeMagnitude, which turns a five-section biquad cascade into magnitudes for bins
 * 0..M/2, against a reference built from the full complex spectrum. Each test prepares an object
 * for an FFT size and sample rate. It then feeds in either a whole cascade through setCascade or
 * single sections through setSection, and reads getMagnitudes. Errors are relative, per bin,
 * against the real parts of a zero-delay spectrum from biquadCascadeToSpectrum. Other tests pin
 * down that a fresh or re-prepared object reads exactly 1 everywhere, that sizes outside the
 * accepted set throw, and that the calls made on the audio thread do not allocate.
 */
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

// Used only to draw pole and zero angles in [0, π) for the random stable sections.
constexpr double pi = 3.14159265358979323846;

/** The product's FFT sizes and the sample rates it meets. */
struct Case
{
    int fftSize;
    double sampleRate;
};

// Every FFT size is paired with every sample rate, so each loop over this table runs twelve
// configurations, with 513, 1025 or 2049 bins.
const Case cases[] = {
    { 1024, 44100.0 },  { 1024, 48000.0 },  { 1024, 96000.0 },  { 1024, 192000.0 },
    { 2048, 44100.0 },  { 2048, 48000.0 },  { 2048, 96000.0 },  { 2048, 192000.0 },
    { 4096, 44100.0 },  { 4096, 48000.0 },  { 4096, 96000.0 },  { 4096, 192000.0 },
};

// Labels a case in failure messages: { 2048, 96000.0 } gives "2048 bins at 96000 Hz", with the
// rate truncated to an int.
std::string describe (const Case& c)
{
    return std::to_string (c.fftSize) + " bins at " + std::to_string (static_cast<int> (c.sampleRate)) + " Hz";
}

// Sections sit five coefficients apart, and each gets the equaliser's own band design at a gain
// from bandValue, so the parked values 0, 1 and 0.5 come up often.
Cascade randomCascade (Random& random, double sampleRate)
{
    Cascade cascade {};

    for (int band = 0; band < numBands; ++band)
        designBand (cascade.data() + 5 * band, band, sampleRate, random.bandValue());

    return cascade;
}

/** |H_k| for k = 0..M/2 from the straightforward complex spectrum; with no delay the phase is exactly zero. */
std::vector<double> referenceMagnitudes (const double* coefficients, int fftSize, double sampleRate)
{
    // The full M-bin spectrum is built even though only bins 0..M/2 are kept below.
    std::vector<std::complex<double>> spectrum (static_cast<std::size_t> (fftSize));
    biquadCascadeToSpectrum (coefficients, numBands, spectrum, sampleRate, 0.0);

    std::vector<double> magnitudes (static_cast<std::size_t> (fftSize / 2 + 1));

    for (std::size_t k = 0; k < magnitudes.size(); ++k)
        magnitudes[k] = spectrum[k].real();

    return magnitudes;
}

/** The largest |fast − reference| / reference over all bins. */
double largestRelativeError (CascadeMagnitude& fast, const std::vector<double>& reference)
{
    double largest = 0.0;
    const double* magnitudes = fast.getMagnitudes();

    // The ratio divides by the reference at each bin, so a zero reference bin would give inf or
    // NaN. The test with arbitrary sections therefore runs its own filtered loop instead of
    // calling this.
    for (int k = 0; k < fast.getNumBins(); ++k)
    {
        const double expected = reference[static_cast<std::size_t> (k)];
        largest = std::max (largest, std::abs (magnitudes[k] - expected) / expected);
    }

    return largest;
}

// A relative bound shared by every accuracy check in this file, about 4500 times the double
// epsilon.
constexpr double tolerance = 1.0e-12;

} // namespace

//==============================================================================
TEST (CascadeMagnitude, PreparedObjectIsFlat)
{
    // Size 2 is the smallest size accepted and gives two bins.
    for (const int fftSize : { 2, 1024, 2048, 4096 })
    {
        CascadeMagnitude magnitude;
        magnitude.prepare (fftSize, 48000.0);

        ASSERT_EQ (magnitude.getFftSize(), fftSize);
        ASSERT_EQ (magnitude.getNumBins(), fftSize / 2 + 1);

        // A freshly prepared object must read exactly 1.0, not merely close to it, in every bin.
        for (int k = 0; k < magnitude.getNumBins(); ++k)
            ASSERT_EQ (magnitude.getMagnitudes()[k], 1.0) << fftSize << " bins, bin " << k;
    }
}

TEST (CascadeMagnitude, RejectsSizesThatAreNotPowersOfTwo)
{
    CascadeMagnitude magnitude;

    // Covers negative, zero, odd and non-power-of-two even sizes. 1 is rejected as well, which
    // leaves 2 from the test above as the smallest accepted size.
    for (const int fftSize : { -4, 0, 1, 3, 1000 })
        EXPECT_THROW (magnitude.prepare (fftSize, 48000.0), std::invalid_argument) << fftSize;
}

TEST (CascadeMagnitude, UnitySectionsGiveExactlyOne)
{
    Cascade unity {};

    // A section with b0 = 1 and every other coefficient 0 passes everything unchanged. Offset 0 of
    // each five-coefficient group is b0.
    for (int band = 0; band < numBands; ++band)
        unity[static_cast<std::size_t> (5 * band)] = 1.0;

    for (const auto& c : cases)
    {
        CascadeMagnitude magnitude;
        magnitude.prepare (c.fftSize, c.sampleRate);
        // Section 2 is first given a gain of 2, so the setCascade that follows must replace what
        // setSection left rather than combine with it. Only the first five entries of the
        // temporary array are read.
        magnitude.setSection (2, (Cascade { 2.0, 0.0, 0.0, 0.0, 0.0 }).data());
        magnitude.setCascade (unity.data());

        // Exact equality: a product of exact ones must not pick up any rounding.
        for (int k = 0; k < magnitude.getNumBins(); ++k)
            ASSERT_EQ (magnitude.getMagnitudes()[k], 1.0) << describe (c) << ", bin " << k;
    }
}

TEST (CascadeMagnitude, MatchesTheComplexSpectrumForRandomSettings)
{
    Random random (20240901);
    double largest = 0.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c));

        CascadeMagnitude magnitude;
        magnitude.prepare (c.fftSize, c.sampleRate);

        // One prepared object is reused for 40 cascades per case, so each setCascade must fully
        // replace the previous cascade's state.
        for (int run = 0; run < 40; ++run)
        {
            const auto cascade = randomCascade (random, c.sampleRate);
            magnitude.setCascade (cascade.data());

            const double error = largestRelativeError (magnitude, referenceMagnitudes (cascade.data(), c.fftSize, c.sampleRate));
            largest = std::max (largest, error);
            ASSERT_LT (error, tolerance) << "run " << run;
        }
    }

    std::cout << "[ measured ] largest relative magnitude error, random settings: " << largest << std::endl;
}

TEST (CascadeMagnitude, MatchesTheComplexSpectrumAtTheExtremes)
{
    // values holds one normalised gain per band: 0 is −15 dB, 1 is +15 dB and 0.5 the midpoint.
    struct Setting
    {
        const char* name;
        double values[numBands];
    };

    // Covers full boost, full cut, alternation, near-flat and tiny offsets around 0.5. The
    // "shelves only" row moves only bands 0 and 4.
    const Setting settings[] = {
        { "all +15 dB", { 1.0, 1.0, 1.0, 1.0, 1.0 } },
        { "all -15 dB", { 0.0, 0.0, 0.0, 0.0, 0.0 } },
        { "alternating", { 1.0, 0.0, 1.0, 0.0, 1.0 } },
        { "alternating the other way", { 0.0, 1.0, 0.0, 1.0, 0.0 } },
        { "flat (bells at a boost of 1.000001)", { 0.5, 0.5, 0.5, 0.5, 0.5 } },
        { "shelves only", { 1.0, 0.5, 0.5, 0.5, 0.0 } },
        { "a hair off flat", { 0.5000001, 0.4999999, 0.5000001, 0.4999999, 0.5000001 } },
    };

    double largest = 0.0;

    for (const auto& c : cases)
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (describe (c) + ", " + setting.name);

            Cascade cascade {};

            for (int band = 0; band < numBands; ++band)
                designBand (cascade.data() + 5 * band, band, c.sampleRate, setting.values[band]);

            // A fresh object per setting, so a failure here cannot come from state left by an
            // earlier cascade.
            CascadeMagnitude magnitude;
            magnitude.prepare (c.fftSize, c.sampleRate);
            magnitude.setCascade (cascade.data());

            const double error = largestRelativeError (magnitude, referenceMagnitudes (cascade.data(), c.fftSize, c.sampleRate));
            largest = std::max (largest, error);
            // EXPECT rather than ASSERT, so every setting is still checked and reported after one
            // fails.
            EXPECT_LT (error, tolerance);
        }

    std::cout << "[ measured ] largest relative magnitude error, extreme settings: " << largest << std::endl;
}

TEST (CascadeMagnitude, MatchesTheComplexSpectrumForAnyStableSection)
{
    // Sections beyond the product's bands: conjugate or real pole pairs up to radius 0.999, zeros
    // inside or outside the unit circle, each section scaled to a gain between 1/5.7 and 5.7 at DC.
    Random random (77);
    double largest = 0.0;

    // Returns the sum and product of a root pair, which is all a biquad's coefficients need. A
    // conjugate pair r·e^{±iθ} gives 2r·cosθ and r²: r = 0.5 and θ = π/3 give sum 0.5 and product
    // 0.25. Two real roots give r1 + r2 and r1·r2.
    const auto randomRootPair = [&random] (double maxRadius, double& sum, double& product)
    {
        if (random.below (2) == 0)
        {
            const double radius = maxRadius * random.uniform();
            const double angle = pi * random.uniform();
            sum = 2.0 * radius * std::cos (angle);
            product = radius * radius;
        }
        else
        {
            // Real roots lie in [−maxRadius, maxRadius), since 2u − 1 spans [−1, 1).
            const double r1 = maxRadius * (2.0 * random.uniform() - 1.0);
            const double r2 = maxRadius * (2.0 * random.uniform() - 1.0);
            sum = r1 + r2;
            product = r1 * r2;
        }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c));

        CascadeMagnitude magnitude;
        magnitude.prepare (c.fftSize, c.sampleRate);

        for (int run = 0; run < 30; ++run)
        {
            Cascade cascade {};

            for (int section = 0; section < numBands; ++section)
            {
                double poleSum = 0.0, poleProduct = 0.0, zeroSum = 0.0, zeroProduct = 0.0;
                // Poles stay inside radius 0.999, while zeros up to 1.2 may fall outside the unit
                // circle.
                randomRootPair (0.999, poleSum, poleProduct);
                randomRootPair (1.2, zeroSum, zeroProduct);

                // 5.7^(2u − 1) is log-uniform in [1/5.7, 5.7).
                const double gain = std::pow (5.7, 2.0 * random.uniform() - 1.0);
                // With a1 = −poleSum and a2 = poleProduct, this is 1 + a1 + a2, the denominator at
                // z = 1. The numerator line does the same for the zeros.
                const double denominatorAtDc = 1.0 - poleSum + poleProduct;
                const double numeratorAtDc = 1.0 - zeroSum + zeroProduct;

                // A zero right at DC would make the scaling meaningless; keep such a section unscaled.
                const double scale = std::abs (numeratorAtDc) > 1.0e-3 ? gain * denominatorAtDc / numeratorAtDc : gain;

                // Offsets 0, 1, 3 hold the numerator b0, b1, b2 and offsets 2, 4 the denominator
                // a1, a2. At DC the section is scale·numeratorAtDc/denominatorAtDc, which is
                // exactly gain.
                double* s = cascade.data() + 5 * section;
                s[0] = scale;
                s[1] = -scale * zeroSum;
                s[2] = -poleSum;
                s[3] = scale * zeroProduct;
                s[4] = poleProduct;
            }

            magnitude.setCascade (cascade.data());

            const auto reference = referenceMagnitudes (cascade.data(), c.fftSize, c.sampleRate);

            // Bins where the cascade is within rounding of a zero say nothing about relative accuracy.
            const double peak = *std::max_element (reference.begin(), reference.end());
            double error = 0.0;

            for (int k = 0; k < magnitude.getNumBins(); ++k)
            {
                const double expected = reference[static_cast<std::size_t> (k)];

                // Only bins above 1e-6 of the peak, 120 dB down, count; a zero close to the unit
                // circle can pull a bin far below that.
                if (expected > 1.0e-6 * peak)
                    error = std::max (error, std::abs (magnitude.getMagnitudes()[k] - expected) / expected);
            }

            largest = std::max (largest, error);
            ASSERT_LT (error, tolerance) << "run " << run;
        }
    }

    std::cout << "[ measured ] largest relative magnitude error, random stable sections: " << largest << std::endl;
}

TEST (CascadeMagnitude, SingleSectionUpdatesEqualFullRecomputation)
{
    Random random (5);
    double largest = 0.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c));

        // One random cascade per case is edited in place and shared by both objects.
        auto cascade = randomCascade (random, c.sampleRate);

        // Receives the starting cascade whole, and after that only single-section updates.
        CascadeMagnitude automated;
        automated.prepare (c.fftSize, c.sampleRate);
        automated.setCascade (cascade.data());

        // Never sees the starting cascade on its own; at every move it is given the whole current
        // cascade.
        CascadeMagnitude recomputed;
        recomputed.prepare (c.fftSize, c.sampleRate);

        // Automation: one band at a time, sometimes the same band many times in a row.
        int band = 0;

        for (int move = 0; move < 60; ++move)
        {
            // Two moves in three pick a new band at random; otherwise the same band moves again.
            if (random.below (3) != 0)
                band = random.below (numBands);

            double* section = cascade.data() + 5 * band;
            // The section is rewritten inside cascade, so both objects see the same coefficients.
            designBand (section, band, c.sampleRate, random.bandValue());

            automated.setSection (band, section);
            recomputed.setCascade (cascade.data());

            // A kernel's steps work changed sections out one at a time between reads, and a band
            // may change again after its step: the next read still has to see the newest one.
            for (int step = random.below (3); step > 0; --step)
                automated.computeNextChangedSection();

            // The magnitudes are read now and then, as kernels start, with any number of changes
            // in between. The same arithmetic in the same order, so the very same bits.
            if (random.below (3) != 0 && move % 6 != 5)
                continue;

            // Reads happen on a third of the moves and on every sixth move. Each read must fold in
            // any sections still pending after zero to two computeNextChangedSection steps.
            const double* fromSections = automated.getMagnitudes();
            const double* fromCascade = recomputed.getMagnitudes();

            for (int k = 0; k < automated.getNumBins(); ++k)
                ASSERT_EQ (fromSections[k], fromCascade[k]) << "move " << move << ", bin " << k;

            // Every sixth move is also checked against the complex-spectrum reference, so drift
            // built up over many single-section updates would show.
            if (move % 6 == 5)
            {
                const double error = largestRelativeError (automated, referenceMagnitudes (cascade.data(), c.fftSize, c.sampleRate));
                largest = std::max (largest, error);
                ASSERT_LT (error, tolerance) << "move " << move;
            }
        }
    }

    std::cout << "[ measured ] largest relative magnitude error, automated bands: " << largest << std::endl;
}

TEST (CascadeMagnitude, PreparingAgainStartsFlatAtTheNewSize)
{
    Random random (3);
    CascadeMagnitude magnitude;

    // Starting large means a re-prepare that kept the old size or the old section state would be
    // caught.
    magnitude.prepare (4096, 192000.0);
    magnitude.setCascade (randomCascade (random, 192000.0).data());

    magnitude.prepare (1024, 44100.0);
    // 1024 / 2 + 1 bins.
    ASSERT_EQ (magnitude.getNumBins(), 513);

    for (int k = 0; k < magnitude.getNumBins(); ++k)
        ASSERT_EQ (magnitude.getMagnitudes()[k], 1.0) << "bin " << k;

    // One band on a flat cascade is that band alone.
    Cascade cascade {};

    for (int band = 0; band < numBands; ++band)
        cascade[static_cast<std::size_t> (5 * band)] = 1.0;

    // Only band 1 is designed and the other sections stay identity, so the reference is band 1
    // alone.
    designBand (cascade.data() + 5, 1, 44100.0, 0.9);
    // setSection straight after prepare, with no setCascade, must treat the untouched sections as
    // flat.
    magnitude.setSection (1, cascade.data() + 5);

    EXPECT_LT (largestRelativeError (magnitude, referenceMagnitudes (cascade.data(), 1024, 44100.0)), tolerance);
}

TEST (CascadeMagnitude, AudioThreadCallsDoNotAllocate)
{
    Random random (11);

    for (const auto& c : cases)
    {
        CascadeMagnitude magnitude;
        magnitude.prepare (c.fftSize, c.sampleRate);

        const auto cascade = randomCascade (random, c.sampleRate);
        double sum = 0.0;

        // Counting starts after prepare and after the cascade is built, so only setCascade,
        // setSection and getMagnitudes are measured.
        KelvaneTest::ScopedAllocationCounter allocations;

        magnitude.setCascade (cascade.data());

        for (int band = 0; band < numBands; ++band)
            magnitude.setSection (band, cascade.data() + 5 * band);

        // Using the last bin, M/2, keeps the read from being dropped; the isfinite check below
        // then applies to it.
        sum += magnitude.getMagnitudes()[magnitude.getNumBins() - 1];

        EXPECT_EQ (allocations.count(), 0) << describe (c);
        EXPECT_TRUE (std::isfinite (sum));
    }
}
