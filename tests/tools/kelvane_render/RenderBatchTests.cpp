// Several files at once: each into the output folder under its own name, the same bytes
// whether they are rendered one after another or in parallel.

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

using namespace KelvaneRenderTest;

// Declared by hand because posix_spawn below takes the environment to hand to the child, and the
// test passes on its own.
extern char** environ;

// Renders the same four inputs once with --jobs 1 into jobs1 and once with --jobs 2 into jobs2,
// then compares every output byte for byte and checks the order of the second report.
TEST (RenderBatch, ParallelJobsGiveTheSameBytes)
{
    ScratchFolder folder;
    const juce::StringArray names { "one.wav", "two.flac", "three.aiff", "four.wav" };
    juce::StringArray inputs;

    for (int k = 0; k < names.size(); ++k)
    {
        // The inputs differ from each other: k == 3 makes the fourth one mono, lengths grow by
        // 5000 frames (30000, 35000, 40000, 45000), sines run at 110, 220, 330 and 440 Hz, and k
        // is also addNoise's last argument.
        auto audio = silence (k == 3 ? 1 : 2, 30000 + 5000 * k);
        addSine (audio, 110.0 * (k + 1), 44100.0, 0.25);
        addNoise (audio, 1000, 20000, 0.2, k);
        writeAudioFile (folder.file (names[k]), audio, 44100.0, 16);
        inputs.add (folder.file (names[k]).getFullPathName());
    }

    // jobs is a C string so that one value serves as the --jobs argument and as the suffix of the
    // output folder and report names ("jobs1", "jobs2.json").
    for (const auto* jobs : { "1", "2" })
    {
        // Copied so that each pass starts from the four input paths alone instead of adding
        // options to the previous pass's list.
        auto arguments = inputs;
        arguments.addArray ({ "--out-dir", folder.file (juce::String ("jobs") + jobs).getFullPathName(), "--jobs", jobs,
                              "--program", "Pfundig", "--report-json", folder.file (juce::String ("jobs") + jobs + ".json").getFullPathName(),
                              "-q" });
        // ASSERT stops the test when either pass fails, since the byte comparison below would then
        // compare missing files.
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    for (const auto& name : names)
    {
        // The serial output is the reference; the size check (over 1000 bytes) stops an empty or
        // header-only file from passing by equalling an equally empty parallel one.
        const auto serial = fileBytes (folder.file ("jobs1").getChildFile (name));
        ASSERT_GT (serial.getSize(), 1000u) << name;
        EXPECT_EQ (fileBytes (folder.file ("jobs2").getChildFile (name)), serial) << name;
    }

    // The reports list the files in the order given, whichever finished first.
    const auto report = juce::JSON::parse (folder.file ("jobs2.json").loadFileAsString());

    for (int k = 0; k < names.size(); ++k)
        EXPECT_TRUE (report["files"][k]["input"].toString().endsWith (names[k]));
}

// bad.wav comes first in the list, so a renderer that stopped at its first failure would leave
// good.wav unwritten; the run as a whole must still end with status 1.
TEST (RenderBatch, AFailedFileDoesNotStopTheOthers)
{
    ScratchFolder folder;
    auto audio = silence (2, 20000);
    addSine (audio, 440.0, 48000.0, 0.3);
    writeAudioFile (folder.file ("good.wav"), audio, 48000.0, 24);
    // Text under a .wav name, so the failure is in reading the content, not in finding the file.
    folder.file ("bad.wav").replaceWithText ("not audio");

    const auto run = runRender ({ folder.file ("bad.wav").getFullPathName(), folder.file ("good.wav").getFullPathName(),
                                  "--out-dir", folder.file ("out").getFullPathName(), "--jobs", "2", "-q" });

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("bad.wav: not a WAV, AIFF or FLAC file")) << run.output;
    EXPECT_TRUE (folder.file ("out/good.wav").existsAsFile());
    EXPECT_FALSE (folder.file ("out/bad.wav").exists());
}

// Both inputs are called mix.wav, so with --out-dir both would map to out/mix.wav; the clash must
// be refused with status 2 before anything is written.
TEST (RenderBatch, TwoInputsOfTheSameNameAreRefused)
{
    ScratchFolder folder;
    auto audio = silence (2, 10000);
    folder.file ("a").createDirectory();
    folder.file ("b").createDirectory();
    writeAudioFile (folder.file ("a/mix.wav"), audio, 48000.0, 24);
    writeAudioFile (folder.file ("b/mix.wav"), audio, 48000.0, 24);

    const auto run = runRender ({ folder.file ("a/mix.wav").getFullPathName(), folder.file ("b/mix.wav").getFullPathName(),
                                  "--out-dir", folder.file ("out").getFullPathName() });

    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.contains ("two inputs would both be written here")) << run.output;
    EXPECT_FALSE (folder.file ("out/mix.wav").exists());
}

// With --no-overwrite an existing output is kept and named in the output, the other input is still
// rendered, and the run counts as a success (status 0).
TEST (RenderBatch, NoOverwriteKeepsWhatExistsAndRendersTheRest)
{
    ScratchFolder folder;
    auto audio = silence (2, 20000);
    addSine (audio, 220.0, 44100.0, 0.25);
    writeAudioFile (folder.file ("a.wav"), audio, 44100.0, 24);
    writeAudioFile (folder.file ("b.wav"), audio, 44100.0, 24);
    ASSERT_TRUE (folder.file ("out").createDirectory());
    // Text content makes it plain afterwards whether anything rewrote the file.
    ASSERT_TRUE (folder.file ("out/a.wav").replaceWithText ("an earlier master"));

    const auto run = runRender ({ folder.file ("a.wav").getFullPathName(), folder.file ("b.wav").getFullPathName(), "--out-dir",
                                  folder.file ("out").getFullPathName(), "--no-overwrite", "-q" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("a.wav exists; kept (--no-overwrite)")) << run.output;
    EXPECT_EQ (folder.file ("out/a.wav").loadFileAsString(), "an earlier master");
    EXPECT_TRUE (folder.file ("out/b.wav").existsAsFile());
}

TEST (RenderBatch, StandardInputAndOutputCarryTheSameAudioAsFiles)
{
    // kelvane-render - - in a pipe: the audio is the same as from file to file (without dither,
    // which takes its seed from the file's name); the report goes to standard error.
    ScratchFolder folder;
    auto audio = silence (2, 30000);
    addSine (audio, 330.0, 44100.0, 0.3);
    writeAudioFile (folder.file ("in.wav"), audio, 44100.0, 24);

    // The reference run goes file to file with the same program and no dither, so the piped run
    // may differ only in how the audio travels.
    const auto direct = runRender ({ folder.file ("in.wav").getFullPathName(), folder.file ("direct.wav").getFullPathName(),
                                     "--program", "Eisbock", "--no-dither", "-q" });
    ASSERT_EQ (direct.exitCode, 0) << direct.output;

    const auto in = folder.file ("in.wav").getFullPathName().toStdString();
    const auto out = folder.file ("piped.wav").getFullPathName().toStdString();
    const auto err = folder.file ("messages.txt").getFullPathName().toStdString();
    // File actions open the child's descriptors before it starts: 0 reads in.wav, 1 creates or
    // truncates piped.wav, 2 creates or truncates messages.txt.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init (&files);
    posix_spawn_file_actions_addopen (&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // The two dashes stand for standard input and standard output; posix_spawn does not search
    // PATH, so argv[0] is used as given as the program to run.
    std::vector<std::string> words { KELVANE_RENDER_PROGRAM, "-", "-", "--program", "Eisbock", "--no-dither" };
    // argv needs mutable char pointers, so they point into the strings held by words, which must
    // live until the spawn; the null pointer closes the list as exec requires.
    std::vector<char*> argv;

    for (auto& word : words)
        argv.push_back (word.data());

    argv.push_back (nullptr);
    pid_t child = 0;
    ASSERT_EQ (posix_spawn (&child, argv[0], &files, nullptr, argv.data(), environ), 0);
    // The file actions are only needed for the spawn call itself, so they are freed once it has
    // returned.
    posix_spawn_file_actions_destroy (&files);

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asserted first; a
    // child killed by a signal fails here.
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << folder.file ("messages.txt").loadFileAsString();

    // Whole files are compared, headers included, so the audio written to the pipe must equal the
    // file-to-file result in every byte.
    EXPECT_EQ (fileBytes (folder.file ("piped.wav")), fileBytes (folder.file ("direct.wav")));
    // The loudness report must have gone to standard error (messages.txt), leaving standard output
    // to the audio alone.
    EXPECT_TRUE (folder.file ("messages.txt").loadFileAsString().contains ("Integrated"));
}
