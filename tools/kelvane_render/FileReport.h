#pragma once

#include "ChainRenderer.h"
#include "LoudnessMeter.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace KelvaneRender
{
/** One target and how close the output came. */
struct TargetResult
{
    double target = 0.0;
    double achieved = 0.0;
    bool met = false;
};

/** Everything the renderer reports about one file. */
struct FileReport
{
    juce::File input, output;
    juce::String inputFormat, outputFormat;        ///< "WAV", "AIFF", "FLAC"
    juce::String inputSamples, outputSamples;      ///< "24-bit", "32-bit float"
    double sampleRate = 0.0;
    int numChannels = 0;
    MonoLoudness monoLoudness = MonoLoudness::singleChannel; ///< how a mono file was measured
    juce::int64 lengthInSamples = 0;
    bool latencyCompensated = true;
    bool dithered = false;

    juce::String settings;      ///< what the settings are made of
    juce::String driveText;     ///< the limiter drive ("LGain") used, as the plug-in shows it
    juce::String ceilingText;   ///< the limiter ceiling ("LCeil") used
    double driveDb = 0.0;
    double ceilingDb = 0.0;
    float driveValue = 0.0f;    ///< the drive and ceiling used, normalised as the parameters hold them
    float ceilingValue = 0.0f;
    double outputGainDb = 0.0;  ///< the renderer's gain after the chain (0 unless a target needed it)

    LoudnessFigures inputFigures, outputFigures;
    StageReductions reductions;

    std::optional<TargetResult> loudnessTarget; ///< --target-lufs, in LUFS
    std::optional<TargetResult> truePeakTarget; ///< --max-true-peak, in dBTP of the reconstructed peak
    int passes = 1;
    double renderSeconds = 0.0; ///< the time the file took, every pass and measurement included

    juce::StringArray warnings;

    /** True unless a target was missed. */
    [[nodiscard]] bool targetsMet() const noexcept
    {
        return (! loudnessTarget || loudnessTarget->met) && (! truePeakTarget || truePeakTarget->met);
    }
};

/** What became of one file of a run. */
struct FileOutcome
{
    juce::File input, output;
    juce::String status;                  ///< "rendered", "targetMissed", "failed", "interrupted" or "kept"
    std::optional<FileReport> report;     ///< for a rendered file
    juce::String errorCode, errorMessage; ///< for a file that was not (a RenderError's code)
};

/** The report as a table for the terminal. */
[[nodiscard]] juce::String formatReportTable (const FileReport& report);

/** The JSON document of a whole run (docs/report-schema.json describes it): every file given,
    with its status, its report or its error, and the errors as lines. */
[[nodiscard]] juce::String runToJson (const std::vector<FileOutcome>& files, const juce::StringArray& errors);

} // namespace KelvaneRender
