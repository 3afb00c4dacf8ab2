/*
 * Turns a FileReport into a text table for people and a whole run of outcomes into JSON. Small
 * helpers format levels (signed, "-inf" for silence), sample rates, durations and padded table
 * rows. number() rounds to three decimals and turns non-finite values into null. runToJson merges
 * each rendered file's reportToJson object with its outcome's status and error, then wraps the
 * files and the run's errors in one ordered object.
 */
#include "FileReport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>

namespace KelvaneRender
{
namespace
{
    /** A level with one decimal and its sign; "-inf" for silence. */
    juce::String level (double value, int decimals = 1)
    {
        // Silence arrives as minus infinity and prints "-inf" instead of a number.
        if (! std::isfinite (value))
            return value < 0.0 ? "-inf" : "+inf";

        const auto text = juce::String (value, decimals);
        // The minus-sign check keeps a zero that prints as "-0.0" from becoming "+-0.0"; 3.0
        // prints "+3.0".
        return value >= 0.0 && ! text.startsWith ("-") ? "+" + text : text;
    }

    juce::String kiloHertz (double sampleRate)
    {
        const auto khz = sampleRate / 1000.0;
        // 48000 prints "48 kHz", and 44100 prints "44.1 kHz".
        return juce::String (khz, khz == std::floor (khz) ? 0 : 1) + " kHz";
    }

    juce::String duration (juce::int64 samples, double sampleRate)
    {
        const auto seconds = static_cast<double> (samples) / sampleRate;
        const auto minutes = static_cast<int> (seconds / 60.0);
        // Seconds are padded to five characters: 5 s gives "0:05.00", and 75.5 s gives "1:15.50".
        return juce::String (minutes) + ":" + juce::String (seconds - 60.0 * minutes, 2).paddedLeft ('0', 5);
    }

    juce::String row (const juce::String& name, const juce::String& in, const juce::String& out, const juce::String& unit)
    {
        // Column widths are 16, 8 and 10. trimEnd drops the trailing spaces when the unit is
        // empty, as in the header row.
        return ("  " + name.paddedRight (' ', 16) + in.paddedLeft (' ', 8) + out.paddedLeft (' ', 10) + "  " + unit).trimEnd() + "\n";
    }

    juce::String channelText (const FileReport& r)
    {
        // Any channel count other than one is labelled stereo.
        if (r.numChannels != 1)
            return "stereo";

        return r.monoLoudness == MonoLoudness::dualMono ? "mono (loudness as dual mono)" : "mono (loudness as one channel)";
    }

    juce::String reduction (const char* name, const std::optional<double>& db)
    {
        // An empty value means the stage was bypassed.
        return juce::String (name) + " " + (db ? juce::String (*db, 1) + " dB" : juce::String ("bypassed"));
    }

    juce::String targetLine (const char* name, const TargetResult& target, const char* unit, int passes)
    {
        // The pass count is the file's total, so both target lines show the same number.
        return "  " + juce::String (name).paddedRight (' ', 16) + level (target.target) + " " + unit + ": "
             + (target.met ? "met" : "NOT met") + " (" + level (target.achieved, 2) + " " + unit + ", "
             + juce::String (passes) + (passes == 1 ? " pass" : " passes") + ")\n";
    }

    using Json = nlohmann::ordered_json;

    /** A number for JSON, with at most three decimals, as a person would write it; whole numbers
        without a fraction, and null for the minus infinity of silence. */
    Json number (double value)
    {
        if (! std::isfinite (value))
            return nullptr;

        // 1.23456 becomes 1.235. 2.0004 becomes 2 and is written as the integer 2. The 1e15 bound
        // keeps the cast within int64.
        const auto rounded = std::round (value * 1000.0) / 1000.0;

        if (rounded == std::floor (rounded) && std::abs (rounded) < 1.0e15)
            return static_cast<std::int64_t> (rounded);

        return rounded;
    }

    Json number (const std::optional<double>& value)
    {
        // An empty optional becomes null, the same as silence.
        return value ? number (*value) : Json (nullptr);
    }

    Json text (const juce::String& value)
    {
        return value.toStdString();
    }

    Json figuresToJson (const LoudnessFigures& figures)
    {
        return Json { { "integratedLufs", number (figures.integratedLufs) },
                      { "loudnessRangeLu", number (figures.loudnessRangeLu) },
                      { "samplePeakDbfs", number (figures.samplePeakDb) },
                      { "truePeakDbtp", number (figures.truePeakDb) },
                      { "reconstructedPeakDbtp", number (figures.reconstructedPeakDb) } };
    }

    Json targetToJson (const std::optional<TargetResult>& target)
    {
        if (! target)
            return nullptr;

        return Json { { "target", number (target->target) }, { "achieved", number (target->achieved) }, { "met", target->met } };
    }

    /** One file's report as a JSON object. */
    Json reportToJson (const FileReport& r)
    {
        // ordered_json keeps keys in insertion order, so the output follows the order of these
        // assignments.
        Json object;
        object["input"] = text (r.input.getFullPathName());
        object["output"] = text (r.output.getFullPathName());
        object["inputFormat"] = text (r.inputFormat + " " + r.inputSamples);
        object["outputFormat"] = text (r.outputFormat + " " + r.outputSamples);
        object["sampleRate"] = number (r.sampleRate);
        object["channels"] = r.numChannels;

        // How the loudness of a mono file was counted; stereo files have one way only.
        object["monoLoudness"] = r.numChannels != 1 ? Json (nullptr)
                                                    : Json (r.monoLoudness == MonoLoudness::dualMono ? "dual" : "single");
        object["lengthSamples"] = static_cast<std::int64_t> (r.lengthInSamples);
        object["latencyCompensated"] = r.latencyCompensated;
        object["dithered"] = r.dithered;
        object["settings"] = Json { { "description", text (r.settings) },
                                    { "limiterDriveDb", number (r.driveDb) },
                                    { "limiterCeilingDb", number (r.ceilingDb) } };
        object["outputGainDb"] = number (r.outputGainDb);
        object["inputAnalysis"] = figuresToJson (r.inputFigures);
        object["outputAnalysis"] = figuresToJson (r.outputFigures);
        object["largestGainReductionDb"] = Json { { "expander", number (r.reductions.expanderDb) },
                                                  { "compressor", number (r.reductions.compressorDb) },
                                                  { "limiter", number (r.reductions.limiterDb) } };
        object["loudnessTarget"] = targetToJson (r.loudnessTarget);
        object["truePeakTarget"] = targetToJson (r.truePeakTarget);
        object["passes"] = r.passes;
        object["renderSeconds"] = number (r.renderSeconds);
        // warnings is always an array, empty when there are none.
        object["warnings"] = Json::array();

        for (const auto& warning : r.warnings)
            object["warnings"].push_back (text (warning));

        return object;
    }
} // namespace

juce::String formatReportTable (const FileReport& r)
{
    juce::String text;
    text << r.input.getFileName() << " -> " << r.output.getFullPathName() << "\n";
    text << "  " << r.inputFormat << " " << r.inputSamples << " -> " << r.outputFormat << " " << r.outputSamples
         << (r.dithered ? " (TPDF dither)" : "") << ", " << kiloHertz (r.sampleRate) << ", " << channelText (r) << ", " << duration (r.lengthInSamples, r.sampleRate)
         << (r.latencyCompensated ? "" : ", latency kept") << "\n";
    text << "  Settings        " << r.settings << "\n";
    text << "  Limiter         drive " << r.driveText << " dB, ceiling " << r.ceilingText << " dB\n";

    // A zero output gain leaves the line out.
    if (r.outputGainDb != 0.0)
        text << "  Output gain     " << level (r.outputGainDb, 2) << " dB after the chain\n";

    text << row ("", "input", "output", "");
    text << row ("Integrated", level (r.inputFigures.integratedLufs), level (r.outputFigures.integratedLufs), "LUFS");
    // Loudness range is unsigned, so it bypasses level().
    text << row ("Loudness range", juce::String (r.inputFigures.loudnessRangeLu, 1), juce::String (r.outputFigures.loudnessRangeLu, 1), "LU");
    text << row ("Sample peak", level (r.inputFigures.samplePeakDb), level (r.outputFigures.samplePeakDb), "dBFS");
    text << row ("True peak", level (r.inputFigures.truePeakDb), level (r.outputFigures.truePeakDb), "dBTP");
    text << row ("Reconstructed", level (r.inputFigures.reconstructedPeakDb, 2), level (r.outputFigures.reconstructedPeakDb, 2),
                 "dBTP (16x sinc)");
    text << "  Gain reduction  " << reduction ("expander", r.reductions.expanderDb) << ", "
         << reduction ("compressor", r.reductions.compressorDb) << ", " << reduction ("limiter", r.reductions.limiterDb)
         << " (largest)\n";

    if (r.loudnessTarget)
        text << targetLine ("Loudness target", *r.loudnessTarget, "LUFS", r.passes);

    if (r.truePeakTarget)
        text << targetLine ("True-peak limit", *r.truePeakTarget, "dBTP", r.passes);

    const auto seconds = static_cast<double> (r.lengthInSamples) / r.sampleRate;
    // Speed is file length over render time. The 1 ms floor avoids a division by zero: a 12 s file
    // rendered in 0.5 s shows "24x real time".
    text << "  Time            " << juce::String (r.renderSeconds, 2) << " s, "
         << juce::String (juce::roundToInt (seconds / std::max (r.renderSeconds, 1.0e-3))) << "x real time, " << juce::String (r.passes)
         << (r.passes == 1 ? " pass" : " passes") << "\n";

    return text;
}

juce::String runToJson (const std::vector<FileOutcome>& outcomes, const juce::StringArray& errors)
{
    auto files = Json::array();

    for (const auto& outcome : outcomes)
    {
        // A rendered file carries its whole report; any other its names, and its error if any.
        auto file = outcome.report ? reportToJson (*outcome.report) : Json::object();
        file["input"] = text (outcome.input.getFullPathName());
        file["output"] = text (outcome.output.getFullPathName());
        file["status"] = text (outcome.status);
        // An empty error code writes null instead of an object.
        file["error"] = outcome.errorCode.isEmpty()
                          ? Json (nullptr)
                          : Json { { "code", text (outcome.errorCode) }, { "message", text (outcome.errorMessage) } };
        files.push_back (std::move (file));
    }

    auto errorList = Json::array();

    for (const auto& error : errors)
        errorList.push_back (text (error));

    // The run object keeps this key order; dump writes it with two-space indentation, keeps
    // non-ASCII text unescaped and adds a final newline.
    const Json run { { "tool", "kelvane-render" },
                     { "version", KELVANE_RENDER_VERSION },
                     { "files", std::move (files) },
                     { "errors", std::move (errorList) } };

    // A file name need not be valid UTF-8 on Linux; such bytes are written as U+FFFD, not refused.
    return juce::String::fromUTF8 (run.dump (2, ' ', false, Json::error_handler_t::replace).c_str()) + "\n";
}

} // namespace KelvaneRender
