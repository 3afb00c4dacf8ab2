// Benchmark entry point: JUCE's message manager exists for the whole run, as in a host.

#include "osk_dsp/VectorMath.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);

    // The dynamics' costs depend on how wide the machine's vector maths runs.
    benchmark::AddCustomContext ("vector_maths_values_per_call", std::to_string (OSK::DSP::VectorMath::valuesPerCall()));

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
