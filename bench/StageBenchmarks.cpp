// What each stage of the chain costs, in nanoseconds per stereo sample, at 44.1 and 192 kHz:
// each stage class is run on its own over a chunk of noise, with the engine's settled values.

#include "plugin/KelvaneDsp.h"
#include "plugin/KelvaneProcessor.h"
#include "plugin/dsp/ChainMeters.h"
#include "plugin/dsp/Compressor.h"
#include "plugin/dsp/Expander.h"
#include "plugin/dsp/FirPath.h"
#include "plugin/dsp/LookaheadLimiter.h"
#include "plugin/dsp/MidSideEqualiser.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int chunk = OSK::stageChunkSize;

OSK::StereoChunk noiseChunk()
{
    juce::Random random (1);
    OSK::StereoChunk result {};

    for (auto& channel : result)
        for (auto& sample : channel)
            sample = 0.5 * (2.0 * random.nextDouble() - 1.0);

    return result;
}

/** A prepared engine, and the compressor working (4:1 from −30 dB), whose working values the
    stages below take, settled. */
struct Engine
{
    explicit Engine (double rate)
    {
        engine.prepareToPlay (rate, 512, 2, 2);
        engine.parameterChanged (OSK::CompThr, 0.375f);
        engine.parameterChanged (OSK::CompRtio, 1.0f / 3.0f);
        engine.settleWorkingValues();
        values = engine.getTargetValues();
    }

    /** A stage's slice of the settled values; `atRest` false makes the stage glide them. */
    template <size_t n>
    OSK::WorkingValueSlice<n> slice (int first, bool atRest = true)
    {
        return { values.data() + first, engine.getTargetValues().data() + first, engine.getSmoothingCoefficient(), atRest };
    }

    OSK::KelvaneProcessor owner;
    OSK::KelvaneDsp engine { owner };
    OSK::KelvaneDsp::WorkingValues values {};
    OSK::StereoChunk signal {};
    const OSK::StereoChunk noise = noiseChunk();
};

void perStereoSample (benchmark::State& state, int samplesPerIteration)
{
    state.counters["ns/sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * samplesPerIteration,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Runs one stage, on its own, over a chunk of noise per iteration. */
template <typename Stage, typename Run>
void stageBenchmark (benchmark::State& state, Stage& stage, Run run)
{
    Engine e (static_cast<double> (state.range (0)));

    for (auto _ : state)
    {
        e.signal = e.noise;
        run (stage, e);
        benchmark::ClobberMemory();
    }

    perStereoSample (state, chunk);
}

void expander (benchmark::State& state)
{
    OSK::Expander stage;
    stageBenchmark (state, stage, [] (OSK::Expander& x, Engine& e) {
        auto values = e.slice<OSK::Expander::numValues> (OSK::KelvaneDsp::expanderRatio);
        x.process (e.signal[0].data(), e.signal[1].data(), chunk, values);
    });
}

void compressor (benchmark::State& state)
{
    OSK::Compressor stage;
    stageBenchmark (state, stage, [] (OSK::Compressor& x, Engine& e) {
        auto values = e.slice<OSK::Compressor::numValues> (OSK::KelvaneDsp::compressorThreshold);
        x.process (e.signal[0].data(), e.signal[1].data(), chunk, values);
    });
}

void equaliserIir (benchmark::State& state)
{
    // The equaliser settled in IIR mode: matrices, five sections per channel and gains.
    OSK::MidSideEqualiser stage;
    stage.prepare (static_cast<double> (state.range (0)), 2);
    stageBenchmark (state, stage, [] (OSK::MidSideEqualiser& x, Engine& e) {
        e.values[OSK::KelvaneDsp::eqMode] = 0.0;
        auto values = e.slice<OSK::MidSideEqualiser::numValues> (OSK::KelvaneDsp::eqMode);
        x.process (e.signal[0].data(), e.signal[1].data(), chunk, values, true);
    });
}

void limiter (benchmark::State& state)
{
    OSK::LookaheadLimiter stage;
    stage.prepare (static_cast<double> (state.range (0)), 2);
    stageBenchmark (state, stage, [] (OSK::LookaheadLimiter& x, Engine& e) {
        auto values = e.slice<OSK::LookaheadLimiter::numValues> (OSK::KelvaneDsp::limiterInputGain);
        x.process (e.signal[0].data(), e.signal[1].data(), e.signal[0].data(), e.signal[1].data(), chunk, values, false);
    });
}

void meters (benchmark::State& state)
{
    OSK::ChainMeters stage;
    stage.prepare (static_cast<double> (state.range (0)));
    stageBenchmark (state, stage, [] (OSK::ChainMeters& x, Engine& e) {
        using Point = OSK::ChainMeters::Point;

        for (const auto point : { Point::afterExpander, Point::afterEqualiser, Point::afterCompressor, Point::afterLimiter })
            x.takePeaks (point, e.signal[0].data(), e.signal[1].data(), chunk);

        x.takeOutput (e.signal[0].data(), e.signal[1].data(), chunk);
    });
}

/** The glide of all 73 working values, as while parameters move. */
void smoothing (benchmark::State& state)
{
    Engine e (static_cast<double> (state.range (0)));
    auto values = e.slice<OSK::KelvaneDsp::numWorkingValues> (0, false);

    for (auto _ : state)
    {
        values.glide();
        benchmark::ClobberMemory();
    }

    perStereoSample (state, 1);
}

/** Both channels' FIR path over a chunk with their kernels in place: by whole blocks where the
    pre-delay allows (up to 96 kHz), with no latency at 192 kHz. */
void firConvolution (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    const auto sizes = OSK::MidSideEqualiser::sizesFor (rate);
    const int preDelay = OSK::MidSideEqualiser::latency - sizes.centre;
    OSK::FirPath fir;
    fir.prepare (sizes.firLength, sizes.fftSize, sizes.centre, rate, preDelay);
    fir.installKernelsNow();
    auto history = std::make_unique<OSK::DSP::CircularBuffer>();
    history = OSK::DSP::CircularBuffer::realloc (history, 2, sizes.firLength);
    OSK::StereoChunk in = noiseChunk(), out {};
    const double* inputs[] = { in[0].data(), in[1].data() };
    double* outputs[] = { out[0].data(), out[1].data() };

    for (auto _ : state)
    {
        fir.beforePreDelay (true, inputs, outputs, chunk);
        fir.afterPreDelay (true, inputs, outputs, chunk, *history);
        benchmark::ClobberMemory();
    }

    perStereoSample (state, chunk);
}

/** One kernel per channel every N samples, as under continuous automation: the changed band's
    magnitudes, the synthesis and the convolvers' new kernel spectra, in steps spread over the N
    samples: the kernel maintenance of N samples after a band change. */
void kernelSynthesis (benchmark::State& state)
{
    Engine e (static_cast<double> (state.range (0)));
    auto& engine = e.engine;
    const int n = engine.getEqualiser().getFirPath().getFirLength();
    float value = 0.3f;

    for (auto _ : state)
    {
        value = 1.0f - value;
        engine.parameterChanged (OSK::MMidBand, value);
        engine.parameterChanged (OSK::SMidBand, value);

        for (int i = 0; i < n; ++i)
            engine.processFIRUpdate();
    }

    perStereoSample (state, n);
}

/** A linked band change: both channels redesign the band and note it for their magnitude
    responses, which are worked out during the next kernel's steps (counted in kernelSynthesis). */
void bandChange (benchmark::State& state)
{
    Engine e (static_cast<double> (state.range (0)));
    float value = 0.3f;

    for (auto _ : state)
    {
        value = 1.0f - value;
        e.engine.parameterChanged (OSK::MMidBand, value);
        e.engine.parameterChanged (OSK::SMidBand, value);
    }
}
} // namespace

BENCHMARK (expander)->Name ("stage/expander")->Arg (44100)->Arg (192000);
BENCHMARK (equaliserIir)->Name ("stage/equaliserIir")->Arg (44100)->Arg (192000);
BENCHMARK (compressor)->Name ("stage/compressor")->Arg (44100)->Arg (192000);
BENCHMARK (limiter)->Name ("stage/limiter")->Arg (44100)->Arg (192000);
BENCHMARK (meters)->Name ("stage/meters")->Arg (44100)->Arg (192000);
BENCHMARK (smoothing)->Name ("stage/smoothing")->Arg (44100)->Arg (192000);
BENCHMARK (firConvolution)->Name ("stage/firConvolution")->Arg (44100)->Arg (192000);
BENCHMARK (kernelSynthesis)->Name ("stage/kernelSynthesis")->Arg (44100)->Arg (192000);
BENCHMARK (bandChange)->Name ("stage/linkedBandChange")->Arg (44100)->Arg (192000)->Unit (benchmark::kMicrosecond);
