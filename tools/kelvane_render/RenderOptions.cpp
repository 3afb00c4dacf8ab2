/*
 * Turns the command-line arguments into a RenderOptions. parseCommandLine reads them in order
 * through an ArgumentReader: plain names, a lone "-", and everything after "--" go to a positional
 * list, and anything else goes to applyOption, which may take the next argument as its value.
 * Unless help or version was asked for, checkValues then checks ranges and conflicts, and
 * checkCombination sorts the positional names into inputs and output. Every problem throws a
 * RenderError with the default code "failed", so parsing stops at the first one. usageText returns
 * the help text.
 */
#include "RenderOptions.h"

#include "osk_base_processor/NumberText.h"
#include "RenderError.h"

#include <cmath>

namespace KelvaneRender
{
namespace
{
    // Marked noreturn so that parsers such as numberFor and bitsFor can end on it without a return
    // statement after it.
    [[noreturn]] void fail (const juce::String& message) { throw RenderError (message.toStdString()); }

    /** Walks the arguments, handing out option values. */
    class ArgumentReader
    {
    public:
        // Holds a reference, so the array must outlive the reader; parseCommandLine passes its own
        // parameter, which does.
        explicit ArgumentReader (const juce::StringArray& argumentsToRead) : arguments (argumentsToRead) {}

        [[nodiscard]] bool atEnd() const noexcept { return position >= arguments.size(); }
        // Does no bounds check itself: parseCommandLine and valueOf test atEnd before calling it.
        juce::String next() { return arguments[position++]; }

        /** The value of an option: the text after "=" in "--name=value", or the next argument. */
        juce::String valueOf (const juce::String& option, const juce::String& inlineValue, bool hasInlineValue)
        {
            // An inline value is returned even when empty: "--program=" hands "" to the option,
            // and "--bits=" then fails in bitsFor.
            if (hasInlineValue)
                return inlineValue;

            // A missing value is reported only at the very end: "--bits" as the last argument
            // fails here. Elsewhere the next argument is taken whatever it looks like, so
            // "--target-lufs -14" gives -14 rather than being read as an option.
            if (atEnd())
                fail (option + " needs a value (see --help)");

            // Advances the shared position, so the main loop in parseCommandLine skips this
            // argument.
            return next();
        }

    private:
        const juce::StringArray& arguments;
        int position = 0;
    };

    // Only checks that OSK::NumberText::wholeNumber accepts the text. Ranges are checked later in
    // checkValues, once every option is read.
    double numberFor (const juce::String& option, const juce::String& text)
    {
        if (const auto number = OSK::NumberText::wholeNumber (text))
            return *number;

        fail (option + " expects a number, not \"" + text + "\"");
    }

    OutputBits bitsFor (const juce::String& text)
    {
        // Trimmed and lowercased, so " 32F" is accepted. The error message still quotes the text
        // as given.
        const auto t = text.trim().toLowerCase();

        if (t == "16")
            return OutputBits::int16;

        if (t == "24")
            return OutputBits::int24;

        // A bare "32" is read as 32-bit float, the same as "32f".
        if (t == "32f" || t == "32")
            return OutputBits::float32;

        if (t == "64f")
            return OutputBits::float64;

        fail ("--bits expects 16, 24, 32f or 64f, not \"" + text + "\"");
    }

    ParameterSetting settingFor (const juce::String& text)
    {
        const auto equals = text.indexOfChar ('=');

        // indexOfChar gives −1 when there is no "=" and 0 when it comes first, so both "CompThr"
        // and "=-12" fail and an ID is never empty.
        if (equals <= 0)
            fail ("--set expects ID=TEXT, as in --set CompThr=-12, not \"" + text + "\"");

        // Splits at the first "=" only: "A=b=c" gives ID "A" and text "b=c". An empty text after
        // "=" is accepted here.
        return { text.substring (0, equals).trim(), text.substring (equals + 1).trim() };
    }

    void checkCombination (RenderOptions& options, const juce::StringArray& positional)
    {
        // With --out-dir every positional name is an input and output is left untouched, so "a.wav
        // b.wav --out-dir x" gives two inputs.
        if (options.outputFolder.isNotEmpty())
        {
            options.inputs = positional;

            if (options.inputs.isEmpty())
                fail ("--out-dir needs at least one input file");

            return;
        }

        if (positional.size() == 1)
            fail ("missing the output file: kelvane-render IN OUT, or IN... --out-dir DIR");

        // For example, "a.wav b.wav c.wav" without --out-dir fails with "got 3 file names".
        if (positional.size() > 2)
            fail ("several input files need --out-dir DIR (got " + juce::String (positional.size()) + " file names)");

        if (positional.size() == 2)
        {
            options.inputs.add (positional[0]);
            options.output = positional[1];
        }

        // With no file names, the command must list something, save a state or write a demo;
        // otherwise it fails as having nothing to do.
        const bool doesSomething = options.rendersFiles() || options.listParameters || options.listPrograms
                                || options.saveStateFile.isNotEmpty() || options.demoFile.isNotEmpty();

        if (! doesSomething)
            fail ("nothing to do: give IN OUT (see --help)");
    }

    MonoLoudness monoLoudnessFor (const juce::String& text)
    {
        // An exact, case-sensitive match, unlike bitsFor: "Single" is refused.
        if (text == "single")
            return MonoLoudness::singleChannel;

        if (text == "dual")
            return MonoLoudness::dualMono;

        fail ("--mono-loudness expects single or dual, not \"" + text + "\"");
    }

    int jobsFor (const juce::String& text)
    {
        const auto jobs = OSK::NumberText::wholeNumber (text);

        // "4" gives 4, while "0", "300" and "2.5" fail; the floor test catches fractions such as
        // 2.5.
        if (! jobs || *jobs < 1.0 || *jobs > 256.0 || *jobs != std::floor (*jobs))
            fail ("--jobs expects a whole number from 1 to 256, not \"" + text + "\"");

        return static_cast<int> (*jobs);
    }

    /** Sets what one option asks for; `argument` starts with "-" and is not "-" or "--". The
        option's value, when it takes one, is the text after "=" in "--name=value" or else the
        next argument, which the reader then hands out. */
    void applyOption (RenderOptions& options, const juce::String& argument, ArgumentReader& reader)
    {
        // "--name=value" and "--name value" both work.
        const bool hasInlineValue = argument.startsWith ("--") && argument.containsChar ('=');
        // Only "--" options are split at "=". A short option such as "-o=x" keeps the whole
        // argument as its name and fails as unknown.
        const auto name = hasInlineValue ? argument.upToFirstOccurrenceOf ("=", false, false) : argument;
        const auto inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
        // A lambda, so the reader moves on only for options that take a value; a flag leaves the
        // next argument to the main loop.
        const auto value = [&] { return reader.valueOf (name, inlineValue, hasInlineValue); };

        // A repeated option overwrites the earlier one, except --set, whose settings accumulate in
        // the order given.
        if (name == "-h" || name == "--help")
            options.showHelp = true;
        else if (name == "--version")
            options.showVersion = true;
        else if (name == "--out-dir" || name == "-o")
            options.outputFolder = value();
        else if (name == "--program" || name == "-p")
            options.program = value();
        else if (name == "--set" || name == "-s")
            options.settings.push_back (settingFor (value()));
        else if (name == "--state")
            options.stateFile = value();
        else if (name == "--save-state")
            options.saveStateFile = value();
        else if (name == "--bits")
            options.bits = bitsFor (value());
        else if (name == "--no-dither")
            options.dither = false;
        else if (name == "--no-compensation")
            options.latencyCompensation = false;
        else if (name == "--no-overwrite")
            options.noOverwrite = true;
        else if (name == "--target-lufs")
            options.targetLufs = numberFor (name, value());
        else if (name == "--max-true-peak")
            options.maxTruePeakDb = numberFor (name, value());
        else if (name == "--mono-loudness")
            options.monoLoudness = monoLoudnessFor (value());
        else if (name == "--report-json")
            options.reportJsonFile = value();
        else if (name == "--jobs" || name == "-j")
            options.jobs = jobsFor (value());
        else if (name == "--quiet" || name == "-q")
            options.quiet = true;
        else if (name == "--list-parameters")
            options.listParameters = true;
        else if (name == "--list-programs")
            options.listPrograms = true;
        else if (name == "--make-demo")
            options.demoFile = value();
        else
            fail ("unknown option " + name + " (see --help)");

        // Checked after the chain above, so the flag has already been set, but the throw abandons
        // the whole parse.
        if (hasInlineValue && (name == "--no-dither" || name == "--no-compensation" || name == "--no-overwrite" || name == "--quiet"
                               || name == "--list-parameters" || name == "--list-programs" || name == "--help"))
            fail (name + " takes no value");
    }

    /** Options that conflict, and targets out of their ranges. */
    void checkValues (const RenderOptions& options)
    {
        // Both give a full set of parameters, so either one would overwrite the other.
        if (options.program.isNotEmpty() && options.stateFile.isNotEmpty())
            fail ("--program and --state both set every parameter; give one of them");

        // The bounds are inclusive: -70 and 0 are accepted, -14 passes, and 3 fails.
        if (options.targetLufs && (*options.targetLufs < -70.0 || *options.targetLufs > 0.0))
            fail ("--target-lufs expects a loudness from -70 to 0 LUFS, not " + juce::String (*options.targetLufs));

        if (options.maxTruePeakDb && (*options.maxTruePeakDb < -30.0 || *options.maxTruePeakDb > 0.0))
            fail ("--max-true-peak expects a level from -30 to 0 dBTP, not " + juce::String (*options.maxTruePeakDb));
    }
} // namespace

RenderOptions parseCommandLine (const juce::StringArray& arguments)
{
    RenderOptions options;
    juce::StringArray positional;
    ArgumentReader reader (arguments);
    // Set by "--", after which arguments such as "-take1.wav" count as file names.
    bool onlyFilesFollow = false;

    while (! reader.atEnd())
    {
        const auto argument = reader.next();

        // A lone "-" is a file name, the one used for standard input or output.
        if (onlyFilesFollow || ! argument.startsWith ("-") || argument == "-")
        {
            positional.add (argument);
            continue;
        }

        if (argument == "--")
        {
            onlyFilesFollow = true;
            continue;
        }

        applyOption (options, argument, reader);
    }

    // Skips only the final checks, so "--help" with no files returns instead of failing with
    // "nothing to do". A bad value such as "--bits 99" has already thrown in the loop.
    if (options.showHelp || options.showVersion)
        return options;

    // Runs before checkCombination, so conflicting or out-of-range settings are reported before
    // missing file names.
    checkValues (options);
    checkCombination (options, positional);
    return options;
}

juce::String usageText()
{
    // A raw string literal, so quotes and backslashes need no escaping; it ends with a newline
    // before the closing delimiter.
    return R"(kelvane-render: masters audio files through Kelvane's mastering chain.

Usage: kelvane-render IN OUT [options]
  or:  kelvane-render IN... --out-dir DIR [options]
  or:  kelvane-render --list-parameters | --list-programs [settings]
  or:  kelvane-render --make-demo FILE

OUT is written in IN's sample rate and bit depth, in the format its extension names (.wav,
.aif/.aiff, .flac); with --out-dir each file keeps its name and format. OUT is sample-aligned
with IN and just as long: the chain's latency of 2689 samples is compensated. Mono files are
mastered as dual mono and written as mono; files with more than two channels are refused.
A file is only replaced once its new version is complete.

Settings (a program or a state first, then every --set in the order given):
  -p, --program NAME|NUMBER   a factory program, by name or by its number in --list-programs
      --state FILE            a Kelvane state as a host stores it (the blob, or base64 text)
  -s, --set ID=TEXT           one parameter, typed as the plug-in shows it; repeatable
                              (--set CompThr=-12 --set CompRtio=4 --set "EQ Mode=IIR")
      --save-state FILE       write the resulting state, for a host or a later --state; after
                              a target, with the drive and ceiling the render used (one file)

Output:
      --bits 16|24|32f|64f    sample format of the output (16 and 24 bit get TPDF dither);
                              without it the input's is kept (64f and 32-bit integer: WAV only)
      --no-dither             round to 16 or 24 bit without dither
      --no-compensation       keep the latency: write what a host would record
  -o, --out-dir DIR           folder for the rendered files (created when missing)
      --no-overwrite          keep output files that exist already and render only the rest
  IN or OUT may be - for standard input or output (OUT then is a WAV file, and every
  message goes to standard error)

Loudness:
      --target-lufs X         find the limiter drive (LGain) that gives X LUFS integrated; below
                              what a drive of 0 dB gives, an output gain after the chain
      --max-true-peak X       lower the limiter ceiling (LCeil) until the reconstructed peak is
                              at most X dBTP (streaming services ask for -1)
      --mono-loudness single|dual
                              measure a mono file as one channel (single, as BS.1770 and
                              streaming services do; the default) or as dual mono (+3.01 LU)
      --report-json FILE      write every file's report as JSON

Other:
  -j, --jobs N                render N files at a time
  -q, --quiet                 print only errors and warnings
      --list-parameters       print every parameter ID with its value text
      --list-programs         print the factory programs
      --make-demo FILE        write a 12-second stereo test piece (24-bit WAV, 44.1 kHz)
      --version, -h, --help

The report gives integrated loudness (LUFS), loudness range (LU), sample peak (dBFS), true
peak (dBTP, ITU-R BS.1770-4, 4x oversampling) and the peak of a 16x reconstruction, which the
true-peak limit holds, of input and output, and the largest gain reduction of the expander,
compressor and limiter.

Exit status: 0 every file rendered (and every target met), 1 a file could not be rendered,
2 the command or its settings are wrong (nothing rendered), 3 a target was not met; stopped
by a signal, 128 + its number (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP), with nothing half-written.
)";
}

} // namespace KelvaneRender
