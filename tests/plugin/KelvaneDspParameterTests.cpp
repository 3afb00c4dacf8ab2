/*
 * Checks how KelvaneDsp turns each raw parameter value into its working targets and time
 * coefficients, by calling parameterChanged directly on a prepared processor's engine. The Rows
 * fixture prepares at 48 kHz. Snapshot captures the target values, five envelope coefficients and
 * the power flag, so a test can prove that a row changed nothing else. Other tests cover switch
 * thresholds, defaults, rows with no engine role, and how automatic and manual make-up interact.
 * The last test goes through the parameter registry and processBlock instead.
 */
#include "plugin/KelvaneDsp.h"
#include "plugin/KelvaneParameters.h"
#include "plugin/KelvaneProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using OSK::KelvaneDsp;

namespace
{
constexpr double fs = 48000.0;

double gainOf (double decibels) { return std::pow (10.0, decibels / 20.0); }
double decibelsOf (double gain) { return 20.0 * std::log10 (gain); }
// One-pole coefficient for a time constant in seconds at fs: e.g. 0.1 s gives 1 - exp(-1/4800),
// about 2.083e-4.
double coefficientOf (double seconds) { return 1.0 - std::exp (-1.0 / (seconds * fs)); }

struct Rows : ::testing::Test
{
    OSK::KelvaneProcessor processor;
    KelvaneDsp& engine = processor.getEngine();

    // Each test starts from a freshly prepared processor at fs with 512-sample blocks.
    void SetUp() override { processor.prepareToPlay (fs, 512); }

    // The raw value goes straight to the engine, without the registry or a processBlock call.
    void send (int index, float value) { engine.parameterChanged (index, value); }
};

/** Everything a row may change, to check that a row changes only what it should. */
struct Snapshot
{
    // Coefficient order: expander attack, expander release, compressor attack, compressor release,
    // limiter release.
    explicit Snapshot (const KelvaneDsp& e)
        : targets (e.getTargetValues())
        , coefficients { e.getExpander().getAttack(), e.getExpander().getRelease(), e.getCompressor().getAttack(), e.getCompressor().getRelease(), e.getLimiter().getRelease() }
        , powerOn (e.isPowerOn())
    {
    }

    bool operator== (const Snapshot& other) const
    {
        return targets == other.targets && coefficients == other.coefficients && powerOn == other.powerOn;
    }

    std::array<double, KelvaneDsp::numWorkingValues> targets;
    std::array<double, 5> coefficients;
    bool powerOn;
};
} // namespace

TEST_F (Rows, SetWorkingValueTargets)
{
    struct Case
    {
        int row;
        float value;
        int workingValue;
        double expected;
    };

    // The pairs fit linear dB scales, e.g. expander threshold 0.5 gives -30 dB, compressor
    // threshold 0.5 gives -24 dB, limiter input gain 0.25 gives 12 dB. The compressor slope is
    // 1/ratio - 1, so 0 means 1:1 and 10:1 gives -0.9.
    const Case cases[] = {
        { OSK::Power, 0.0f, KelvaneDsp::power, 0.0 },
        { OSK::Power, 1.0f, KelvaneDsp::power, 1.0 },
        { OSK::EqMode, 0.0f, KelvaneDsp::eqMode, 0.0 },
        { OSK::EqMode, 1.0f, KelvaneDsp::eqMode, 1.0 },
        { OSK::Thresh, 0.5f, KelvaneDsp::expanderThreshold, -30.0 },
        { OSK::Thresh, 1.0f, KelvaneDsp::expanderThreshold, 0.0 },
        { OSK::Ratio, 0.0f, KelvaneDsp::expanderRatio, 1.0 },
        { OSK::Ratio, 1.0f, KelvaneDsp::expanderRatio, 10.0 },
        { OSK::ExpByp, 1.0f, KelvaneDsp::expanderBypass, 1.0 },
        { OSK::ExpByp, 0.0f, KelvaneDsp::expanderBypass, 0.0 },
        { OSK::CompThr, 0.5f, KelvaneDsp::compressorThreshold, -24.0 },
        { OSK::CompThr, 0.0f, KelvaneDsp::compressorThreshold, -48.0 },
        { OSK::CompRtio, 0.0f, KelvaneDsp::compressorSlope, 0.0 },
        { OSK::CompRtio, 1.0f, KelvaneDsp::compressorSlope, 1.0 / 10.0 - 1.0 },
        { OSK::CompGain, 0.5f, KelvaneDsp::compressorMakeup, gainOf (24.0) },
        { OSK::CByp, 1.0f, KelvaneDsp::compressorBypass, 1.0 },
        { OSK::LGain, 0.25f, KelvaneDsp::limiterInputGain, gainOf (12.0) },
        { OSK::LCeil, 0.0f, KelvaneDsp::limiterCeiling, gainOf (-30.0) },
        { OSK::LCeil, 0.8f, KelvaneDsp::limiterCeiling, gainOf (30.0 * static_cast<double> (0.8f) - 30.0) },
        { OSK::MakeUp, 1.0f, KelvaneDsp::limiterOutputGain, gainOf (30.0) },
        { OSK::LByp, 1.0f, KelvaneDsp::limiterBypass, 1.0 },
        { OSK::LByp, 0.0f, KelvaneDsp::limiterBypass, 0.0 },
    };

    for (const auto& c : cases)
    {
        send (c.row, c.value);
        // Relative tolerance of 1e-12, with an absolute floor of 1e-12 for targets at or near
        // zero.
        EXPECT_NEAR (engine.getTargetValues()[static_cast<size_t> (c.workingValue)], c.expected, 1.0e-12 * std::max (1.0, std::abs (c.expected)))
            << "row " << c.row << " at " << c.value;
        // The raw value is also recorded per row, unchanged.
        EXPECT_EQ (engine.getReceivedValues()[static_cast<size_t> (c.row)], c.value);
    }
}

TEST_F (Rows, SetTimeCoefficientsOnTheirLogarithmicScales)
{
    struct Case
    {
        int row;
        float value;
        double (*coefficient) (const KelvaneDsp&);
        double seconds;
    };

    // The times fit logarithmic scales: attack 0.1 ms to 100 ms puts 0.5 at sqrt(1e-4 * 0.1) =
    // 3.162 ms, and a 20 ms to 2 s release puts 0.25 at 0.02 * 100^0.25 = 63.2 ms.
    const Case cases[] = {
        { OSK::Attack, 0.0f, [] (const KelvaneDsp& e) { return e.getExpander().getAttack(); }, 0.0001 },
        { OSK::Attack, 1.0f, [] (const KelvaneDsp& e) { return e.getExpander().getAttack(); }, 0.1 },
        { OSK::Attack, 0.5f, [] (const KelvaneDsp& e) { return e.getExpander().getAttack(); }, 0.0031622777 },
        { OSK::Release, 0.0f, [] (const KelvaneDsp& e) { return e.getExpander().getRelease(); }, 0.02 },
        { OSK::Release, 1.0f, [] (const KelvaneDsp& e) { return e.getExpander().getRelease(); }, 2.0 },
        { OSK::CompAtt, 1.0f, [] (const KelvaneDsp& e) { return e.getCompressor().getAttack(); }, 0.1 },
        { OSK::CompRel, 0.25f, [] (const KelvaneDsp& e) { return e.getCompressor().getRelease(); }, 0.063245553 },
        { OSK::LRel, 0.0f, [] (const KelvaneDsp& e) { return e.getLimiter().getRelease(); }, 0.02 },
        { OSK::LRel, 1.0f, [] (const KelvaneDsp& e) { return e.getLimiter().getRelease(); }, 2.0 },
    };

    for (const auto& c : cases)
    {
        send (c.row, c.value);
        // Relative tolerance of 1e-7, as the expected seconds are given to about eight digits.
        EXPECT_NEAR (c.coefficient (engine), coefficientOf (c.seconds), 1.0e-7 * coefficientOf (c.seconds))
            << "row " << c.row << " at " << c.value;
    }
}

TEST_F (Rows, SwitchThresholdsDifferForTheLimiterBypass)
{
    // The limiter bypass needs more than half; the other switches take half as on.
    send (OSK::LByp, 0.5f);
    send (OSK::CByp, 0.5f);
    send (OSK::ExpByp, 0.5f);
    // At exactly 0.5 the limiter stays active while the other two sections bypass.
    EXPECT_EQ (engine.getTargetValues()[KelvaneDsp::limiterBypass], 0.0);
    EXPECT_EQ (engine.getTargetValues()[KelvaneDsp::compressorBypass], 1.0);
    EXPECT_EQ (engine.getTargetValues()[KelvaneDsp::expanderBypass], 1.0);
}

TEST_F (Rows, DefaultsEqualWhatTheRowsProduceForTheDefaultValues)
{
    // The registry skips parameters that still sit at their defaults after the first
    // preparation; that is only safe if sending the default changes nothing.
    const Snapshot before (engine);

    // Each row gets its default raw value in turn, and the snapshot must still equal the freshly
    // prepared one after every send.
    for (int row : { OSK::Power, OSK::EqMode, OSK::Thresh, OSK::Ratio, OSK::Attack, OSK::Release, OSK::ExpByp,
                     OSK::CompThr, OSK::CompRtio, OSK::CompGain, OSK::CompAtt, OSK::CompRel, OSK::CAG, OSK::CByp,
                     OSK::LGain, OSK::LCeil, OSK::LRel, OSK::MakeUp, OSK::LByp })
    {
        send (row, OSK::kelvaneDefaultRawValue (row));
        EXPECT_TRUE (Snapshot (engine) == before) << "row " << row;
    }
}

TEST_F (Rows, RowsWithoutEngineRoleOnlyRecordTheirValue)
{
    const Snapshot before (engine);

    // Link, invert and meter-switch rows are set to 1; the value is recorded but targets,
    // coefficients and power stay unchanged.
    for (int row : { OSK::HgSlfLnk, OSK::HgBndLnk, OSK::MdBndLnk, OSK::LwBndLnk, OSK::LwSlfLnk, OSK::GainLnk,
                     OSK::GainInvr, OSK::MetSwi })
    {
        send (row, 1.0f);
        EXPECT_EQ (engine.getReceivedValues()[static_cast<size_t> (row)], 1.0f);
        EXPECT_TRUE (Snapshot (engine) == before) << "row " << row;
    }
}

TEST_F (Rows, AutomaticMakeupRestoresFullScaleLevel)
{
    struct Case
    {
        float threshold, ratio;
        double expectedDecibels;
    };

    const Case cases[] = {
        { 0.5f, 1.0f, 21.6 },                  // -24 dB at 10:1 takes 21.6 dB from a full-scale signal
        { 0.0f, 1.0f / 3.0f, 36.0 },           // -48 dB at 4:1
        { 1.0f, 1.0f, 0.0 },                   // a 0 dB threshold reduces nothing
        { 0.375f, 0.3333f, 22.4994 },          // -30 dB at 3.9997:1
    };

    for (const auto& c : cases)
    {
        // Auto gain is off while threshold and ratio move, then switched on, so the make-up is
        // computed once from both final values.
        send (OSK::CAG, 0.0f);
        send (OSK::CompThr, c.threshold);
        send (OSK::CompRtio, c.ratio);
        send (OSK::CAG, 1.0f);
        // The expected make-up is -threshold * (1 - 1/ratio), e.g. 24 * (1 - 0.1) = 21.6 dB.
        EXPECT_NEAR (decibelsOf (engine.getTargetValues()[KelvaneDsp::compressorMakeup]), c.expectedDecibels, 1.0e-3);

        // With auto gain on, moving either control recomputes the make-up.
        send (OSK::CompThr, 1.0f);
        EXPECT_NEAR (decibelsOf (engine.getTargetValues()[KelvaneDsp::compressorMakeup]), 0.0, 1.0e-9);
        send (OSK::CompThr, c.threshold);
        // Ratio 0 is 1:1, which reduces nothing and so needs 0 dB of make-up.
        send (OSK::CompRtio, 0.0f);
        EXPECT_NEAR (decibelsOf (engine.getTargetValues()[KelvaneDsp::compressorMakeup]), 0.0, 1.0e-9);
        send (OSK::CompRtio, c.ratio);
        EXPECT_NEAR (decibelsOf (engine.getTargetValues()[KelvaneDsp::compressorMakeup]), c.expectedDecibels, 1.0e-3);
    }
}

TEST_F (Rows, ManualMakeupOverridesAndReturnsWhenAutoGainGoesOff)
{
    send (OSK::CompGain, 0.25f); // 12 dB
    send (OSK::CompThr, 0.5f);
    send (OSK::CompRtio, 1.0f);
    send (OSK::CAG, 1.0f);
    // Switching auto gain on replaces the manual 12 dB with the computed 21.6 dB.
    EXPECT_NEAR (decibelsOf (engine.getTargetValues()[KelvaneDsp::compressorMakeup]), 21.6, 1.0e-4);

    send (OSK::CompGain, 0.5f); // a later manual change wins while auto gain stays on
    EXPECT_NEAR (decibelsOf (engine.getTargetValues()[KelvaneDsp::compressorMakeup]), 24.0, 1.0e-9);

    // A step of 1/48 raises the threshold by 1 dB to -23 dB, giving 23 * 0.9 = 20.7 dB, so a
    // threshold move brings the computed make-up back over the manual 24 dB.
    send (OSK::CompThr, 0.5f + 1.0f / 48.0f);
    EXPECT_NEAR (decibelsOf (engine.getTargetValues()[KelvaneDsp::compressorMakeup]), 20.7, 1.0e-4);

    // Switching auto gain off puts back the make-up the knob shows.
    send (OSK::CAG, 0.0f);
    EXPECT_NEAR (decibelsOf (engine.getTargetValues()[KelvaneDsp::compressorMakeup]), 24.0, 1.0e-9);
}

TEST (KelvaneDspThroughTheRegistry, AutoGainAfterTheFirstPreparationUsesTheDefaultThreshold)
{
    // Only parameters that differ from their defaults reach the engine after the first
    // preparation; the threshold stays at its default 0 dB, so a 4:1 ratio needs no make-up.
    OSK::KelvaneProcessor processor;
    // The engine is read only after a processBlock that follows the parameter changes.
    processor.prepareToPlay (fs, 256);
    processor.valueTreeState.getParameter ("CompRtio")->setValueNotifyingHost (1.0f / 3.0f);
    processor.valueTreeState.getParameter ("CAG")->setValueNotifyingHost (1.0f);

    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // 1.0 is 0 dB: with the threshold at its default 0 dB nothing is reduced at any ratio.
    EXPECT_EQ (processor.getEngine().getTargetValues()[KelvaneDsp::compressorMakeup], 1.0);

    // The same after a change of settings that re-sends everything.
    processor.prepareToPlay (fs, 512);
    // A second preparation with a new block size must give the same make-up.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getEngine().getTargetValues()[KelvaneDsp::compressorMakeup], 1.0);
}
