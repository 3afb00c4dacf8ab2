#include "FileRenderer.h"

#include "AtomicFile.h"
#include "AudioInput.h"
#include "ChainRenderer.h"
#include "LoudnessMeter.h"
#include "OutputFormat.h"
#include "SampleQuantiser.h"
#include "TargetSearch.h"

#include "plugin/KelvaneDsp.h"
#include "plugin/KelvaneParameters.h"

#include <cmath>
#include <memory>

namespace KelvaneRender
{
namespace
{
    /** Converts between a linear parameter's normalised value and its display units (dB). */
    struct LinearRange
    {
        double lo, hi;

        explicit LinearRange (int index)
            : lo (static_cast<double> (OSK::kelvaneParameters[static_cast<size_t> (index)].displayMin))
            , hi (static_cast<double> (OSK::kelvaneParameters[static_cast<size_t> (index)].displayMax))
        {
        }

        [[nodiscard]] float toNormalised (double db) const
        {
            return static_cast<float> (std::clamp ((db - lo) / (hi - lo), 0.0, 1.0));
        }

        [[nodiscard]] double toDb (float normalised) const { return lo + static_cast<double> (normalised) * (hi - lo); }
    };

    juce::String formatDb (double value, int decimals = 1)
    {
        return (value >= 0.0 ? "+" : "") + juce::String (value, decimals);
    }

    /** The passes of one file: each renders into a new temporary output, the newest one kept. */
    class PassRunner
    {
    public:
        /** searching: a target search will run, some passes in all, at most TargetSearch::maxPasses. */
        PassRunner (PassRequest baseRequest, const juce::File& outputFile, const ProgressCallback& progressCallback,
                    bool searching)
            : base (std::move (baseRequest))
            , output (outputFile)
            , progress (progressCallback)
            , expectedPasses (searching ? typicalSearchPasses : 1)
            , searchingTargets (searching)
        {
            // A search renders the file several times: it is decoded once, and the passes share
            // one meter, whose reconstruction filter takes long to design.
            if (searching)
            {
                base.input->loadIntoMemory (largestFileInMemory);
                searchMeter = std::make_unique<LoudnessMeter> (base.format.numChannels, base.input->getSampleRate(),
                                                               base.monoLoudness);
                base.outputMeter = searchMeter.get();

                // The passes differ only in the limiter's drive and ceiling and the output gain:
                // the first keeps what enters the limiter, the others start from it.
                const auto chainSamples = static_cast<juce::uint64> (base.input->getLength() + OSK::KelvaneDsp::totalLatency);

                if (chainSamples * 2 * sizeof (double) <= largestLimiterInput)
                    base.limiterInput = &limiterInput;
            }
        }

        /** Renders a pass at a normalised drive and ceiling and an output gain in dB, unless the
            newest pass was that one. */
        const PassResult& render (float drive, float ceiling, double gainDb)
        {
            if (latest && drive == latestDrive && ceiling == latestCeiling && gainDb == latestGain)
                return latestResult;

            ++passes;
            latest.reset();
            auto destination = std::make_unique<AtomicAudioFile> (output, base.format);

            auto request = base;
            request.limiterDrive = drive;
            request.limiterCeiling = ceiling;
            request.outputGainDb = gainDb;
            request.destination = destination.get();
            request.measureInput = ! inputFigures.has_value();

            const auto stage = searchingTargets ? "pass " + juce::String (passes) + " of at most " + juce::String (TargetSearch::maxPasses)
                                                : juce::String();

            const auto seconds = static_cast<double> (base.input->getLength()) / base.input->getSampleRate();

            // One bar for the whole file: each pass fills its share of what is left, the share
            // of one of the passes still expected, so the bar never goes back and never fills
            // before the last pass ends.
            const auto remaining = std::max (1, expectedPasses - (passes - 1));
            const auto start = filled;
            const auto share = (1.0 - start) / remaining;
            filled = start + share;

            if (progress)
                request.progress = [this, stage, seconds, start, share] (double fraction)
                { progress (start + share * fraction, stage, seconds); };

            latestResult = renderPass (request);

            if (latestResult.input)
                inputFigures = latestResult.input;

            latest = std::move (destination);
            latestDrive = drive;
            latestCeiling = ceiling;
            latestGain = gainDb;
            return latestResult;
        }

        /** Puts the newest pass's file in place and returns its result. */
        const PassResult& finish()
        {
            latest->commit();
            return latestResult;
        }

        [[nodiscard]] int getPasses() const noexcept { return passes; }
        [[nodiscard]] const LoudnessFigures& getInputFigures() const { return *inputFigures; }

    private:
        /** Files up to this size in memory (about 11 minutes of 48 kHz stereo) are decoded once for all passes. */
        static constexpr size_t largestFileInMemory = size_t { 1 } << 29;

        /** The limiter's input is kept for files up to as long. */
        static constexpr size_t largestLimiterInput = size_t { 1 } << 29;

        PassRequest base;
        LimiterInputStore limiterInput;
        std::unique_ptr<LoudnessMeter> searchMeter;
        juce::File output;
        const ProgressCallback& progress;
        std::unique_ptr<AtomicAudioFile> latest;
        PassResult latestResult;
        float latestDrive = 0.0f, latestCeiling = 0.0f;
        double latestGain = 0.0;
        std::optional<LoudnessFigures> inputFigures;
        int passes = 0;

        /** A target search usually needs this many passes. */
        static constexpr int typicalSearchPasses = 3;
        const int expectedPasses;
        const bool searchingTargets;
        double filled = 0.0; ///< the share of the bar the passes so far have filled
    };

    /** BS.1770 measures loudness in blocks of 400 ms: a shorter file has none. */
    constexpr double shortestMeasurableSeconds = 0.4;

    /** Says in words what the numbers of a report imply: a missed target and by how much, peaks
        above the ceiling, clipping, an output gain that a saved state does not hold. */
    void addWarnings (FileReport& report, const PassResult& result, const ChainSettings& settings,
                      const RenderOptions& options, const OutputFormat& format)
    {
        const auto& out = result.output;

        if (report.loudnessTarget && ! report.loudnessTarget->met)
        {
            const auto target = juce::String (*options.targetLufs, 1) + " LUFS";
            const auto miss = out.integratedLufs - *options.targetLufs;
            const auto seconds = static_cast<double> (report.lengthInSamples) / report.sampleRate;

            if (seconds < shortestMeasurableSeconds)
                report.warnings.add ("loudness target " + target + " cannot be measured: the file lasts "
                                     + juce::String (seconds, 3) + " s, and integrated loudness needs at least 0.4 s");
            else if (! std::isfinite (out.samplePeakDb))
                report.warnings.add ("the output is silent: no drive reaches " + target);
            else if (! std::isfinite (out.integratedLufs))
                report.warnings.add ("loudness target " + target + " cannot be measured: the output stays below the "
                                     "-70 LUFS gate of BS.1770");
            else if (miss < 0.0)
                report.warnings.add ("loudness target " + target + " cannot be reached under a ceiling of " + report.ceilingText
                                     + " dB: " + juce::String (out.integratedLufs, 2) + " LUFS at a drive of " + report.driveText
                                     + " dB, " + juce::String (-miss, 2) + " LU short");
            else
                report.warnings.add ("loudness target " + target + " cannot be reached: " + juce::String (out.integratedLufs, 2)
                                     + " LUFS at a drive of " + report.driveText + " dB, " + juce::String (miss, 2)
                                     + " LU too loud");
        }

        if (report.truePeakTarget && ! report.truePeakTarget->met)
            report.warnings.add ("true-peak limit " + formatDb (*options.maxTruePeakDb) + " dBTP not met: "
                                 + formatDb (out.reconstructedPeakDb, 2) + " dBTP reconstructed at a ceiling of "
                                 + report.ceilingText + " dB, " + juce::String (out.reconstructedPeakDb - *options.maxTruePeakDb, 2)
                                 + " dB over");

        if (settings.stageIsActive ("LByp") && ! options.maxTruePeakDb && out.reconstructedPeakDb > report.ceilingDb + 0.05)
            report.warnings.add ("true peak " + formatDb (out.reconstructedPeakDb, 2) + " dBTP (reconstructed) is above the "
                                 + "limiter ceiling of " + report.ceilingText + " dB: the limiter holds sample peaks; "
                                 + "--max-true-peak lowers the ceiling until the true peak fits");

        if (report.outputGainDb != 0.0 && options.saveStateFile.isNotEmpty())
            report.warnings.add ("the saved state holds the limiter's drive and ceiling, not the output gain of "
                                 + formatDb (report.outputGainDb, 2) + " dB, which the renderer applies after the plug-in; "
                                 + "the note beside the state (" + juce::File (options.saveStateFile).getFileName()
                                 + ".txt) says so");

        if (result.clippedSamples > 0)
            report.warnings.add (juce::String (result.clippedSamples) + " samples above full scale were clipped in the "
                                 + format.describeSamples() + " output");
        else if (format.floatingPoint && out.samplePeakDb > 0.0)
            report.warnings.add ("samples above 0 dBFS (peak " + formatDb (out.samplePeakDb, 2)
                                 + " dBFS) clip when the float output is converted to a fixed-point format");
    }

    /** The limiter's drive and ceiling (normalised) and the gain after the chain, for a pass. */
    struct LimiterSetting
    {
        float drive;
        float ceiling;
        double outputGainDb;
    };

    /** Searches for the setting that meets the options' loudness and true-peak targets, starting
        from `start`, and records in the report how near each target came. */
    LimiterSetting meetTargets (const RenderOptions& options, const AudioInput& input, PassRunner& runner,
                                const LimiterSetting& start, FileReport& report)
    {
        const LinearRange driveRange (OSK::LGain), ceilingRange (OSK::LCeil);
        const auto seconds = static_cast<double> (input.getLength()) / input.getSampleRate();

        TargetRequest request;
        request.loudnessLufs = seconds >= shortestMeasurableSeconds ? options.targetLufs : std::nullopt;
        request.maxTruePeakDb = options.maxTruePeakDb;
        request.startDriveDb = driveRange.toDb (start.drive);
        request.startCeilingDb = ceilingRange.toDb (start.ceiling);

        TargetSearch search (request, [&] (double driveDb, double ceilingDb, double gainDb)
                             {
                                 const auto& result = runner.render (driveRange.toNormalised (driveDb),
                                                                     ceilingRange.toNormalised (ceilingDb), gainDb);
                                 return ChainMeasurement { result.output.integratedLufs, result.output.reconstructedPeakDb,
                                                           result.output.samplePeakDb,
                                                           result.reductions.limiterDb.value_or (std::nan ("")) };
                             });

        const auto outcome = search.run();

        if (options.targetLufs)
            report.loudnessTarget = TargetResult { *options.targetLufs, outcome.measured.loudnessLufs,
                                                   request.loudnessLufs && outcome.loudnessMet };

        if (options.maxTruePeakDb)
            report.truePeakTarget = TargetResult { *options.maxTruePeakDb, outcome.measured.truePeakDb, outcome.truePeakMet };

        return { driveRange.toNormalised (outcome.driveDb), ceilingRange.toNormalised (outcome.ceilingDb), outcome.outputGainDb };
    }
} // namespace

FileReport renderFile (const FileJob& job, const ChainSettings& settings, const RenderOptions& options,
                       const ProgressCallback& progress)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    AudioInput input (job.input);
    const auto format = chooseOutputFormat (job.output, input.getSampleRate(), input.getNumChannels(),
                                            input.getBitsPerSample(), input.isFloatingPoint(), options.bits);

    PassRequest base;
    base.settings = &settings;
    base.input = &input;
    base.format = format;
    base.latencyCompensation = options.latencyCompensation;
    base.dither = options.dither;
    base.ditherSeed = seedForName (job.input.getFileName());
    base.monoLoudness = options.monoLoudness;

    const LinearRange driveRange (OSK::LGain), ceilingRange (OSK::LCeil);
    LimiterSetting used { settings.getValue ("LGain"), settings.getValue ("LCeil"), 0.0 };

    PassRunner runner (base, job.output, progress, options.targetLufs.has_value() || options.maxTruePeakDb.has_value());
    FileReport report;

    if (options.targetLufs || options.maxTruePeakDb)
        used = meetTargets (options, input, runner, used, report);

    // The chosen pass is normally the newest; otherwise it is rendered once more.
    runner.render (used.drive, used.ceiling, used.outputGainDb);
    const auto result = runner.finish();

    report.input = job.input;
    report.output = job.output;
    report.inputFormat = input.getFormatName();
    report.inputSamples = OutputFormat { {}, input.getBitsPerSample(), input.isFloatingPoint() }.describeSamples();
    report.outputFormat = format.formatName;
    report.outputSamples = format.describeSamples();
    report.sampleRate = input.getSampleRate();
    report.numChannels = input.getNumChannels();
    report.monoLoudness = options.monoLoudness;
    report.lengthInSamples = input.getLength();
    report.latencyCompensated = options.latencyCompensation;
    report.dithered = options.dither && ! format.floatingPoint;
    report.settings = settings.describe();
    report.driveValue = used.drive;
    report.ceilingValue = used.ceiling;
    report.driveDb = driveRange.toDb (used.drive);
    report.ceilingDb = ceilingRange.toDb (used.ceiling);
    report.driveText = settings.getText ("LGain", used.drive);
    report.ceilingText = settings.getText ("LCeil", used.ceiling);
    report.outputGainDb = used.outputGainDb;
    report.inputFigures = runner.getInputFigures();
    report.outputFigures = result.output;
    report.reductions = result.reductions;
    report.passes = runner.getPasses();
    report.renderSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    addWarnings (report, result, settings, options, format);
    return report;
}

} // namespace KelvaneRender
