// Loudness targets and true-peak limits, checked by measuring the files written.

#include "ChainSettings.h"
#include "DemoPiece.h"
#include "FileRenderer.h"
#include "LoudnessMeter.h"
#include "RenderTestSupport.h"
#include "TargetSearch.h"

#include <gtest/gtest.h>

using namespace KelvaneRenderTest;

namespace
{
KelvaneRender::LoudnessFigures measureFile (const juce::File& file)
{
    const auto contents = readAudioFile (file);
    KelvaneRender::LoudnessMeter meter (contents.audio.getNumChannels(), contents.sampleRate);
    meter.addFrames (contents.audio.getArrayOfReadPointers(), contents.audio.getNumSamples());
    return meter.getFigures();
}

/** The demo piece, 8 s of music-like material, as a 24-bit file. */
juce::File writeMusic (const ScratchFolder& folder)
{
    const auto file = folder.file ("music.wav");
    writeAudioFile (file, KelvaneRender::makeDemoPiece (44100.0, 8.0), 44100.0, 24);
    return file;
}

juce::var readJson (const juce::File& file)
{
    return juce::JSON::parse (file.loadFileAsString())["files"][0];
}

/** What the tests' own reconstruction may read above the renderer's: its 24-bit file and the two
    reconstructions' handling of the last fraction of the band below Nyquist. */
constexpr double reconstructionSlack = 0.01;

/** LU either side of a loudness target that count as on it. */
constexpr double loudnessTolerance = 0.1;
} // namespace

TEST (RenderTargets, LoudnessTargetIsMetWithinATenthOfALu)
{
    ScratchFolder folder;
    const auto music = writeMusic (folder);

    // From the neutral program (the drive is plain gain at first) and from a hard-working one.
    const std::vector<std::pair<const char*, double>> cases { { "Default", -14.0 }, { "Default", -9.0 }, { "Eisbock", -10.0 } };

    for (const auto& [program, target] : cases)
    {
        const auto run = runRender ({ music.getFullPathName(), folder.file ("out.wav").getFullPathName(), "--program", program,
                                      "--target-lufs", juce::String (target), "--report-json",
                                      folder.file ("report.json").getFullPathName(), "-q" });
        ASSERT_EQ (run.exitCode, 0) << program << " " << target << ": " << run.output;

        EXPECT_NEAR (measureFile (folder.file ("out.wav")).integratedLufs, target, 0.1) << program << " " << target;

        const auto report = readJson (folder.file ("report.json"));
        EXPECT_TRUE (static_cast<bool> (report["loudnessTarget"]["met"])) << program << " " << target;
        EXPECT_NEAR (static_cast<double> (report["outputAnalysis"]["integratedLufs"]), target, 0.1);
    }
}

TEST (RenderTargets, MaxTruePeakLeavesNoPeakAboveTheLimit)
{
    ScratchFolder folder;
    const auto music = writeMusic (folder);

    // Driven 20 dB into the limiter, whose sample-peak ceiling lets inter-sample peaks through.
    const juce::StringArray hard { music.getFullPathName(), folder.file ("hard.wav").getFullPathName(), "--program", "Eisbock",
                                   "--set", "LGain=20", "-q" };
    ASSERT_EQ (runRender (hard).exitCode, 0);
    ASSERT_GT (measureFile (folder.file ("hard.wav")).truePeakDb, 0.0);

    auto limited = hard;
    limited.set (1, folder.file ("limited.wav").getFullPathName());
    limited.addArray ({ "--max-true-peak", "-1" });
    const auto run = runRender (limited);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Checked against the tests' own reconstruction of the file, not the renderer's meter.
    const auto peak = bandLimitedPeakDb (readAudioFile (folder.file ("limited.wav")).audio);
    EXPECT_LE (peak, -1.0 + reconstructionSlack);
    EXPECT_GE (peak, -1.1) << "the ceiling came down further than needed";
}

TEST (RenderTargets, MaxTruePeakHoldsForTheReconstructedSignalNearNyquist)
{
    // Dense tones between 0.4 and 0.5 of the rate over music, driven hard into the limiter: the
    // peaks between samples that BS.1770's 4x interpolation reads low. The written file's own
    // band-limited reconstruction must stay under the limit.
    for (const auto rate : { 44100.0, 48000.0 })
    {
        ScratchFolder folder;
        auto audio = KelvaneRender::makeDemoPiece (rate, 4.0);
        addTones (audio, rate, 0.4, 0.5, 40, 0.01, 11);
        const auto input = folder.file ("bright.wav");
        writeAudioFile (input, audio, rate, 24);

        const auto run = runRender ({ input.getFullPathName(), folder.file ("out.wav").getFullPathName(), "--program", "Eisbock",
                                      "--set", "LGain=20", "--max-true-peak", "-1", "--report-json",
                                      folder.file ("report.json").getFullPathName(), "-q" });
        ASSERT_EQ (run.exitCode, 0) << rate << ": " << run.output;

        const auto peak = bandLimitedPeakDb (readAudioFile (folder.file ("out.wav")).audio);
        EXPECT_LE (peak, -1.0 + reconstructionSlack) << rate;

        // The report gives both readings: the guarantee, and BS.1770's, which reads lower here.
        const auto report = readJson (folder.file ("report.json"));
        const auto reported = static_cast<double> (report["outputAnalysis"]["reconstructedPeakDbtp"]);
        EXPECT_NEAR (reported, peak, 0.02) << rate;
        EXPECT_LT (static_cast<double> (report["outputAnalysis"]["truePeakDbtp"]), reported) << rate;
        EXPECT_NEAR (static_cast<double> (report["truePeakTarget"]["achieved"]), reported, 0.001) << rate;
    }
}

TEST (RenderTargets, TargetsBelowWhatTheChainGivesComeFromAnOutputGain)
{
    // Eisbock drives the limiter: at its own drive it gives about -10 LUFS, at a drive of 0 dB
    // still about -12.5, and under -1 dBTP no lower than about -14.5 without a gain. Lower targets
    // need a gain after the chain, which must keep the limit too.
    ScratchFolder folder;
    const auto music = writeMusic (folder);

    struct Case
    {
        double lufs;
        const char* maxTruePeak; ///< empty for none
    };

    for (const auto& c : { Case { -23.0, "" }, Case { -18.0, "-1" }, Case { -16.0, "-1" } })
    {
        juce::StringArray arguments { music.getFullPathName(), folder.file ("out.wav").getFullPathName(), "--program", "Eisbock",
                                      "--target-lufs", juce::String (c.lufs), "--report-json",
                                      folder.file ("report.json").getFullPathName() };

        if (*c.maxTruePeak != 0)
            arguments.addArray ({ "--max-true-peak", c.maxTruePeak });

        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << c.lufs << ": " << run.output;

        const auto output = readAudioFile (folder.file ("out.wav")).audio;
        EXPECT_NEAR (measureFile (folder.file ("out.wav")).integratedLufs, c.lufs, loudnessTolerance) << c.lufs;

        if (*c.maxTruePeak != 0)
        {
            EXPECT_LE (bandLimitedPeakDb (output), juce::String (c.maxTruePeak).getDoubleValue() + reconstructionSlack) << c.lufs;
        }

        const auto report = readJson (folder.file ("report.json"));
        const auto gain = static_cast<double> (report["outputGainDb"]);
        EXPECT_LT (gain, 0.0) << c.lufs;
        EXPECT_TRUE (run.output.contains ("Output gain     " + juce::String (gain, 2) + " dB")) << run.output;
    }
}

TEST (RenderTargets, ShortFilesKeepTheTruePeakLimit)
{
    // Integrated loudness needs 0.4 s; a shorter file has none, but its peak can still be held.
    ScratchFolder folder;

    struct Case
    {
        const char* name;
        int length;
        bool withLoudnessTarget;
    };

    for (const auto& c : { Case { "0.2 s of a full-scale tone", 8820, false }, Case { "0.2 s of a full-scale tone, with a loudness target", 8820, true },
                           Case { "one full-scale sample", 1, false }, Case { "one full-scale sample, with a loudness target", 1, true } })
    {
        auto audio = silence (2, c.length);

        if (c.length == 1)
            audio.setSample (0, 0, 1.0);
        else
            addSine (audio, 997.0, 44100.0, 1.0);

        const auto input = folder.file ("short.wav");
        writeAudioFile (input, audio, 44100.0, 24);

        juce::StringArray arguments { input.getFullPathName(), folder.file ("out.wav").getFullPathName(), "--max-true-peak", "-1" };

        if (c.withLoudnessTarget)
            arguments.addArray ({ "--target-lufs", "-14" });

        const auto run = runRender (arguments);

        // A loudness target that cannot be measured is missed, and said to be so.
        EXPECT_EQ (run.exitCode, c.withLoudnessTarget ? 3 : 0) << c.name << ": " << run.output;
        EXPECT_EQ (run.output.contains ("cannot be measured"), c.withLoudnessTarget) << c.name << ": " << run.output;
        EXPECT_FALSE (run.output.contains ("silent")) << c.name << ": " << run.output;
        EXPECT_LE (bandLimitedPeakDb (readAudioFile (folder.file ("out.wav")).audio), -1.0 + reconstructionSlack) << c.name;
    }
}

TEST (RenderTargets, BothTargetsHoldTogether)
{
    ScratchFolder folder;
    const auto music = writeMusic (folder);
    const auto run = runRender ({ music.getFullPathName(), folder.file ("out.wav").getFullPathName(), "--program", "Eisbock",
                                  "--target-lufs", "-13", "--max-true-peak", "-1", "-q" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto figures = measureFile (folder.file ("out.wav"));
    EXPECT_NEAR (figures.integratedLufs, -13.0, 0.1);
    EXPECT_LE (figures.truePeakDb, -1.0);
}

TEST (RenderTargets, AnUnreachableTargetIsReportedPlainly)
{
    ScratchFolder folder;
    const auto music = writeMusic (folder);
    const auto run = runRender ({ music.getFullPathName(), folder.file ("out.wav").getFullPathName(), "--program", "Eisbock",
                                  "--target-lufs", "-3", "--max-true-peak", "-1", "--report-json",
                                  folder.file ("report.json").getFullPathName(), "-q" });

    EXPECT_EQ (run.exitCode, 3) << run.output;
    EXPECT_TRUE (run.output.contains ("loudness target -3.0 LUFS cannot be reached under a ceiling of")) << run.output;
    EXPECT_TRUE (run.output.contains ("LU short")) << run.output;

    // The best the chain can do is still written, and the true-peak limit still holds.
    const auto report = readJson (folder.file ("report.json"));
    EXPECT_FALSE (static_cast<bool> (report["loudnessTarget"]["met"]));
    EXPECT_TRUE (static_cast<bool> (report["truePeakTarget"]["met"]));
    EXPECT_LE (measureFile (folder.file ("out.wav")).truePeakDb, -1.0);
}

// With targets the passes share one output meter and leave BS.1770's true peak to the file that
// is kept: the report must still read exactly what that file holds.
TEST (RenderTargets, TheReportMeasuresInputOutputAndStages)
{
    ScratchFolder folder;
    const auto music = writeMusic (folder);

    for (const auto& targets : { juce::StringArray(), juce::StringArray { "--target-lufs", "-13", "--max-true-peak", "-1" } })
    {
        juce::StringArray arguments { music.getFullPathName(), folder.file ("out.wav").getFullPathName(), "--program", "Eisbock",
                                      "--report-json", folder.file ("report.json").getFullPathName() };
        arguments.addArray (targets);
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        for (const auto* row : { "Integrated", "Loudness range", "Sample peak", "True peak", "Gain reduction", "compressor" })
            EXPECT_TRUE (run.output.contains (row)) << row << "\n" << run.output;

        const auto report = readJson (folder.file ("report.json"));
        const auto input = measureFile (music);
        const auto output = measureFile (folder.file ("out.wav"));
        const auto context = targets.joinIntoString (" ");
        EXPECT_NEAR (static_cast<double> (report["inputAnalysis"]["integratedLufs"]), input.integratedLufs, 0.001) << context;
        EXPECT_NEAR (static_cast<double> (report["inputAnalysis"]["truePeakDbtp"]), input.truePeakDb, 0.001) << context;
        EXPECT_NEAR (static_cast<double> (report["outputAnalysis"]["integratedLufs"]), output.integratedLufs, 0.001) << context;
        EXPECT_NEAR (static_cast<double> (report["outputAnalysis"]["samplePeakDbfs"]), output.samplePeakDb, 0.001) << context;
        EXPECT_NEAR (static_cast<double> (report["outputAnalysis"]["loudnessRangeLu"]), output.loudnessRangeLu, 0.001) << context;
        EXPECT_NEAR (static_cast<double> (report["outputAnalysis"]["truePeakDbtp"]), output.truePeakDb, 0.001) << context;
        EXPECT_NEAR (static_cast<double> (report["outputAnalysis"]["reconstructedPeakDbtp"]), output.reconstructedPeakDb, 0.001)
            << context;

        // Eisbock compresses hard and drives the limiter; its expander stays at 1:1.
        EXPECT_GT (static_cast<double> (report["largestGainReductionDb"]["compressor"]), 3.0) << context;
        EXPECT_GT (static_cast<double> (report["largestGainReductionDb"]["limiter"]), 0.5) << context;
        EXPECT_EQ (static_cast<double> (report["largestGainReductionDb"]["expander"]), 0.0) << context;
    }
}

TEST (RenderTargets, TheExpandersReductionCountsOnlyWhereThereIsSignal)
{
    // Digital silence drives the expander's detector to its floor, where its gain means nothing;
    // a file that starts with silence, and one that is nothing but, must not report hundreds of dB.
    ScratchFolder folder;
    auto music = silence (2, 2 * 44100);
    auto tone = silence (2, 44100);
    addSine (tone, 440.0, 44100.0, 0.1);

    for (int c = 0; c < 2; ++c)
        music.copyFrom (c, 44100, tone, c, 0, 44100);

    writeAudioFile (folder.file ("late.wav"), music, 44100.0, 24);
    writeAudioFile (folder.file ("silent.wav"), silence (2, 44100), 44100.0, 24);

    const auto expanderReduction = [&folder] (const char* name)
    {
        const auto run = runRender ({ folder.file (name).getFullPathName(), folder.file ("out.wav").getFullPathName(),
                                      "--set", "Thresh=-30", "--set", "Ratio=4", "--report-json",
                                      folder.file ("report.json").getFullPathName(), "-q" });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return static_cast<double> (readJson (folder.file ("report.json"))["largestGainReductionDb"]["expander"]);
    };

    // The tone sits 10 dB above the threshold: the soft knee takes a little off it.
    EXPECT_LT (expanderReduction ("late.wav"), 6.0);
    EXPECT_EQ (expanderReduction ("silent.wav"), 0.0);
}

TEST (RenderTargets, TheSavedStateIsWhatTheTargetedRenderUsed)
{
    // Rendering again with the state a targeted render saved gives the same file, without targets.
    // (-12 LUFS lies at the edge of what this piece reaches under a -1 dBTP reconstructed peak.)
    ScratchFolder folder;
    const auto music = writeMusic (folder);
    const auto state = folder.file ("used.state").getFullPathName();

    const auto targeted = runRender ({ music.getFullPathName(), folder.file ("targeted.wav").getFullPathName(), "--program",
                                       "Default", "--target-lufs", "-13", "--max-true-peak", "-1", "--save-state", state, "-q" });
    ASSERT_EQ (targeted.exitCode, 0) << targeted.output;

    const auto again = runRender ({ music.getFullPathName(), folder.file ("again.wav").getFullPathName(), "--state", state, "-q" });
    ASSERT_EQ (again.exitCode, 0) << again.output;

    const auto first = measureFile (folder.file ("targeted.wav")), second = measureFile (folder.file ("again.wav"));
    EXPECT_NEAR (second.integratedLufs, -13.0, 0.1);
    EXPECT_NEAR (second.integratedLufs, first.integratedLufs, 0.01);
    EXPECT_NEAR (second.truePeakDb, first.truePeakDb, 0.01);
    EXPECT_TRUE (folder.file ("used.state.txt").loadFileAsString().contains ("Output gain:       0.00 dB"));

    // A target below what the program gives at drive 0 takes an output gain, which no state can
    // hold: the note beside the state gives it.
    const auto quieter = runRender ({ music.getFullPathName(), folder.file ("quieter.wav").getFullPathName(), "--program",
                                      "Eisbock", "--target-lufs", "-23", "--save-state", state, "-q" });
    ASSERT_EQ (quieter.exitCode, 0) << quieter.output;
    const auto note = folder.file ("used.state.txt").loadFileAsString();
    EXPECT_TRUE (note.contains ("Output gain:       -")) << note;
    EXPECT_TRUE (note.contains ("set a gain after Kelvane")) << note;

    // Several files may each need their own drive: one state cannot hold them all.
    const auto otherMusic = folder.file ("music2.wav");
    ASSERT_TRUE (music.copyFileTo (otherMusic));
    ASSERT_TRUE (folder.file ("out").createDirectory());
    const auto batch = runRender ({ music.getFullPathName(), otherMusic.getFullPathName(), "--out-dir",
                                    folder.file ("out").getFullPathName(), "--target-lufs", "-14", "--save-state", state });
    EXPECT_EQ (batch.exitCode, 2) << batch.output;
    EXPECT_TRUE (batch.output.contains ("one at a time")) << batch.output;
}

TEST (RenderTargets, AMonoFileMeetsItsTargetAsOtherMetersReadIt)
{
    // A mono file is measured as one channel, as BS.1770 and the platforms do; dual mono, 3 LU
    // louder, only when asked for. The report names the convention.
    ScratchFolder folder;
    const auto stereo = KelvaneRender::makeDemoPiece (44100.0, 8.0);
    juce::AudioBuffer<double> mono (1, stereo.getNumSamples());
    mono.copyFrom (0, 0, stereo, 0, 0, stereo.getNumSamples());
    mono.addFrom (0, 0, stereo, 1, 0, stereo.getNumSamples());
    mono.applyGain (0.3);
    writeAudioFile (folder.file ("mono.wav"), mono, 44100.0, 24);

    struct Case
    {
        std::vector<const char*> convention;
        const char* reported;
        double readAsOneChannel; ///< the target's reading on a one-channel BS.1770 meter
    };

    for (const auto& c : { Case { {}, "single", -16.0 }, Case { { "--mono-loudness", "dual" }, "dual", -19.0103 } })
    {
        juce::StringArray arguments { folder.file ("mono.wav").getFullPathName(), folder.file ("out.wav").getFullPathName(),
                                      "--target-lufs", "-16", "--report-json", folder.file ("report.json").getFullPathName() };

        for (const auto* word : c.convention)
            arguments.add (word);

        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << c.reported << ": " << run.output;
        EXPECT_TRUE (run.output.contains (juce::String ("mono (loudness as ") + (c.convention.empty() ? "one channel)" : "dual mono)")))
            << run.output;

        EXPECT_NEAR (measureFile (folder.file ("out.wav")).integratedLufs, c.readAsOneChannel, 0.1) << c.reported;
        EXPECT_EQ (readJson (folder.file ("report.json"))["monoLoudness"].toString(), c.reported);
    }
}

TEST (RenderTargets, ProgressIsOneBarAcrossEveryPass)
{
    // A target search renders the file several times: the bar must run once from 0 to 1 over all
    // the passes, never back to 0 at a new pass, and name the pass under way.
    ScratchFolder folder;
    const auto music = writeMusic (folder);
    KelvaneRender::RenderOptions options;
    options.inputs.add (music.getFullPathName());
    options.output = folder.file ("out.wav").getFullPathName();
    options.program = "Eisbock";
    options.targetLufs = -14.0;
    options.maxTruePeakDb = -1.0;
    const KelvaneRender::ChainSettings settings (options);

    std::vector<std::pair<double, juce::String>> seen;
    const auto report = KelvaneRender::renderFile ({ music, folder.file ("out.wav") }, settings, options,
                                                   [&seen] (double fraction, const juce::String& stage, double)
                                                   { seen.emplace_back (fraction, stage); });
    ASSERT_GT (report.passes, 1);
    ASSERT_FALSE (seen.empty());

    for (size_t k = 1; k < seen.size(); ++k)
        EXPECT_GE (seen[k].first, seen[k - 1].first) << seen[k].second;

    EXPECT_LT (seen.front().first, 0.5);
    EXPECT_LE (seen.back().first, 1.0);
    EXPECT_EQ (seen.front().second, "pass 1 of at most " + juce::String (KelvaneRender::TargetSearch::maxPasses));
    EXPECT_EQ (seen.back().second, "pass " + juce::String (report.passes) + " of at most "
                                       + juce::String (KelvaneRender::TargetSearch::maxPasses));
}
