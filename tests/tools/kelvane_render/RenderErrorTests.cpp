// Every problem ends with one line naming it, a non-zero exit status and no output file:
// neither a half-written one nor the loss of the file that was there before.

#include "PlainWav.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <string_view>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KelvaneRenderTest;

// Passed to posix_spawn below so that every child inherits this process's environment.
extern char** environ;

namespace
{
// One refused command line, with a part of the single error line it must print and its exit
// status: in the cases below 1 for inputs and outputs that cannot be read or written, 2 for
// settings, states and conflicts between arguments.
struct ErrorCase
{
    const char* name;
    // Going by the test body, each argument starting with @ becomes the full path of the rest of
    // it inside the scratch folder, and a lone @ stands for that folder, which holds in.wav.
    std::vector<const char*> arguments; ///< "IN", "OUT" and "DIR" stand for files in the scratch folder
    const char* messagePart;
    int exitCode;
};

/** Names the case in test listings, instead of its bytes. */
void PrintTo (const ErrorCase& errorCase, std::ostream* stream) { *stream << errorCase.name; }

/** The files every case starts from. */
void prepareFiles (const ScratchFolder& folder)
{
    // in.wav is the one good input; every other file is unusable in one way, and out.wav holds
    // text so each case can check the earlier output survives.
    auto music = silence (2, 8000);
    addSine (music, 440.0, 44100.0, 0.3);
    writeAudioFile (folder.file ("in.wav"), music, 44100.0, 24);

    auto surround = silence (3, 8000);
    addSine (surround, 440.0, 44100.0, 0.3);
    writeAudioFile (folder.file ("surround.wav"), surround, 44100.0, 24);

    // The same file with a damaged header that declares 300 channels, more than there are names
    // of speakers for.
    {
        auto bytes = fileBytes (folder.file ("surround.wav"));
        // The channel count sits 10 bytes after the start of the "fmt " tag (4-byte tag, 4-byte
        // size, 2-byte format code) and is stored little-endian, which swapIfBigEndian gives on
        // any machine.
        const auto fmt = std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()).find ("fmt ");
        ASSERT_NE (fmt, std::string_view::npos);
        const auto channels = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint16> (300));
        bytes.copyFrom (&channels, static_cast<int> (fmt) + 10, 2);
        folder.file ("damagedsurround.wav").replaceWithData (bytes.getData(), bytes.getSize());
    }

    // A header that says 100 Hz, as a damaged one may.
    writeAudioFile (folder.file ("slow.wav"), music, 100.0, 24);

    folder.file ("text.wav").replaceWithText ("This is not audio, whatever its name says.\n");
    const auto whole = fileBytes (folder.file ("in.wav"));
    // Half of in.wav's bytes: the header is whole but declares more audio than follows.
    folder.file ("cut.wav").replaceWithData (whole.getData(), whole.getSize() / 2);
    folder.file ("notes.state").replaceWithText ("not a state");

    // A 64-bit float file, which JUCE does not read, cut off like cut.wav.
    {
        // 64-bit float samples in 2 channels at 44100 Hz, written with PlainWavWriter, whose last
        // argument selects float.
        KelvaneRender::PlainWavWriter writer (std::make_unique<juce::FileOutputStream> (folder.file ("wide.wav")), 44100.0, 2, 64, true);
        EXPECT_TRUE (writer.write (music.getArrayOfReadPointers(), music.getNumSamples()));
        EXPECT_TRUE (writer.finish());
        const auto wide = fileBytes (folder.file ("wide.wav"));
        folder.file ("cutwide.wav").replaceWithData (wide.getData(), wide.getSize() / 2);

        // The same file made RF64, its "ds64" chunk declaring nearly 2^63 bytes of audio, whose
        // size with the header's before it no 64-bit count can hold.
        juce::MemoryBlock huge (wide);
        // The RIFF tag becomes RF64 and the chunk tag at offset 12 becomes ds64; the 8 bytes at
        // offset 28 are then read as the declared size of the audio.
        huge.copyFrom ("RF64", 0, 4);
        huge.copyFrom ("ds64", 12, 4);
        // 2^63 - 8, stored little-endian like every field of the header.
        const auto declaredBytes = juce::ByteOrder::swapIfBigEndian (std::numeric_limits<juce::int64>::max() - 7);
        huge.copyFrom (&declaredBytes, 28, 8);
        // The audio ends the file, so its 32-bit size field lies 4 bytes before it: with 8000
        // frames of 2 channels of 8 bytes that is 128000 bytes back from the end, plus 4.
        const auto dataSizeAt = static_cast<int> (wide.getSize() - static_cast<size_t> (music.getNumSamples()) * 2 * 8 - 4);
        // An all-ones 32-bit size tells an RF64 reader to take the real size from ds64.
        const juce::uint32 inDs64 = 0xffffffffu;
        huge.copyFrom (&inDs64, dataSizeAt, 4);
        folder.file ("hugewide.wav").replaceWithData (huge.getData(), huge.getSize());
        // wide.wav is removed, leaving only its damaged forms cutwide.wav and hugewide.wav.
        folder.file ("wide.wav").deleteFile();
    }

    // A state cut after 50 bytes, as a blob and as the base64 text hosts keep; one whose text is
    // whole in length but broken.
    const juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<OK><PARAM id=\"LGain\" value=\"9.9\"/><PARAM id=\"LCeil\" value=\"-1.0\"/></OK>";
    // A 4-byte tag, a 4-byte little-endian length declared as the XML's bytes plus one, then only
    // 42 bytes of XML: 4 + 4 + 42 = 50 bytes, the 50 the CutState case expects in its message.
    juce::MemoryBlock cutState;
    cutState.append ("VC2!", 4);
    const auto declared = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (xml.getNumBytesAsUTF8() + 1));
    cutState.append (&declared, 4);
    cutState.append (xml.toRawUTF8(), 42);
    folder.file ("cut.state").replaceWithData (cutState.getData(), cutState.getSize());
    // The same 50 bytes as base64 text, so the text form must report the same damage.
    folder.file ("cut64.state").replaceWithText (juce::Base64::toBase64 (cutState.getData(), cutState.getSize()));

    // Keeps cutState's tag and declared length N + 1 (N being the XML's bytes); replacing
    // "/></OK>" with "<</OK>" makes the XML N - 1 bytes, of which N - 4 are kept, and five zero
    // bytes bring the body to N + 1, exactly the declared length.
    juce::MemoryBlock brokenState (cutState.getData(), 8);
    brokenState.append (xml.replace ("/></OK>", "<</OK>").toRawUTF8(), xml.getNumBytesAsUTF8() - 4);
    brokenState.append ("\0\0\0\0\0", 5);
    folder.file ("broken.state").replaceWithData (brokenState.getData(), brokenState.getSize());
    // A folder with an audio name, used both as an input and as an output.
    folder.file ("folder.wav").createDirectory();
    // Every case checks that this text is still here after the failed run.
    folder.file ("out.wav").replaceWithText ("the previous output");
}

// Runs GiveOneLineAndLeaveNoOutput once per ErrorCase listed below.
class RenderErrors : public testing::TestWithParam<ErrorCase>
{
};
} // namespace

TEST_P (RenderErrors, GiveOneLineAndLeaveNoOutput)
{
    ScratchFolder folder;
    prepareFiles (folder);
    // The listing taken before the run lets the test notice any file the failed run leaves behind,
    // temporary files included.
    const auto before = folder.listFiles();

    juce::StringArray arguments;

    // Each argument is taken as a juce::String so that startsWith and substring can turn @name
    // into a path.
    for (const juce::String argument : GetParam().arguments)
        arguments.add (argument.startsWith ("@") ? folder.file (argument.substring (1)).getFullPathName() : argument);

    const auto run = runRender (arguments);
    // trim removes surrounding blank space before splitting, so a lone error line followed by a
    // newline is counted as one line.
    const auto lines = juce::StringArray::fromLines (run.output.trim());

    EXPECT_EQ (run.exitCode, GetParam().exitCode) << run.output;
    // ASSERT, not EXPECT, because lines[0] is read below.
    ASSERT_EQ (lines.size(), 1) << run.output;
    EXPECT_TRUE (lines[0].startsWith ("kelvane-render: error: ")) << run.output;
    EXPECT_TRUE (lines[0].contains (GetParam().messagePart)) << run.output;

    EXPECT_EQ (folder.listFiles(), before) << "files were left behind";
    EXPECT_EQ (folder.file ("out.wav").loadFileAsString(), "the previous output");
}

// The last argument names each instance after its case's name field instead of its index;
// @./in.wav and @in.wav/out.wav spell the input in other ways, which must still be recognised.
INSTANTIATE_TEST_SUITE_P (
    Cases, RenderErrors,
    testing::Values (
        ErrorCase { "MissingInput", { "@missing.wav", "@out.wav" }, "missing.wav: no such file", 1 },
        ErrorCase { "FolderAsInput", { "@folder.wav", "@out.wav" }, "is a folder", 1 },
        ErrorCase { "NotAudio", { "@text.wav", "@out.wav" }, "not a WAV, AIFF or FLAC file, or damaged", 1 },
        ErrorCase { "CutOffFile", { "@cut.wav", "@out.wav" }, "cut.wav: damaged", 1 },
        ErrorCase { "ThreeChannels", { "@surround.wav", "@out.wav" }, "3 channels; only mono and stereo", 1 },
        ErrorCase { "HundredsOfChannels", { "@damagedsurround.wav", "@out.wav" }, "300 channels; only mono and stereo", 1 },
        ErrorCase { "SampleRateFarTooLow", { "@slow.wav", "@out.wav" }, "slow.wav: a sample rate of 100 Hz; only files from 8 to 768 kHz", 1 },
        ErrorCase { "UnknownParameter", { "@in.wav", "@out.wav", "--set", "CompThresh=-12" }, "did you mean CompThr", 2 },
        ErrorCase { "ValueWithoutNumber", { "@in.wav", "@out.wav", "--set", "LCeil=high" }, "LCeil=high: not a number", 2 },
        ErrorCase { "ValueOutOfRange", { "@in.wav", "@out.wav", "--set", "LGain=60" }, "out of range", 2 },
        ErrorCase { "UnknownChoice", { "@in.wav", "@out.wav", "--set", "EQ Mode=Linear" }, "choose one of IIR, FIR", 2 },
        ErrorCase { "UnknownProgram", { "@in.wav", "@out.wav", "--program", "Eisbok" }, "unknown program \"Eisbok\"", 2 },
        ErrorCase { "CutOffFloat64File", { "@cutwide.wav", "@out.wav" }, "ends before its audio does", 1 },
        ErrorCase { "Float64FileOfEndlessLength", { "@hugewide.wav", "@out.wav" }, "hugewide.wav: damaged: it ends before", 1 },
        ErrorCase { "NotAState", { "@in.wav", "@out.wav", "--state", "@notes.state" }, "not a Kelvane state", 2 },
        ErrorCase { "CutState", { "@in.wav", "@out.wav", "--state", "@cut.state" }, "cut.state: damaged, cut short after 50 of", 2 },
        ErrorCase { "CutBase64State", { "@in.wav", "@out.wav", "--state", "@cut64.state" }, "cut64.state: damaged, cut short", 2 },
        ErrorCase { "BrokenState", { "@in.wav", "@out.wav", "--state", "@broken.state" }, "broken.state: damaged", 2 },
        ErrorCase { "OutputInMissingFolder", { "@in.wav", "@nowhere/out.wav" }, "does not exist", 1 },
        ErrorCase { "OutputBesideAFile", { "@in.wav", "@in.wav/out.wav" }, "does not exist", 1 },
        ErrorCase { "OutputIsAFolder", { "@in.wav", "@folder.wav" }, "is a folder", 1 },
        ErrorCase { "OutputReplacesInput", { "@in.wav", "@./in.wav" }, "replace its own input", 2 },
        ErrorCase { "OutputFolderHoldsTheInput", { "@in.wav", "--out-dir", "@" }, "replace its own input", 2 },
        ErrorCase { "UnknownOutputFormat", { "@in.wav", "@out.mp3" }, "cannot tell the format", 1 },
        ErrorCase { "FormatCannotHoldSamples", { "@in.wav", "@out.flac", "--bits", "32f" }, "FLAC files cannot hold", 1 },
        ErrorCase { "TargetWithoutLimiter", { "@in.wav", "@out.wav", "--target-lufs", "-14", "--set", "LByp=On" }, "limiter", 2 }),
    [] (const testing::TestParamInfo<ErrorCase>& param) { return param.param.name; });

// A folder made read-only; when running as the superuser, who may still write there, the output
// goes under /proc instead, where nobody can create files.
TEST (RenderError, OutputThatCannotBeWrittenIsReported)
{
    ScratchFolder folder;
    prepareFiles (folder);
    const auto locked = folder.file ("locked");
    locked.createDirectory();
    locked.setReadOnly (true);

    // The superuser may write into a read-only folder, but nobody may create files in /proc.
    const auto target = geteuid() == 0 ? juce::File ("/proc/kelvane-render-test.wav") : locked.getChildFile ("out.wav");
    const auto run = runRender ({ folder.file ("in.wav").getFullPathName(), target.getFullPathName() });

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.startsWith ("kelvane-render: error: " + target.getFullPathName() + ": cannot create a file in"))
        << run.output;
    EXPECT_FALSE (target.exists());
    // Not even a temporary file may be left in the locked folder.
    EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// link.wav is a symbolic link to in.wav, so the paths differ but writing one replaces the other;
// the refusal must go by the file itself, and in.wav keeps its bytes.
TEST (RenderError, LinkedOutputThatIsTheInputIsRefused)
{
    ScratchFolder folder;
    prepareFiles (folder);
    ASSERT_TRUE (folder.file ("in.wav").createSymbolicLink (folder.file ("link.wav"), false));
    const auto before = fileBytes (folder.file ("in.wav"));

    const auto run = runRender ({ folder.file ("in.wav").getFullPathName(), folder.file ("link.wav").getFullPathName() });

    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.contains ("replace its own input")) << run.output;
    EXPECT_EQ (fileBytes (folder.file ("in.wav")), before);
}

// Each parameter pairs a signal with the exit status the renderer must end with.
class InterruptedRender : public testing::TestWithParam<std::pair<int, int>>
{
};

TEST_P (InterruptedRender, LeavesTheOldOutputAndExitsAsTheSignalSays)
{
    const auto [signalNumber, exitStatus] = GetParam();
    ScratchFolder folder;
    prepareFiles (folder);

    // Long enough that the signal arrives while it renders.
    auto longMusic = silence (2, 44100 * 120);
    addSine (longMusic, 330.0, 44100.0, 0.2);
    writeAudioFile (folder.file ("long.wav"), longMusic, 44100.0, 16);

    const auto in = folder.file ("long.wav").getFullPathName().toStdString();
    const auto out = folder.file ("out.wav").getFullPathName().toStdString();
    std::vector<std::string> words { KELVANE_RENDER_PROGRAM, in, out, "--program", "Eisbock", "--target-lufs", "-10", "-q" };
    std::vector<char*> argv;

    for (auto& word : words)
        argv.push_back (word.data());

    argv.push_back (nullptr);

    pid_t child = 0;
    // No file actions: the child shares this process's standard output and error.
    ASSERT_EQ (posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);

    // The temporary file appears once rendering has begun.
    const auto hasTemporaryFile = [&folder]
    {
        for (const auto& name : folder.listFiles())
            if (name.endsWith (".part"))
                return true;

        return false;
    };

    // Polls every 10 ms, at most 6000 times (about a minute), for a file ending in .part.
    for (int wait = 0; wait < 6000 && ! hasTemporaryFile(); ++wait)
        juce::Thread::sleep (10);

    ASSERT_TRUE (hasTemporaryFile());
    kill (child, signalNumber);

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    // The renderer must handle the signal and exit by itself with 128 plus the signal number
    // (SIGINT 2 gives 130), not die by the signal, which would fail WIFEXITED.
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), exitStatus);
    // Handling the signal includes removing the temporary file, and out.wav keeps its earlier
    // text.
    EXPECT_FALSE (hasTemporaryFile());
    EXPECT_EQ (folder.file ("out.wav").loadFileAsString(), "the previous output");
}

// Ctrl-C, a kill, a closed terminal.
INSTANTIATE_TEST_SUITE_P (Signals, InterruptedRender,
                          testing::Values (std::pair { SIGINT, 130 }, std::pair { SIGTERM, 143 }, std::pair { SIGHUP, 129 }),
                          [] (const testing::TestParamInfo<std::pair<int, int>>& signalCase) { return "Exit" + std::to_string (signalCase.param.second); });

// Three leftover temporary files are planted before a normal run to out.wav; only the one for
// out.wav from a process that no longer exists may be removed.
TEST (RenderError, LeftoversOfKilledRunsAreRemoved)
{
    // A run killed outright (SIGKILL, a power cut) leaves its hidden temporary file. The next run
    // for the same output removes it; a running process's file is not touched.
    ScratchFolder folder;
    prepareFiles (folder);

    // /bin/true is run and reaped, so its process id belongs to no running process and names a
    // dead run.
    pid_t finished = 0;
    char* trueArgv[] = { const_cast<char*> ("/bin/true"), nullptr };
    ASSERT_EQ (posix_spawn (&finished, trueArgv[0], nullptr, nullptr, trueArgv, environ), 0);
    ASSERT_EQ (waitpid (finished, nullptr, 0), finished);

    // Names follow .<output>.kelvane-<process id>-<number>.part: dead belongs to out.wav and the
    // finished process, running to this test's own live process, otherOutput to the dead process
    // but another output.
    const auto dead = folder.file (".out.wav.kelvane-" + juce::String (finished) + "-1.part");
    const auto running = folder.file (".out.wav.kelvane-" + juce::String (getpid()) + "-1.part");
    const auto otherOutput = folder.file (".other.wav.kelvane-" + juce::String (finished) + "-1.part");

    for (const auto& file : { dead, running, otherOutput })
        ASSERT_TRUE (file.replaceWithText ("a killed run's half-written audio"));

    const auto run = runRender ({ folder.file ("in.wav").getFullPathName(), folder.file ("out.wav").getFullPathName(), "-q" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_FALSE (dead.exists());
    EXPECT_TRUE (running.exists());
    EXPECT_TRUE (otherOutput.exists());
}
