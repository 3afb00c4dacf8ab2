#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace KelvaneRender
{
/** What a pass tells the search. */
struct ChainMeasurement
{
    double loudnessLufs = 0.0; ///< minus infinity where it cannot be measured
    double truePeakDb = 0.0;   ///< the peak the limit holds to: that of the reconstructed signal
    double samplePeakDb = std::numeric_limits<double>::infinity(); ///< unknown: the limiter may be working
    double limiterReductionDb = std::numeric_limits<double>::quiet_NaN(); ///< its largest gain reduction, if known
};

/** The targets for one file and where the search starts. */
struct TargetRequest
{
    std::optional<double> loudnessLufs;  ///< --target-lufs
    std::optional<double> maxTruePeakDb; ///< --max-true-peak
    double startDriveDb = 0.0;           ///< the settings' limiter drive
    double startCeilingDb = 0.0;         ///< the settings' limiter ceiling, never raised
};

/** Where the search ended: the drive, ceiling and output gain whose pass gives the output. */
struct TargetOutcome
{
    double driveDb = 0.0;
    double ceilingDb = 0.0;
    double outputGainDb = 0.0;
    ChainMeasurement measured;
    bool loudnessMet = true;
    bool truePeakMet = true;
    int passes = 0;
};

/** Finds the limiter drive ("LGain"), the limiter ceiling ("LCeil") and the renderer's output gain
    after the chain that meet a loudness target, a true-peak limit or both, by repeated passes.

    The search rests on two exact properties. Scaling the limiter's drive and ceiling by the same
    factor scales its output by that factor and changes nothing else, and so does a gain after the
    chain. So the output's loudness and peak are a level o = ceiling + gain plus functions of one
    variable, the drive over the ceiling g = drive − ceiling (in dB), which says how hard the
    limiter works: L = o + Φ(g) and TP = o + Ψ(g). Every pass measures Φ and Ψ at its g exactly.

    Between the passes the search models Φ and Ψ by their shape around the knee, the g at which
    the limiter starts (a pass whose sample peak stays h dB under its ceiling shows it h dB higher;
    one that works shows it by its largest gain reduction): below the knee the drive is plain gain,
    above it the loudness grows ever more slowly and the peak between samples a little. The shape
    is corrected to meet every measured point. The search renders where this model meets the
    targets, and again with what it learnt, until they are met:

    - loudness: the least limiting g at which the target can be reached, with the level o that
      gives it. The ceiling stays, the drive moves (0..48 dB); only where even a drive of 0 dB is
      too loud does a negative output gain bring the level down, exactly and in one step.
    - true peak: the drive stays; the ceiling comes down until the peak lies at most 0.1 dB under
      the limit, so the ceiling is lowered no further than needed.
    - both: the least limiting g at which the target is reachable under the limit; there the
      ceiling is the highest the limit allows, or lower with a drive of 0 dB, the gain taking the
      rest. Out of reach, the loudest output found under the limit.

    Under a true-peak limit, once a pass has shown a g at which both targets can be met, and the
    model sees nothing less limiting within half a dB of it, the next pass renders that g at the
    level that hits the loudness exactly. The true-peak limit is kept in every case: where no ceiling down to −30 dB
    holds it, the output gain does. A loudness that cannot be measured (minus infinity) leaves
    the true-peak limit to be met alone.
*/
class TargetSearch
{
public:
    using Evaluate = std::function<ChainMeasurement (double driveDb, double ceilingDb, double outputGainDb)>;

    static constexpr double loudnessTolerance = 0.1; ///< LU either side that count as on target
    static constexpr double loudnessAim = 0.05;      ///< LU: the search stops this close
    static constexpr double truePeakWindow = 0.1;    ///< dB under the limit that is close enough
    static constexpr double truePeakAim = 0.03;      ///< dB under the limit the search aims at
    static constexpr double settleDistanceDb = 0.5;  ///< dB of g the search will not chase further
    static constexpr double maxDriveDb = 48.0;
    static constexpr double minCeilingDb = -30.0;
    static constexpr int maxPasses = 20;

    /** Searches with `evaluate` rendering one pass at a drive, ceiling and output gain (in dB). */
    TargetSearch (TargetRequest request, Evaluate evaluate);

    /** Runs the search; the outcome's setting is one evaluate was called with. */
    [[nodiscard]] TargetOutcome run();

private:
    struct Trial
    {
        double driveDb, ceilingDb, gainDb;
        ChainMeasurement measured;
    };

    struct Setting
    {
        double driveDb, ceilingDb, gainDb;
    };

    /** Φ and Ψ at one drive over ceiling g, how far under its ceiling the limiter stayed and
        its largest gain reduction. */
    struct Sample
    {
        double g, loudness, truePeak, headroom, reduction;
    };

    void evaluateAt (const Setting& setting);
    [[nodiscard]] bool isDone (const Trial& trial) const;
    [[nodiscard]] bool meetsLoudness (const Trial& trial) const;
    [[nodiscard]] bool meetsTruePeak (const Trial& trial) const;
    [[nodiscard]] bool hasLoudnessModel() const;
    [[nodiscard]] double kneeG() const;
    [[nodiscard]] double model (double g, double Sample::*field, int curve) const;
    [[nodiscard]] double modelLoudness (double g) const;
    [[nodiscard]] double modelTruePeak (double g) const;
    [[nodiscard]] double ceilingLevelFor (double truePeak) const;
    [[nodiscard]] double highestLevelFor (double g, double truePeak) const;
    [[nodiscard]] Setting settingFor (double g, double level) const;
    [[nodiscard]] Setting nextSetting() const;
    [[nodiscard]] Setting nextLoudnessSetting() const;
    /** By the model, the highest level allowed at g, and the loudest output that gives. */
    [[nodiscard]] double modelLevelAt (double g) const;
    [[nodiscard]] double modelLoudestAt (double g) const;
    /** The g past which the drive would need more than 48 dB at the highest level allowed. */
    [[nodiscard]] double highestUsefulG (double gLow) const;
    /** The least limiting g in gLow .. gTop at which the model reaches the target, or else the
        loudest by the model. */
    [[nodiscard]] double leastLimitingG (double target, double gLow, double gTop) const;
    /** Under a true-peak limit, for a target out of the model's reach at g: a pass that may
        find a louder output between the measured ones, or the loudest measured, if either is
        worth it. */
    [[nodiscard]] std::optional<Setting> settingBeyondTheModel (double target, double g, double gTop) const;
    /** Under a true-peak limit: a measured g a little more limiting than g at which the targets
        can be met, if there is one. */
    [[nodiscard]] std::optional<Setting> measuredSettingNear (double target, double g, const Setting& modelled) const;
    [[nodiscard]] Setting nextTruePeakSetting() const;
    [[nodiscard]] const Trial& bestTrial() const;

    TargetRequest request;
    Evaluate evaluate;
    std::vector<Trial> trials;
    std::vector<Sample> samples; ///< sorted by g
};

} // namespace KelvaneRender
