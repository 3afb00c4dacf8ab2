/*
 * Turns the options into a list of input and output files, refusing a plan where an output would
 * replace its own input or two inputs would land on one output, then renders the jobs and collects
 * their results in the jobs' order. planJobs runs first and renderBatch takes its list. Worker
 * threads draw job indices from an atomic counter, so each job is rendered by one thread, which
 * fills only that job's slot of JobResults. gatherOutcome reads the slots only after every thread
 * has joined. All threads print through the one shared display.
 */
#include "BatchRender.h"

#include "Interruption.h"
#include "RenderError.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

namespace KelvaneRender
{
namespace
{
    [[noreturn]] void fail (const juce::String& message) { throw RenderError (message.toStdString()); }

    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** True when two names lead to the same file: the same canonical path, or, when both exist,
        the same file on disk (a hard link). */
    bool sameFile (const juce::File& a, const juce::File& b)
    {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path pathA (a.getFullPathName().toStdString()), pathB (b.getFullPathName().toStdString());

        // Both names must exist for fs::equivalent; this catches hard links and different
        // spellings of one existing path, and the error_code overloads report failure instead of
        // throwing.
        if (fs::exists (pathA, error) && fs::exists (pathB, error) && fs::equivalent (pathA, pathB, error))
            return true;

        // For an output that does not exist yet, weakly_canonical resolves the existing leading
        // part of the path and appends the rest, so the two paths are compared lexically after
        // that.
        const auto canonicalA = fs::weakly_canonical (pathA, error);
        const auto canonicalB = fs::weakly_canonical (pathB, error);
        return ! error && canonicalA == canonicalB;
    }

    juce::String canonicalKey (const juce::File& file)
    {
        std::error_code error;
        const auto path = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
        // Falls back to the plain full path when canonicalising fails, so every output still gets
        // a key.
        return error ? file.getFullPathName() : juce::String (path.string());
    }
} // namespace

void printError (ProgressDisplay& display, const juce::String& message)
{
    display.print ("kelvane-render: error: " + message + "\n", true);
}

std::vector<FileJob> planJobs (const RenderOptions& options)
{
    std::vector<FileJob> jobs;

    // Without an output folder only the first input is planned, and it is written to
    // options.output.
    if (options.outputFolder.isEmpty())
    {
        jobs.push_back ({ resolve (options.inputs[0]), resolve (options.output) });
    }
    else
    {
        const auto folder = resolve (options.outputFolder);

        if (folder.existsAsFile())
            fail ("--out-dir " + folder.getFullPathName() + ": is a file, not a folder");

        if (const auto created = folder.createDirectory(); created.failed())
            fail ("--out-dir " + folder.getFullPathName() + ": cannot be created (" + created.getErrorMessage() + ")");

        // Each output keeps its input's file name in the folder; a/song.wav and b/song.wav both
        // map to folder/song.wav, which the duplicate check below refuses.
        for (const auto& input : options.inputs)
            jobs.push_back ({ resolve (input), folder.getChildFile (resolve (input).getFileName()) });
    }

    juce::StringArray outputs;

    for (const auto& job : jobs)
    {
        // Checked for every job before any rendering, so a bad plan fails without writing
        // anything.
        if (sameFile (job.input, job.output))
            fail (job.output.getFullPathName() + ": the output would replace its own input; choose another name or folder");

        const auto key = canonicalKey (job.output);

        if (outputs.contains (key))
            fail (job.output.getFullPathName() + ": two inputs would both be written here");

        outputs.add (key);
    }

    return jobs;
}

namespace
{
    /** Each job's result, in the jobs' order, filled in by whichever thread renders it. */
    struct JobResults
    {
        explicit JobResults (size_t count) : reports (count), errors (count), files (count) {}

        /** Records why a file was not rendered, with the status and code its report line gives. */
        void recordFailure (size_t index, const juce::String& message, const juce::String& status, const juce::String& code)
        {
            errors[index] = message;
            files[index].status = status;
            files[index].errorCode = code;
            files[index].errorMessage = errors[index];
        }

        std::vector<std::optional<FileReport>> reports;
        std::vector<juce::String> errors;
        std::vector<FileOutcome> files;
    };

    /** Renders one job, or records why not: with its progress bar, its report table and its
        warnings on the display. */
    void renderJob (const std::vector<FileJob>& jobs, size_t index, const ChainSettings& settings,
                    const RenderOptions& options, ProgressDisplay& display, JobResults& results)
    {
        // After an interrupt no new file starts; the report lists those not rendered.
        const auto& job = jobs[index];
        results.files[index].input = job.input;
        results.files[index].output = job.output;

        // Checked as each job starts, so jobs already running finish and later ones are recorded
        // as interrupted.
        if (wasInterrupted())
        {
            results.recordFailure (index, job.input.getFullPathName() + ": not rendered (interrupted)", "interrupted", "interrupted");
            return;
        }

        // The existence check happens when the job starts, not while planning; a kept job gets no
        // report and no error.
        if (options.noOverwrite && job.output.exists())
        {
            results.files[index].status = "kept";
            display.print ("kelvane-render: " + job.output.getFullPathName() + " exists; kept (--no-overwrite)\n", true);
            return;
        }

        // With several jobs the label reads like "file 2 of 5 song.wav"; a single job shows only
        // the file name.
        const auto bar = display.begin (jobs.size() > 1 ? "file " + juce::String (index + 1) + " of " + juce::String (jobs.size())
                                                              + " " + job.input.getFileName()
                                                        : job.input.getFileName());

        try
        {
            auto report = renderFile (job, settings, options,
                                      [&display, bar] (double fraction, const juce::String& stage, double seconds)
                                      { display.update (bar, fraction, stage, seconds); });
            display.end (bar);

            if (! options.quiet)
                display.print (formatReportTable (report) + "\n");

            for (const auto& warning : report.warnings)
                display.print ("kelvane-render: warning: " + report.input.getFileName() + ": " + warning + "\n", true);

            // A report whose targets were missed is still kept; only its status differs from
            // "rendered".
            results.files[index].status = report.targetsMet() ? "rendered" : "targetMissed";
            results.files[index].report = report;
            results.reports[index] = std::move (report);
        }
        catch (const RenderError& error)
        {
            display.end (bar);
            // The error's own code passes through, and only the code "interrupted" marks the file
            // as interrupted rather than failed.
            results.recordFailure (index, error.what(), error.code == "interrupted" ? "interrupted" : "failed", error.code);
            printError (display, results.errors[index]);
        }
        catch (const std::exception& error)
        {
            display.end (bar);
            results.recordFailure (index, error.what(), "failed", "failed");
            printError (display, results.errors[index]);
        }
    }

    /** Runs `work` on this thread alone, or on numThreads threads at once. */
    template <typename Work>
    void runOnThreads (size_t numThreads, const Work& work)
    {
        // A count of 0, which an empty job list gives, also runs work once here; its loop finds no
        // job and returns.
        if (numThreads <= 1)
        {
            work();
            return;
        }

        std::vector<std::thread> threads;

        for (size_t t = 0; t < numThreads; ++t)
            threads.emplace_back (work);

        for (auto& thread : threads)
            thread.join();
    }

    /** The reports of the rendered files and the errors of the others, in the jobs' order. */
    BatchOutcome gatherOutcome (JobResults& results)
    {
        BatchOutcome outcome;

        for (size_t i = 0; i < results.reports.size(); ++i)
        {
            if (results.reports[i])
            {
                // A rendered file whose targets were missed counts here but still joins the
                // reports.
                if (! results.reports[i]->targetsMet())
                    ++outcome.missedTargets;

                outcome.reports.push_back (std::move (*results.reports[i]));
            }
            else if (results.errors[i].isNotEmpty())
            {
                // Jobs with neither a report nor an error, the kept ones, appear only in
                // outcome.files.
                outcome.errors.add (results.errors[i]);
            }
        }

        // Moves the per-file outcomes out of results, so results holds no files afterwards.
        outcome.files = std::move (results.files);
        return outcome;
    }
} // namespace

BatchOutcome renderBatch (const std::vector<FileJob>& jobs, const ChainSettings& settings, const RenderOptions& options,
                          ProgressDisplay& display)
{
    JobResults results (jobs.size());
    std::atomic<size_t> nextJob { 0 };

    const auto work = [&]
    {
        // Each fetch-and-increment hands out a distinct index, so no job is rendered twice; a
        // thread stops once the counter passes the last job.
        for (auto index = nextJob++; index < jobs.size(); index = nextJob++)
            renderJob (jobs, index, settings, options, display, results);
    };

    // At least one thread and never more than there are jobs: options.jobs = 8 with 3 files gives
    // 3 threads, and options.jobs = 0 gives 1.
    runOnThreads (std::min (static_cast<size_t> (std::max (1, options.jobs)), jobs.size()), work);
    return gatherOutcome (results);
}

} // namespace KelvaneRender
