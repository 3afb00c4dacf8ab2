/*
 * Synthesises a short, fixed stereo loop of drums, bass and a pad and writes it out as a 24-bit
 * stereo WAV. makeDemoPiece renders the kick, snare and two hat sounds once, in a fixed order from
 * one seeded noise source. It then walks bar by bar, adding a pad chord and eighth-note hits into
 * one buffer through addPanned, which mixes by addition. The finished mix is scaled to a fixed
 * peak. writeDemoPiece renders 12 s at 44.1 kHz, quantises each channel, writes both through an
 * AtomicAudioFile and commits it.
 */
#include "DemoPiece.h"

#include "AtomicFile.h"
#include "SampleQuantiser.h"

#include <array>
#include <cmath>
#include <vector>

namespace KelvaneRender
{
namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr double beatSeconds = 0.5;
    constexpr int beatsPerBar = 4;

    // MIDI note 69 gives 440 Hz, and each semitone multiplies by 2^(1/12): note 57 gives 220 Hz,
    // and root 33 gives 55 Hz.
    double noteFrequency (int midiNote) { return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0); }

    /** A sawtooth without the worst of its aliasing (PolyBLEP). */
    class Saw
    {
    public:
        // phase runs over [0, 1) and advances by frequency/sampleRate per sample; at 220 Hz and
        // 44100 Hz that is about 0.005.
        Saw (double frequency, double sampleRate, double startPhase) : increment (frequency / sampleRate), phase (startPhase) {}

        double next()
        {
            // The naive ramp maps phase 0..1 to -1..+1, and blep then smooths its jump at the
            // wrap.
            auto value = 2.0 * phase - 1.0;
            // The correction uses the phase before it advances, so it lines up with the sample
            // being returned.
            value -= blep (phase);
            phase += increment;

            // A single subtraction keeps phase in [0, 1) as long as increment stays below 1.
            if (phase >= 1.0)
                phase -= 1.0;

            return value;
        }

    private:
        [[nodiscard]] double blep (double t) const
        {
            // Within one increment after the wrap, t/increment runs 0..1 and the polynomial 2t -
            // t² - 1 runs from -1 up to 0.
            if (t < increment)
            {
                t /= increment;
                return t + t - t * t - 1.0;
            }

            // Within one increment before the wrap, t runs -1..0 and t² + 2t + 1 runs from 0 up to
            // 1, so the two halves meet at the discontinuity.
            if (t > 1.0 - increment)
            {
                t = (t - 1.0) / increment;
                return t * t + t + t + 1.0;
            }

            return 0.0;
        }

        double increment;
        double phase;
    };

    /** Adds a sound to both channels with a level and a position (−1 left .. +1 right). */
    void addPanned (juce::AudioBuffer<double>& mix, int start, const std::vector<double>& sound, double gain, double pan)
    {
        // Constant-power pan at angle (pan+1)·π/4. At pan 0 both sides get about 0.707; at pan -1
        // left gets 1 and right gets 0.
        const std::array<double, 2> sides { std::cos ((pan + 1.0) * twoPi / 8.0), std::sin ((pan + 1.0) * twoPi / 8.0) };

        for (int c = 0; c < 2; ++c)
        {
            auto* out = mix.getWritePointer (c);

            // Samples past the end of the buffer are dropped, so a hit near the end is cut short
            // rather than written out of range.
            for (size_t i = 0; i < sound.size() && start + static_cast<int> (i) < mix.getNumSamples(); ++i)
                out[start + static_cast<int> (i)] += sound[i] * gain * sides[static_cast<size_t> (c)];
        }
    }

    std::vector<double> kick (double rate)
    {
        // The sound is 0.4 s long, for example 17640 samples at 44100 Hz.
        std::vector<double> sound (static_cast<size_t> (0.4 * rate));
        double phase = 0.0;

        for (size_t i = 0; i < sound.size(); ++i)
        {
            const auto t = static_cast<double> (i) / rate;
            // The pitch falls from 158 Hz toward 48 Hz with a 35 ms time constant. Accumulating
            // phase instead of computing sin(2πft) keeps the sweep continuous.
            phase += twoPi * (48.0 + 110.0 * std::exp (-t / 0.035)) / rate;
            // The min term ramps the level in over 0.5 ms to avoid a click; the body decays with a
            // 0.18 s time constant.
            sound[i] = std::sin (phase) * std::exp (-t / 0.18) * std::min (1.0, t * 2000.0);
        }

        return sound;
    }

    std::vector<double> snare (double rate, DitherNoise& noise)
    {
        std::vector<double> sound (static_cast<size_t> (0.3 * rate));
        double previous = 0.0;

        for (size_t i = 0; i < sound.size(); ++i)
        {
            const auto t = static_cast<double> (i) / rate;
            // Draws from the shared noise source, so the number and order of these calls shape
            // every later sound drawn from it.
            const auto white = noise.nextUniform() * 2.0;
            const auto bright = white - 0.6 * previous; // tilts the noise toward the highs
            previous = white;
            // Bright noise decaying over 90 ms, over a 185 Hz tone decaying over 60 ms.
            sound[i] = 0.7 * bright * std::exp (-t / 0.09) + 0.5 * std::sin (twoPi * 185.0 * t) * std::exp (-t / 0.06);
        }

        return sound;
    }

    std::vector<double> hat (double rate, DitherNoise& noise, double decaySeconds)
    {
        // The sound lasts six decay times, where exp(-6) is about 0.25% of the start level. A
        // 0.025 s hat at 44100 Hz is 6615 samples.
        std::vector<double> sound (static_cast<size_t> (6.0 * decaySeconds * rate));
        double previous = 0.0;

        for (size_t i = 0; i < sound.size(); ++i)
        {
            const auto t = static_cast<double> (i) / rate;
            const auto white = noise.nextUniform() * 2.0;
            sound[i] = (white - previous) * std::exp (-t / decaySeconds); // a first difference keeps only the highs
            previous = white;
        }

        return sound;
    }

    std::vector<double> bassNote (double rate, double frequency, double seconds)
    {
        std::vector<double> sound (static_cast<size_t> (seconds * rate));

        for (size_t i = 0; i < sound.size(); ++i)
        {
            const auto t = static_cast<double> (i) / rate;
            const auto tone = std::tanh (1.8 * std::sin (twoPi * frequency * t)) + 0.3 * std::sin (twoPi * 2.0 * frequency * t);
            // Falls linearly to zero over the last 5 ms, so the note ends without a click.
            const auto release = std::min (1.0, (seconds - t) * 200.0);
            // 2 ms attack, then a 0.35 s decay.
            sound[i] = tone * std::exp (-t / 0.35) * std::min (1.0, t * 500.0) * release;
        }

        return sound;
    }

    /** A chord of detuned saws through a gentle low-pass, fading in and out over a bar. */
    void addPadChord (juce::AudioBuffer<double>& mix, int start, int length, const std::array<int, 4>& notes, double rate,
                      double gain, bool lastChord)
    {
        // One-pole low-pass coefficient for 2500 Hz. At 44100 Hz it is about 0.30.
        const double cutoffCoefficient = 1.0 - std::exp (-twoPi * 2500.0 / rate);

        for (int c = 0; c < 2; ++c)
        {
            // Each side detunes the other way, which spreads the pad across the stereo image.
            const double cents = c == 0 ? -7.0 : 7.0;
            std::vector<Saw> voices;

            for (size_t n = 0; n < notes.size(); ++n)
                voices.emplace_back (noteFrequency (notes[n]) * std::pow (2.0, cents / 1200.0), rate, 0.13 * static_cast<double> (n + 1) + 0.31 * c);

            auto* out = mix.getWritePointer (c);
            double filtered = 0.0;
            const auto ring = lastChord ? 2 * length : length;

            // The loop stops at the end of the buffer, whichever of ring and the remaining samples
            // is shorter.
            for (int i = 0; i < ring && start + i < mix.getNumSamples(); ++i)
            {
                double sum = 0.0;

                for (auto& voice : voices)
                    sum += voice.next();

                filtered += (sum - filtered) * cutoffCoefficient;

                const auto t = static_cast<double> (i) / rate;
                // The pad fades in over 0.25 s.
                const auto attack = std::min (1.0, t / 0.25);
                // The last chord decays with a 1.2 s time constant. Other chords fall linearly to
                // zero over the bar's last 50 ms (2205 samples at 44100 Hz).
                const auto release = lastChord ? std::exp (-t / 1.2) : std::min (1.0, static_cast<double> (length - i) / (0.05 * rate));
                out[start + i] += filtered * gain * attack * release;
            }
        }
    }
} // namespace

juce::AudioBuffer<double> makeDemoPiece (double rate, double seconds)
{
    // One bar is 2 s, so 12 s gives 6 bars; fewer than 2 bars is raised to 2.
    const auto bars = std::max (2, static_cast<int> (std::lround (seconds / (beatSeconds * beatsPerBar))));
    // At 44100 Hz a beat is 22050 samples and a bar 88200, so 6 bars fill 529200 samples.
    const auto samplesPerBeat = static_cast<int> (std::lround (beatSeconds * rate));
    const auto samplesPerBar = samplesPerBeat * beatsPerBar;

    juce::AudioBuffer<double> mix (2, bars * samplesPerBar);
    // Every sound is added with +=, so the buffer must start at zero.
    mix.clear();

    // A fixed seed makes the noise, and so the piece, the same on each call.
    DitherNoise noise (0x6b656c76616e65ull);
    const auto kickSound = kick (rate);
    const auto snareSound = snare (rate, noise);
    const auto closedHat = hat (rate, noise, 0.025);
    const auto openHat = hat (rate, noise, 0.12);

    // A minor, F, C, G: chord notes and bass roots.
    const std::array<std::array<int, 4>, 4> chords { { { 57, 60, 64, 69 }, { 53, 57, 60, 65 }, { 55, 60, 64, 67 }, { 55, 59, 62, 67 } } };
    const std::array<int, 4> roots { 33, 29, 36, 31 };

    for (int bar = 0; bar < bars; ++bar)
    {
        const auto barStart = bar * samplesPerBar;
        // The four chords repeat every four bars.
        const auto chord = static_cast<size_t> (bar % 4);
        const bool intro = bar == 0;
        const bool lastBar = bar == bars - 1;

        // The first bar's pad is quieter, and that bar has only hats over it.
        addPadChord (mix, barStart, samplesPerBar, chords[chord], rate, intro ? 0.035 : 0.06, lastBar);

        // The last bar has just a downbeat kick and a two-beat bass root under the ringing chord.
        if (lastBar)
        {
            addPanned (mix, barStart, kickSound, 0.9, 0.0);
            addPanned (mix, barStart, bassNote (rate, noteFrequency (roots[chord]), 2.0 * beatSeconds), 0.5, 0.0);
            continue;
        }

        for (int eighth = 0; eighth < 2 * beatsPerBar; ++eighth)
        {
            // Integer arithmetic: eighth 3 at 22050 samples per beat lands at 66150/2 = 33075.
            const auto at = barStart + eighth * samplesPerBeat / 2;
            const bool offBeat = eighth % 2 == 1;

            // Off-beats are louder. The open hat sounds only on the bar's last eighth.
            addPanned (mix, at, offBeat && eighth == 7 ? openHat : closedHat, offBeat ? 0.12 : 0.08, 0.35);

            if (intro)
                continue;

            // Each eighth carries a 0.25 s bass note on the chord's root, an octave up on eighth
            // 6.
            addPanned (mix, at, bassNote (rate, noteFrequency (roots[chord] + (eighth == 6 ? 12 : 0)), 0.5 * beatSeconds), 0.42, 0.0);

            // Kicks on beats 1 and 3, plus a softer one on the eighth after beat 3.
            if (eighth == 0 || eighth == 4 || eighth == 5)
                addPanned (mix, at, kickSound, eighth == 5 ? 0.6 : 0.9, 0.0);

            // Snares on beats 2 and 4, panned slightly left.
            if (eighth == 2 || eighth == 6)
                addPanned (mix, at, snareSound, 0.55, -0.1);
        }
    }

    // A fixed peak of −6 dBFS, like an unmastered mix, leaves room for the chain.
    const auto peak = std::max (mix.getMagnitude (0, 0, mix.getNumSamples()), mix.getMagnitude (1, 0, mix.getNumSamples()));

    // A silent mix keeps its zeros instead of dividing by a zero peak. The gain sets the peak to
    // 10^(-6/20), about 0.501.
    if (peak > 0.0)
        mix.applyGain (std::pow (10.0, -6.0 / 20.0) / peak);

    return mix;
}

void writeDemoPiece (const juce::File& file)
{
    // The rate here must match format.sampleRate below.
    const auto piece = makeDemoPiece (44100.0, 12.0);
    const auto length = piece.getNumSamples();

    OutputFormat format;
    format.formatName = "WAV";
    format.bitsPerSample = 24;
    format.numChannels = 2;
    format.sampleRate = 44100.0;

    AtomicAudioFile output (file, format);
    SampleQuantiser quantiser (2, 24, false, true, seedForName ("kelvane-demo"));
    std::vector<int> left (static_cast<size_t> (length)), right (static_cast<size_t> (length));
    std::vector<double> writtenLeft (static_cast<size_t> (length)), writtenRight (static_cast<size_t> (length));

    // Each channel is converted separately: integer samples for the file, plus a matching buffer
    // of double values, and both are handed to write.
    quantiser.convert (0, piece.getReadPointer (0), length, left.data(), writtenLeft.data());
    quantiser.convert (1, piece.getReadPointer (1), length, right.data(), writtenRight.data());

    const int* channels[] = { left.data(), right.data(), nullptr };
    const double* values[] = { writtenLeft.data(), writtenRight.data() };
    output.write (channels, values, length);
    // The file is put in place only by commit, after all samples are written.
    output.commit();
}

} // namespace KelvaneRender
