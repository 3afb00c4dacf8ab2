// kelvane-render: masters audio files from the command line through the same KelvaneProcessor
// that the plug-ins ship, hosted in process. See usageText() in RenderOptions.cpp.

#include "AtomicFile.h"
#include "BatchRender.h"
#include "ChainSettings.h"
#include "DemoPiece.h"
#include "FileReport.h"
#include "Interruption.h"
#include "ProgressDisplay.h"
#include "RenderError.h"
#include "RenderOptions.h"
#include "StandardStreams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <malloc.h>

namespace
{
using namespace KelvaneRender;

/** The exit statuses, from best to worst news. */
enum ExitStatus
{
    success = 0,
    fileFailed = 1,   ///< at least one file could not be rendered
    badCommand = 2,   ///< the command or its settings are wrong; nothing was rendered
    targetMissed = 3, ///< every file was rendered, but a loudness or true-peak target was not met
    // A signal that stops a render gives 128 + its number, as a shell expects.
};

bool targetsChooseTheLimiter (const RenderOptions& options)
{
    return options.targetLufs.has_value() || options.maxTruePeakDb.has_value();
}

void saveState (const RenderOptions& options, const juce::MemoryBlock& state)
{
    AtomicFile::replaceWithData (juce::File::getCurrentWorkingDirectory().getChildFile (options.saveStateFile),
                                 state.getData(), state.getSize());
}

/** Beside a state saved after a target: what the render used that a state cannot hold, the
    output gain after the chain, and what the state does hold, for whoever loads it in a host. */
void saveStateNote (const RenderOptions& options, const FileReport& used)
{
    juce::String note;
    note << "Kelvane state saved by kelvane-render " << KELVANE_RENDER_VERSION << " after rendering\n"
         << used.input.getFullPathName() << "\n\n"
         << "Settings:          " << used.settings << "\n"
         << "Limiter drive:     " << used.driveText << " dB (LGain, in the state)\n"
         << "Limiter ceiling:   " << used.ceilingText << " dB (LCeil, in the state)\n"
         << "Output gain:       " << juce::String (used.outputGainDb, 2) << " dB after the plug-in (not in the state";

    if (used.outputGainDb != 0.0)
        note << ": in a host, set a gain after Kelvane to this value";

    note << ")\n";

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.saveStateFile + ".txt");
    AtomicFile::replaceWithData (file, note.toRawUTF8(), note.getNumBytesAsUTF8());
}

/** Settings that make the targets meaningless are refused before any rendering. */
void checkTargetsCanWork (const RenderOptions& options, const ChainSettings& settings)
{
    if (! options.targetLufs && ! options.maxTruePeakDb)
        return;

    if (! settings.stageIsActive ("LByp"))
        throw RenderError ("--target-lufs and --max-true-peak work through the limiter, which these settings switch off "
                           "(Power=" + settings.getText ("Power").toStdString() + ", LByp=" + settings.getText ("LByp").toStdString()
                           + "); add --set Power=On --set LByp=Off");
}

/** What a run sets up before it renders anything. */
struct RunPlan
{
    std::unique_ptr<ChainSettings> settings;
    std::unique_ptr<StandardStreams> streams;
    std::vector<FileJob> jobs;
};

/** Everything before the renders: the standard streams, the demo piece, the settings and the
    listings they give, the files to render and a state to save now. Scratch files take the
    place of "-" (standard input or output) in `options`. Fills `plan` as it goes, so what was
    set up before a failure lives as long as a finished plan would. Throws RenderError for a
    command that cannot work. */
void planRun (RenderOptions& options, ProgressDisplay& display, RunPlan& plan)
{
    plan.streams = std::make_unique<StandardStreams> (options);

    if (plan.streams->writesStandardOutput())
        display.printOnlyToErrorStream();

    if (options.demoFile.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.demoFile);
        writeDemoPiece (file);

        if (! options.quiet)
            display.print ("Wrote the demo piece to " + file.getFullPathName() + "\n");
    }

    plan.settings = std::make_unique<ChainSettings> (options);
    checkTargetsCanWork (options, *plan.settings);

    if (options.listPrograms)
        display.print (ChainSettings::listPrograms());

    if (options.listParameters)
        display.print (plan.settings->listParameters());

    if (options.rendersFiles())
        plan.jobs = planJobs (options);

    // A target chooses the limiter's drive and ceiling for each file: the state to save is
    // the one the render used, known only afterwards, and only one file's can be saved.
    if (targetsChooseTheLimiter (options) && options.saveStateFile.isNotEmpty() && plan.jobs.size() > 1)
        throw RenderError ("--save-state with a target saves the settings one file was rendered with; "
                           "render the files one at a time to keep each one's");

    if (options.saveStateFile.isNotEmpty() && (! targetsChooseTheLimiter (options) || plan.jobs.empty()))
        saveState (options, plan.settings->getState());
}

/** What goes out after the renders: the one rendered file to standard output, the state a
    target chose with its note, and the JSON report. Throws RenderError at the first that fails. */
void deliverResults (const RenderOptions& options, const RunPlan& plan, const BatchOutcome& outcome)
{
    if (plan.streams->writesStandardOutput() && outcome.reports.size() == 1)
        plan.streams->sendOutput();

    if (targetsChooseTheLimiter (options) && options.saveStateFile.isNotEmpty() && outcome.reports.size() == 1)
    {
        const auto& used = outcome.reports.front();
        saveState (options, plan.settings->getStateWithLimiter (used.driveValue, used.ceilingValue));
        saveStateNote (options, used);
    }

    if (options.reportJsonFile.isNotEmpty())
    {
        const auto json = runToJson (outcome.files, outcome.errors);
        AtomicFile::replaceWithData (juce::File::getCurrentWorkingDirectory().getChildFile (options.reportJsonFile),
                                     json.toRawUTF8(), json.getNumBytesAsUTF8());
    }
}

int run (const juce::StringArray& arguments)
{
    ProgressDisplay quietDisplay (false);
    RenderOptions options;

    try
    {
        options = parseCommandLine (arguments);
    }
    catch (const RenderError& error)
    {
        printError (quietDisplay, error.what());
        return badCommand;
    }

    if (options.showHelp)
    {
        std::cout << usageText();
        return success;
    }

    if (options.showVersion)
    {
        std::cout << "kelvane-render " << KELVANE_RENDER_VERSION << "\n";
        return success;
    }

    ProgressDisplay display (! options.quiet && ProgressDisplay::errorStreamIsTerminal());
    RunPlan plan;

    try
    {
        planRun (options, display, plan);
    }
    catch (const RenderError& error)
    {
        printError (display, error.what());
        return badCommand;
    }

    if (plan.jobs.empty())
        return success;

    const auto outcome = renderBatch (plan.jobs, *plan.settings, options, display);

    try
    {
        deliverResults (options, plan, outcome);
    }
    catch (const RenderError& error)
    {
        printError (display, error.what());
        return fileFailed;
    }

    if (wasInterrupted())
        return interruptedExitStatus();

    if (! outcome.errors.isEmpty())
        return fileFailed;

    return outcome.missedTargets > 0 ? targetMissed : success;
}
} // namespace

int main (int argc, char* argv[])
{
    // Every pass builds a processor and meters with buffers of a few megabytes and frees them at
    // its end. Kept in the heap instead of going back to the system, they are reused by the next
    // pass without faulting every page in again, which otherwise costs a tenth of a pass.
    mallopt (M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt (M_TRIM_THRESHOLD, 1024 * 1024 * 1024);

    // Parameter trees and their timers expect JUCE's message manager to exist.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    KelvaneRender::installInterruptHandlers();

    return run (juce::StringArray (argv + 1, argc - 1));
}
