# The plug-in. JUCE builds its shared code as the static library target `Kelvane`; it holds the
# framework, the product and the JUCE modules, compiled once. The VST3, LV2 and Standalone
# wrappers link it, and so do the tests, the benchmarks and the command-line tools, so every
# test runs the code that ships.
juce_add_plugin (Kelvane
    COMPANY_NAME                "${KELVANE_COMPANY_NAME}"
    COMPANY_WEBSITE             "${KELVANE_COMPANY_WEBSITE}"
    # A URI, as the LV2 description's foaf:mbox and the VST3 factory's e-mail field both expect.
    COMPANY_EMAIL               "mailto:support@oskvaraudio.com"
    PRODUCT_NAME                "Kelvane"
    VERSION                     "${PROJECT_VERSION}"
    BUNDLE_ID                   com.oskvaraudio.kelvane
    PLUGIN_MANUFACTURER_CODE    ${KELVANE_MANUFACTURER_CODE}
    PLUGIN_CODE                 ${KELVANE_PLUGIN_CODE}
    FORMATS                     VST3 LV2 Standalone
    IS_SYNTH                    FALSE
    NEEDS_MIDI_INPUT            FALSE
    NEEDS_MIDI_OUTPUT           FALSE
    IS_MIDI_EFFECT              FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD     FALSE
    VST3_CATEGORIES             Fx Mastering
    LV2URI                      "${KELVANE_LV2_URI}")

# The LV2 binary's entry points put control ports in front of JUCE's LV2 client, whose own entry
# points are renamed for it (framework/osk_lv2/Lv2Entry.cpp says why).
kelvane_add_sources (Kelvane_LV2 framework/osk_lv2/Lv2Entry.cpp)
set_source_files_properties ("${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
    TARGET_DIRECTORY Kelvane_LV2
    PROPERTIES COMPILE_DEFINITIONS "lv2_descriptor=juce_lv2_descriptor;lv2ui_descriptor=juce_lv2ui_descriptor")

# Debian's JUCE reads the LV2 URI before the generated defines, so it has to be given here too,
# or the bundle's manifest names the plug-in by a relative URI that hosts cannot instantiate.
target_compile_definitions (Kelvane PUBLIC
    "JucePlugin_LV2URI=\"${KELVANE_LV2_URI}\""
    KELVANE_BUILD_NUMBER=${KELVANE_BUILD_NUMBER}
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    ${KELVANE_CODEC_DEFINITIONS})

target_include_directories (Kelvane PUBLIC
    "${PROJECT_SOURCE_DIR}/framework"
    "${PROJECT_SOURCE_DIR}")

target_link_libraries (Kelvane
    PRIVATE
        juce::juce_audio_utils
        PkgConfig::KELVANE_CODECS
        PkgConfig::KELVANE_FFTW
        # glibc's vector maths (libmvec) for the dynamics' logarithms and exponentials.
        $<$<AND:$<PLATFORM_ID:Linux>,$<STREQUAL:${CMAKE_SYSTEM_PROCESSOR},x86_64>>:mvec>
    PUBLIC
        juce::juce_recommended_config_flags)

# Multiplies and adds stay separate, also in the functions compiled for CPUs with fused
# multiply-add that are picked at run time: every path rounds as its code is written, the same as
# the plain x86-64 path.
target_compile_options (Kelvane PRIVATE -ffp-contract=off)

# Lets a test, benchmark or tool target use the core library: the JUCE module headers and
# configuration it was compiled with come along, so both sides see the same JUCE.
function (kelvane_use_core target)
    target_link_libraries (${target} PRIVATE Kelvane)
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:Kelvane,INCLUDE_DIRECTORIES>)
    target_compile_definitions (${target} PRIVATE $<TARGET_PROPERTY:Kelvane,COMPILE_DEFINITIONS>)
endfunction ()
