#pragma once

// A small LV2 host on lilv, as plain-C hosts (jalv, Ardour) drive a plug-in: a URID map, the
// options and bounded-block-length features, audio ports, control ports whose values the host
// owns, presets and state through lilv.

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace KelvaneHost
{
/** Maps URIs to URIDs and back, as an LV2 host must (any thread). */
class UridMap
{
public:
    UridMap();

    [[nodiscard]] LV2_URID map (const std::string& uri);
    [[nodiscard]] std::string unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    mutable std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** One control port as the plug-in's description declares it, with the value the host holds. */
struct Lv2ControlPort
{
    uint32_t index = 0;
    std::string symbol, name;
    bool isInput = true;
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
    std::vector<std::string> properties; ///< the port properties' URIs (toggled, enumeration …)
    float value = 0.0f;
};

/** An instance of one LV2 plug-in, run block by block on stereo float audio. */
/** Makes the X server named by DISPLAY look like a desktop's to a plug-in's editor: interns the
    window-manager atoms a window manager would have (call before loading the plug-in). */
void internDesktopAtoms();

class Lv2Instance
{
public:
    /** Loads the given bundle (a ".lv2" folder) alone and instantiates the plug-in, its input
        ports at their defaults; check error() afterwards. */
    Lv2Instance (const std::string& bundle, const std::string& pluginUri, double sampleRate, int maxBlockSize);
    ~Lv2Instance();

    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    [[nodiscard]] const std::string& error() const noexcept { return failure; }
    [[nodiscard]] bool loaded() const noexcept { return instance != nullptr; }

    /** Every control port, in index order. */
    [[nodiscard]] const std::vector<Lv2ControlPort>& controls() const noexcept { return controlPorts; }

    /** The control port with the given name (lv2:name), or null. */
    [[nodiscard]] const Lv2ControlPort* control (const std::string& name) const;

    /** Sets an input control port's value, as a host's generic control or automation does. */
    void set (const std::string& name, float value);

    /** A control port's value as the host sees it now. */
    [[nodiscard]] float get (const std::string& name) const;

    /** The presets the description lists: label to URI. */
    [[nodiscard]] std::map<std::string, std::string> presets() const;

    /** Restores a preset the way hosts do when a user picks one: lilv sets the ports the preset
        lists and hands the plug-in the preset's state. */
    bool restorePreset (const std::string& presetUri);

    /** The plug-in's state with the host's port values, as a host stores it in a session. */
    [[nodiscard]] std::string saveState();
    bool restoreState (const std::string& text);

    void activate();
    void deactivate();

    /** Sets the "enabled" port: false bypasses the plug-in (host bypass). */
    void setEnabled (bool enabled) noexcept { enabledValue = enabled ? 1.0f : 0.0f; }

    /** Runs one block; the inputs may be null for silence, the outputs null to drop them. */
    void run (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples);

    /** Runs the given number of samples of silence in blocks of the prepared size. */
    void runSilence (int numSamples);

    /** Opens the plug-in's own editor inside a window of the host's, as an X11 host does (needs a
        display); false if the plug-in has no X11 editor or it does not open. */
    bool openEditor();

    /** One idle call to the editor, as a host's interface loop makes them (the editor's thread). */
    void idleEditor();

    void closeEditor();

    /** Every value the editor wrote to a port through the host's write function: index, value. */
    std::vector<std::pair<uint32_t, float>> editorWrites;

    [[nodiscard]] float latency() const noexcept { return latencyValue; }
    [[nodiscard]] int blockSize() const noexcept { return maxBlock; }

    UridMap urids;

private:
    void findPorts();
    Lv2ControlPort* findControl (const char* symbol);

    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);

    std::string failure;
    int maxBlock;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    LV2_URID atomFloat = 0, atomDouble = 0, atomInt = 0;
    std::vector<uint32_t> audioIn, audioOut;
    std::vector<Lv2ControlPort> controlPorts;
    std::array<LV2_Feature, 3> ownedFeatures {};
    std::vector<const LV2_Feature*> features;
    std::vector<uint8_t> optionsStorage;
    std::vector<float> discardLeft, discardRight;
    float latencyValue = 0.0f, enabledValue = 1.0f, freeWheelingValue = 0.0f;
    bool active = false;

    struct Editor;
    struct EditorDeleter
    {
        void operator() (Editor*) const;
    };
    std::unique_ptr<Editor, EditorDeleter> editor;
};

} // namespace KelvaneHost
