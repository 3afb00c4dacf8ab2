#include "TargetSearch.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace KelvaneRender
{
namespace
{
    constexpr double sameSettingDb = 1.0e-4;

    /** Below this many dB under its ceiling a limiter may already be at work. */
    constexpr double idleHeadroomDb = 0.01;

    /** How the loudness grows once the limiter works: a·ln (1 + x/a) LU for x dB of drive past
        the point where it starts, 1 LU a dB at first, then less and less. With a = 1.5 this follows
        measured chains within a few tenths of an LU over the first 15 dB, a little under them more
        often than not, so that the next pass tends to land beyond the target and bracket it. */
    constexpr double kneeSoftness = 1.5;

    /** How the peak between samples grows once the limiter works: it holds the sample peaks at
        the ceiling, while the peaks between them rise about a tenth of a dB per dB of drive. */
    constexpr double overshootSlope = 0.12;

    enum class Curve
    {
        loudness,
        truePeak
    };

    /** The shape of a curve around the knee: plain gain below it, the limiter's growth above. */
    double shape (double g, double knee, Curve curve)
    {
        if (! std::isfinite (knee) || g <= knee)
            return g - (std::isfinite (knee) ? knee : 0.0);

        const auto past = g - knee;
        return curve == Curve::loudness ? kneeSoftness * std::log1p (past / kneeSoftness) : overshootSlope * past;
    }

    /** The x in [lo, hi] where a rising function reaches a value, or the nearer end. */
    template <typename Function>
    double solveRising (Function f, double value, double lo, double hi)
    {
        if (f (lo) >= value)
            return lo;

        if (f (hi) <= value)
            return hi;

        for (int i = 0; i < 100; ++i)
        {
            const auto mid = 0.5 * (lo + hi);
            (f (mid) < value ? lo : hi) = mid;
        }

        return 0.5 * (lo + hi);
    }
} // namespace

TargetSearch::TargetSearch (TargetRequest requestToMeet, Evaluate evaluateFunction)
    : request (requestToMeet)
    , evaluate (std::move (evaluateFunction))
{
    request.startDriveDb = std::clamp (request.startDriveDb, 0.0, maxDriveDb);
    request.startCeilingDb = std::clamp (request.startCeilingDb, minCeilingDb, 0.0);
}

void TargetSearch::evaluateAt (const Setting& setting)
{
    const auto measured = evaluate (setting.driveDb, setting.ceilingDb, setting.gainDb);
    trials.push_back ({ setting.driveDb, setting.ceilingDb, setting.gainDb, measured });

    // A silent output says nothing about the curves. One too short for its loudness to be
    // measured still shows its peak.
    if (! std::isfinite (measured.truePeakDb))
        return;

    const auto level = setting.ceilingDb + setting.gainDb;
    const auto headroom = std::max (0.0, level - measured.samplePeakDb);
    const Sample sample { setting.driveDb - setting.ceilingDb, measured.loudnessLufs - level, measured.truePeakDb - level,
                          std::isfinite (headroom) ? headroom : 0.0, measured.limiterReductionDb };
    const auto at = std::lower_bound (samples.begin(), samples.end(), sample.g,
                                      [] (const Sample& s, double g) { return s.g < g; });

    if (at != samples.end() && std::abs (at->g - sample.g) < sameSettingDb)
        *at = sample;
    else
        samples.insert (at, sample);
}

bool TargetSearch::meetsLoudness (const Trial& trial) const
{
    return ! request.loudnessLufs || std::abs (trial.measured.loudnessLufs - *request.loudnessLufs) <= loudnessTolerance;
}

bool TargetSearch::meetsTruePeak (const Trial& trial) const
{
    return ! request.maxTruePeakDb || trial.measured.truePeakDb <= *request.maxTruePeakDb;
}

bool TargetSearch::isDone (const Trial& trial) const
{
    const bool loudnessClose = ! request.loudnessLufs
                            || std::abs (trial.measured.loudnessLufs - *request.loudnessLufs) <= loudnessAim;

    // A ceiling that had to come down should have come down no further than needed.
    const bool ceilingUnchanged = trial.ceilingDb >= request.startCeilingDb - sameSettingDb;
    const bool peakClose = ! request.maxTruePeakDb
                        || (meetsTruePeak (trial)
                            && (ceilingUnchanged || trial.measured.truePeakDb >= *request.maxTruePeakDb - truePeakWindow));

    return loudnessClose && peakClose;
}

double TargetSearch::kneeG() const
{
    // Where the limiter starts is a property of the material: g at which the chain's sample peak
    // before the limiter meets the ceiling. An idle pass shows it exactly, a working one roughly
    // (its largest gain reduction, read block by block).
    double fromReduction = std::numeric_limits<double>::quiet_NaN();

    for (const auto& s : samples)
    {
        if (s.headroom > idleHeadroomDb)
            return s.g + s.headroom;

        if (std::isfinite (s.reduction))
            fromReduction = s.g - s.reduction;
    }

    return fromReduction;
}

double TargetSearch::model (double g, double Sample::*field, int curveIndex) const
{
    // The shape around the knee, corrected by what the passes measured: the correction is
    // interpolated between them and held beyond them, so the model meets every measured point.
    const auto curve = static_cast<Curve> (curveIndex);
    const auto knee = kneeG();
    const Sample* below = nullptr;
    const Sample* above = nullptr;

    for (const auto& s : samples)
    {
        if (! std::isfinite (s.*field))
            continue;

        if (s.g <= g)
            below = &s;
        else if (above == nullptr)
            above = &s;
    }

    // Beyond two points where the limiter works, the curve follows their secant: the shape above
    // the knee is a rough guess, and measured slopes tell more once there are two.
    if (above == nullptr && below != nullptr && std::isfinite (knee) && below->g > knee)
    {
        const Sample* previous = nullptr;

        for (const auto& s : samples)
            if (std::isfinite (s.*field) && s.g < below->g - sameSettingDb)
                previous = &s;

        if (previous != nullptr && previous->g > knee)
        {
            const auto slope = (below->*field - previous->*field) / (below->g - previous->g);
            return below->*field + std::clamp (slope, 0.0, 1.0) * (g - below->g);
        }
    }

    const auto correction = [&] (const Sample& s) { return s.*field - shape (s.g, knee, curve); };

    double offset = 0.0;

    if (below != nullptr && above != nullptr)
        offset = correction (*below) + (g - below->g) / (above->g - below->g) * (correction (*above) - correction (*below));
    else if (below != nullptr || above != nullptr)
        offset = correction (below != nullptr ? *below : *above);

    return shape (g, knee, curve) + offset;
}

bool TargetSearch::hasLoudnessModel() const
{
    return std::any_of (samples.begin(), samples.end(), [] (const Sample& s) { return std::isfinite (s.loudness); });
}

double TargetSearch::modelLoudness (double g) const
{
    return model (g, &Sample::loudness, static_cast<int> (Curve::loudness));
}

double TargetSearch::modelTruePeak (double g) const
{
    return model (g, &Sample::truePeak, static_cast<int> (Curve::truePeak));
}

double TargetSearch::ceilingLevelFor (double truePeak) const
{
    // The ceiling can go no higher than it started, and the peak must stay under the limit.
    auto level = request.startCeilingDb;

    if (request.maxTruePeakDb)
        level = std::min (level, *request.maxTruePeakDb - truePeakAim - truePeak);

    return level;
}

double TargetSearch::highestLevelFor (double g, double truePeak) const
{
    // Nor can the drive pass 48 dB; the output gain only lowers.
    return std::min (ceilingLevelFor (truePeak), maxDriveDb - g);
}

TargetSearch::Setting TargetSearch::settingFor (double g, double level) const
{
    // The ceiling takes the level where it can; the drive must stay in 0..48 dB, so where the
    // ceiling cannot go that low, the output gain takes the rest.
    const auto lowest = std::max (minCeilingDb, -g);
    const auto highest = std::min (request.startCeilingDb, maxDriveDb - g);
    const auto ceiling = std::clamp (level, lowest, std::max (lowest, highest));
    return { std::clamp (g + ceiling, 0.0, maxDriveDb), ceiling, std::min (0.0, level - ceiling) };
}

TargetSearch::Setting TargetSearch::nextTruePeakSetting() const
{
    // The drive stays, the ceiling moves.
    const auto drive = request.startDriveDb;
    const auto peakAt = [this, drive] (double ceiling) { return ceiling + modelTruePeak (drive - ceiling); };
    const auto ceiling = solveRising (peakAt, *request.maxTruePeakDb - truePeakAim, minCeilingDb, request.startCeilingDb);
    return { drive, ceiling, 0.0 };
}

double TargetSearch::modelLevelAt (double g) const
{
    return highestLevelFor (g, modelTruePeak (g));
}

double TargetSearch::modelLoudestAt (double g) const
{
    return modelLoudness (g) + modelLevelAt (g);
}

double TargetSearch::highestUsefulG (double gLow) const
{
    // The loudest output at g rises with g until the drive reaches 48 dB at the highest level
    // allowed, and falls beyond.
    const auto driveLeft = [this] (double g) { return maxDriveDb - g - ceilingLevelFor (modelTruePeak (g)); };
    auto gTop = maxDriveDb - minCeilingDb;

    if (driveLeft (gLow) <= 0.0)
        gTop = gLow;
    else if (driveLeft (gTop) < 0.0)
    {
        auto lo = gLow;

        for (int i = 0; i < 100; ++i)
        {
            const auto mid = 0.5 * (lo + gTop);
            (driveLeft (mid) > 0.0 ? lo : gTop) = mid;
        }
    }

    return gTop;
}

double TargetSearch::leastLimitingG (double target, double gLow, double gTop) const
{
    // The loudest output at g need not rise steadily (under a true-peak limit the peaks between
    // samples grow with the limiting), so the first g that reaches the target is looked for step
    // by step, then pinned down.
    const auto loudestAt = [this] (double g) { return modelLoudestAt (g); };
    constexpr double step = 0.05;
    auto g = gLow;
    auto loudestG = gLow;

    for (auto previous = gLow;; previous = g)
    {
        g = std::min (gTop, previous + step);

        if (loudestAt (g) > loudestAt (loudestG))
            loudestG = g;

        if (loudestAt (gLow) >= target)
            return gLow;

        if (loudestAt (g) >= target)
            return solveRising (loudestAt, target, previous, g);

        if (g >= gTop)
            return loudestG;
    }
}

std::optional<TargetSearch::Setting> TargetSearch::settingBeyondTheModel (double target, double g, double gTop) const
{
    // Heavy limiting can raise the peaks between samples faster than the loudness, in steps, so
    // under a true-peak limit the loudest output may lie between the passes, at a moderate g,
    // beside the loudest pass so far.
    const auto loudness = [this] (const Sample& s) { return s.loudness + highestLevelFor (s.g, s.truePeak); };
    std::vector<const Sample*> measured;

    for (const auto& s : samples)
        if (std::isfinite (s.loudness))
            measured.push_back (&s);

    const auto loudest = std::max_element (measured.begin(), measured.end(), [&loudness] (const Sample* a, const Sample* b)
                                           { return loudness (*a) < loudness (*b); });

    // A gap is worth a look while it is wide and its far side is clearly quieter (a level
    // stretch, where the limiter holds everything, hides nothing), and the model is followed
    // while it promises clearly more; both only for a few passes: an unreachable target is
    // reported, not hunted.
    constexpr double narrowGapDb = 1.0;
    constexpr int passesForLooking = 6;
    const bool stillLooking = static_cast<int> (trials.size()) < passesForLooking;

    // Above the knee the model is a guess, and the loudest output may lie well above what was
    // measured, past a dip: look up to 12 dB above the loudest pass, 6 dB at a time.
    constexpr double learningStepDb = 6.0;

    if (stillLooking && loudest != measured.end())
    {
        const auto highest = measured.back()->g;

        if (highest + 0.5 < gTop && highest < (*loudest)->g + 2.0 * learningStepDb)
        {
            const auto probe = std::min (gTop, highest + learningStepDb);
            return settingFor (probe, std::min (modelLevelAt (probe), target - modelLoudness (probe)));
        }
    }

    if (loudest != measured.end() && (! stillLooking || loudness (**loudest) + loudnessAim >= modelLoudestAt (g)))
    {
        const auto* best = *loudest;
        const auto gapTo = [&] (const Sample* neighbour)
        { return loudness (*best) - loudness (*neighbour) > loudnessAim ? std::abs (best->g - neighbour->g) : 0.0; };
        const auto gapBelow = loudest != measured.begin() ? gapTo (*(loudest - 1)) : 0.0;
        const auto gapAbove = loudest + 1 != measured.end() ? gapTo (*(loudest + 1)) : 0.0;

        if (std::max (gapBelow, gapAbove) > narrowGapDb && stillLooking)
        {
            const auto probe = gapBelow > gapAbove ? best->g - 0.5 * gapBelow : best->g + 0.5 * gapAbove;
            return settingFor (probe, std::min (modelLevelAt (probe), target - modelLoudness (probe)));
        }

        return settingFor (best->g, highestLevelFor (best->g, best->truePeak));
    }

    return std::nullopt;
}

std::optional<TargetSearch::Setting> TargetSearch::measuredSettingNear (double target, double g, const Setting& modelled) const
{
    for (const auto& s : samples)
    {
        if (! std::isfinite (s.loudness) || s.g < g - sameSettingDb || s.g > g + settleDistanceDb)
            continue;

        const auto level = highestLevelFor (s.g, s.truePeak);
        const auto exact = settingFor (s.g, target - s.loudness);

        if (s.loudness + level >= target && (exact.gainDb == 0.0 || modelled.gainDb < 0.0))
            return exact;
    }

    return std::nullopt;
}

TargetSearch::Setting TargetSearch::nextLoudnessSetting() const
{
    const auto target = *request.loudnessLufs;

    // At least a drive of 0 dB under the starting ceiling; at most 48 dB.
    const auto gLow = -request.startCeilingDb;
    const auto gTop = highestUsefulG (gLow);

    // The least limiting g at which the target can be reached.
    const auto g = leastLimitingG (target, gLow, gTop);

    // Out of reach by the model.
    if (request.maxTruePeakDb && modelLoudestAt (g) < target - loudnessAim)
        if (const auto setting = settingBeyondTheModel (target, g, gTop))
            return *setting;

    const auto modelled = settingFor (g, std::min (modelLevelAt (g), target - modelLoudness (g)));

    // Under a true-peak limit, whose ceiling moves anyway, a measured g a little more limiting than
    // that, at which the targets can be met, is taken instead: there the level that hits the
    // loudness is known exactly. Without a limit the ceiling stays where the settings put it; and
    // where the model needs no output gain, neither may this.
    if (! request.maxTruePeakDb)
        return modelled;

    return measuredSettingNear (target, g, modelled).value_or (modelled);
}

TargetSearch::Setting TargetSearch::nextSetting() const
{
    if (request.loudnessLufs && hasLoudnessModel())
        return nextLoudnessSetting();

    if (request.maxTruePeakDb)
        return nextTruePeakSetting();

    // A loudness that cannot be measured gives nothing to aim at: stay.
    const auto& last = trials.back();
    return { last.driveDb, last.ceilingDb, last.gainDb };
}

const TargetSearch::Trial& TargetSearch::bestTrial() const
{
    // Meeting the true-peak limit first, then the loudness, then the closest loudness, then the
    // highest ceiling; of equals the latest, whose file is the one last written.
    const auto rank = [this] (const Trial& t)
    {
        const auto loudnessError = request.loudnessLufs ? std::abs (t.measured.loudnessLufs - *request.loudnessLufs) : 0.0;
        const auto ceilingRank = request.maxTruePeakDb ? -t.ceilingDb : 0.0;
        return std::make_tuple (! meetsTruePeak (t), ! meetsLoudness (t),
                                std::isfinite (loudnessError) ? loudnessError : std::numeric_limits<double>::max(),
                                ceilingRank, -t.gainDb);
    };

    const Trial* best = &trials.front();

    for (const auto& trial : trials)
        if (! (rank (*best) < rank (trial)))
            best = &trial;

    return *best;
}

TargetOutcome TargetSearch::run()
{
    evaluateAt ({ request.startDriveDb, request.startCeilingDb, 0.0 });

    while (static_cast<int> (trials.size()) < maxPasses && ! isDone (trials.back()) && ! samples.empty())
    {
        const auto next = nextSetting();
        const auto& last = trials.back();

        // On the loudness target and within the limit, with nothing less limiting within reach: done.
        const bool onTarget = request.loudnessLufs
                           && std::abs (last.measured.loudnessLufs - *request.loudnessLufs) <= loudnessAim;

        if (onTarget && meetsTruePeak (last)
            && std::abs ((next.driveDb - next.ceilingDb) - (last.driveDb - last.ceilingDb)) <= settleDistanceDb)
            break;

        // Nothing new to learn there: the target lies beyond the range, or the search has converged.
        const auto tried = std::any_of (trials.begin(), trials.end(), [&next] (const Trial& t)
                                        { return std::abs (t.driveDb - next.driveDb) < sameSettingDb
                                              && std::abs (t.ceilingDb - next.ceilingDb) < sameSettingDb
                                              && std::abs (t.gainDb - next.gainDb) < sameSettingDb; });

        if (tried)
            break;

        evaluateAt (next);
    }

    // The limit is kept even where no ceiling keeps it: the output gain takes the peak down, with
    // one more pass if the search has used up its own.
    if (request.maxTruePeakDb)
    {
        const auto best = bestTrial();

        if (! meetsTruePeak (best) && std::isfinite (best.measured.truePeakDb))
            evaluateAt ({ best.driveDb, best.ceilingDb,
                          best.gainDb + (*request.maxTruePeakDb - truePeakAim - best.measured.truePeakDb) });
    }

    const auto& best = bestTrial();

    TargetOutcome outcome;
    outcome.driveDb = best.driveDb;
    outcome.ceilingDb = best.ceilingDb;
    outcome.outputGainDb = best.gainDb;
    outcome.measured = best.measured;
    outcome.loudnessMet = meetsLoudness (best);
    outcome.truePeakMet = meetsTruePeak (best);
    outcome.passes = static_cast<int> (trials.size());
    return outcome;
}

} // namespace KelvaneRender
