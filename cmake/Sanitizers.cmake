# The sanitized build (KELVANE_SANITIZE): clang's AddressSanitizer and UndefinedBehaviorSanitizer
# on every target the tree compiles, JUCE's modules included, so a fault in the project's code is
# caught wherever it lands. Undefined behaviour stops the program at its first report, as an
# address error does; the test command sets the run-time options that also make leaks fail.
#
# The core library is instrumented for coverage as well, which the libFuzzer targets need to find
# their way through the parsers; the in-process tests link the same core and pay a little for it.
if (NOT KELVANE_SANITIZE)
    return ()
endif ()

if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message (FATAL_ERROR "KELVANE_SANITIZE needs clang (CC=clang CXX=clang++): libFuzzer comes with it")
endif ()

set (KELVANE_SANITIZER_FLAGS
    -fsanitize=address,undefined
    -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer
    # File and line in every report, for a fraction of full debug information's cost.
    -gline-tables-only)

add_compile_options (${KELVANE_SANITIZER_FLAGS})
add_link_options (-fsanitize=address,undefined)

# JUCE's audio codecs left-justify signed samples with a left shift (juce_FlacAudioFormat.cpp's
# reader among them), which C++17 leaves undefined for negative values and C++20 defines as the
# two's-complement result every compiler gives. That one check is off for that module alone; the
# project's own code keeps it.
set_source_files_properties ("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
                             PROPERTIES COMPILE_OPTIONS -fno-sanitize=shift-base)

# Makes a libFuzzer program of a target: libFuzzer's own main, and its coverage of the target.
function (kelvane_make_fuzzer target)
    target_compile_options (${target} PRIVATE -fsanitize=fuzzer)
    target_link_options (${target} PRIVATE -fsanitize=fuzzer)
endfunction ()
