#include "TargetSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace KelvaneRender;

namespace
{
/** A limiter-like chain in closed form: the loudness and true peak are the ceiling plus
    functions of the drive over the ceiling g, which rise 1 dB per dB while the signal stays
    under the ceiling and flatten once it is limited; the true peak overshoots the ceiling a
    little more the harder the limiter works. A gain after the chain adds to everything. */
struct ModelChain
{
    double peakBelowCeiling = -6.0; ///< the signal's sample peak at g = 0
    double crest = 12.0;            ///< true peak minus loudness while unlimited
    bool loudnessMeasurable = true; ///< false: a file too short for integrated loudness
    bool peakFollowsCeiling = true; ///< false: a peak that no ceiling holds
    int passes = 0;

    ChainMeasurement operator() (double driveDb, double ceilingDb, double gainDb)
    {
        ++passes;
        const auto g = driveDb - ceilingDb;
        const auto over = g + peakBelowCeiling; // dB the unlimited peak would pass the ceiling by
        const auto soft = 4.0 * std::log1p (std::exp (over / 4.0)); // ≈ max (0, over)
        const auto loudness = peakBelowCeiling - crest + g - 0.8 * soft;
        const auto truePeak = peakFollowsCeiling ? over - soft + 1.5 * (1.0 - std::exp (-soft / 6.0)) : 3.0 - ceilingDb;
        const auto level = ceilingDb + gainDb;
        return { loudnessMeasurable ? level + loudness : -std::numeric_limits<double>::infinity(), level + truePeak,
                 level + over - soft, soft };
    }
};

TargetOutcome search (ModelChain& chain, std::optional<double> lufs, std::optional<double> peak, double drive, double ceiling)
{
    TargetRequest request;
    request.loudnessLufs = lufs;
    request.maxTruePeakDb = peak;
    request.startDriveDb = drive;
    request.startCeilingDb = ceiling;
    return TargetSearch (request, [&chain] (double d, double c, double gain) { return chain (d, c, gain); }).run();
}

/** The loudness of the model chain at a drive of 0 dB under a ceiling of 0 dB. */
double loudnessAtNoDrive()
{
    ModelChain chain;
    return chain (0.0, 0.0, 0.0).loudnessLufs;
}
} // namespace

TEST (TargetSearch, ReachesLoudnessTargetsFromBelowAndAbove)
{
    // The lowest targets lie below what a drive of 0 dB gives: only an output gain reaches them.
    for (const auto target : { -40.0, -23.0, -18.0, -16.0, -14.0, -11.0, -9.0 })
        for (const auto startDrive : { 0.0, 10.0, 30.0 })
        {
            ModelChain chain;
            const auto outcome = search (chain, target, std::nullopt, startDrive, 0.0);

            EXPECT_TRUE (outcome.loudnessMet) << target << " from " << startDrive;
            EXPECT_NEAR (outcome.measured.loudnessLufs, target, TargetSearch::loudnessAim) << target << " from " << startDrive;
            EXPECT_EQ (outcome.ceilingDb, 0.0);
            EXPECT_LE (outcome.passes, 8) << target << " from " << startDrive;

            // The gain only comes in where the drive cannot come down any further.
            if (target < loudnessAtNoDrive() - TargetSearch::loudnessTolerance)
            {
                EXPECT_EQ (outcome.driveDb, 0.0) << target << " from " << startDrive;
                EXPECT_NEAR (outcome.outputGainDb, target - loudnessAtNoDrive(), TargetSearch::loudnessAim) << target;
            }
            else
            {
                EXPECT_EQ (outcome.outputGainDb, 0.0) << target << " from " << startDrive;
            }
        }
}

TEST (TargetSearch, SaysWhenTheLoudnessIsOutOfReach)
{
    ModelChain chain;
    const auto tooQuiet = search (chain, 0.0, std::nullopt, 10.0, 0.0);

    EXPECT_FALSE (tooQuiet.loudnessMet);
    EXPECT_EQ (tooQuiet.driveDb, TargetSearch::maxDriveDb);
    EXPECT_EQ (tooQuiet.outputGainDb, 0.0);
    EXPECT_LE (tooQuiet.passes, 8);
}

TEST (TargetSearch, LowersTheCeilingNoFurtherThanNeeded)
{
    for (const auto limit : { -0.5, -1.0, -2.0, -6.0 })
        for (const auto drive : { 0.0, 8.0, 20.0 })
        {
            ModelChain chain;
            const auto outcome = search (chain, std::nullopt, limit, drive, 0.0);

            EXPECT_TRUE (outcome.truePeakMet) << limit << " at " << drive;
            EXPECT_LE (outcome.measured.truePeakDb, limit);

            // Either the ceiling did not have to move, or the peak sits just under the limit.
            if (outcome.ceilingDb < 0.0)
            {
                EXPECT_GE (outcome.measured.truePeakDb, limit - TargetSearch::truePeakWindow) << limit << " at " << drive;
            }

            EXPECT_EQ (outcome.driveDb, drive);
            EXPECT_EQ (outcome.outputGainDb, 0.0);
            EXPECT_LE (outcome.passes, 6) << limit << " at " << drive;
        }
}

TEST (TargetSearch, MeetsBothTargetsTogether)
{
    // Up from the start, down to a drive of 0 dB, and below what it gives, where the limit may
    // also want the ceiling lower than the loudness alone would.
    const std::vector<std::pair<double, double>> targets { { -30.0, -1.0 }, { -20.0, -1.0 }, { -18.5, -1.0 }, { -14.0, -1.0 },
                                                           { -11.0, -1.0 }, { -9.5, -1.0 }, { -30.0, -8.0 }, { -20.0, -8.0 } };

    for (const auto& [target, limit] : targets)
        for (const auto startDrive : { 0.0, 10.0 })
            {
                ModelChain chain;
                const auto outcome = search (chain, target, limit, startDrive, 0.0);
                const auto name = std::to_string (target) + " under " + std::to_string (limit) + " from " + std::to_string (startDrive);

                EXPECT_TRUE (outcome.loudnessMet && outcome.truePeakMet) << name;
                EXPECT_LE (outcome.measured.truePeakDb, limit) << name;
                EXPECT_NEAR (outcome.measured.loudnessLufs, target, TargetSearch::loudnessTolerance) << name;
                EXPECT_LE (outcome.outputGainDb, 0.0) << name;
                EXPECT_LE (outcome.passes, 10) << name;
            }
}

TEST (TargetSearch, ReportsTheLoudnessItCouldNotReachUnderTheLoweredCeiling)
{
    ModelChain chain;
    const auto outcome = search (chain, -2.0, -1.0, 10.0, 0.0);

    EXPECT_TRUE (outcome.truePeakMet);
    EXPECT_FALSE (outcome.loudnessMet);
    EXPECT_LT (outcome.measured.loudnessLufs, -2.0 - TargetSearch::loudnessTolerance);
}

TEST (TargetSearch, KeepsTheTruePeakLimitWhateverElseFails)
{
    // A loudness that cannot be measured (a file shorter than 0.4 s), with or without a loudness
    // target, and a peak that no ceiling holds: the limit is met all the same.
    struct Case
    {
        const char* name;
        bool measurable, followsCeiling;
        std::optional<double> lufs;
    };

    for (const auto& c : { Case { "unmeasurable loudness", false, true, std::nullopt },
                           Case { "unmeasurable loudness with a target", false, true, -14.0 },
                           Case { "a peak no ceiling holds", true, false, std::nullopt },
                           Case { "a peak no ceiling holds, with a target", true, false, -14.0 } })
    {
        ModelChain chain;
        chain.peakBelowCeiling = 0.0;
        chain.loudnessMeasurable = c.measurable;
        chain.peakFollowsCeiling = c.followsCeiling;
        const auto outcome = search (chain, c.lufs, -1.0, 10.0, 0.0);

        EXPECT_TRUE (outcome.truePeakMet) << c.name;
        EXPECT_LE (outcome.measured.truePeakDb, -1.0) << c.name;
        EXPECT_GE (outcome.measured.truePeakDb, -1.0 - TargetSearch::truePeakWindow) << c.name;
    }
}
