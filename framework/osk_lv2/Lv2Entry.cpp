// The LV2 entry points of the plug-in binary.
//
// JUCE's LV2 client runs the processor, its editor and its message thread, but it shows the
// parameters to hosts as patch properties, which Ardour and jalv never read back from a plug-in:
// every value showed as 0 there, presets and meters included. So the client is compiled with its
// two entry points renamed (see cmake/Core.cmake), and these entry points put a control-port
// layer in front of it:
//
// - the plug-in shows stereo audio, latency, free-wheeling and enabled ports, one input control
//   port per parameter and one output port per host meter (Lv2PortLayout);
// - the client's own ports are connected here: audio, latency, free-wheeling and enabled pass
//   through, its two atom ports get private buffers (nothing needs them: time positions do not
//   matter to this plug-in, and parameters travel through the control ports);
// - each run applies the input ports the host changed, runs the client, and writes the meters; a
//   restored state or preset stands until the host next changes a port;
// - the editor is the client's, given the client's own instance, and writes the values the
//   plug-in sets itself back to the host's ports (Lv2UiPortWriter);
// - the bundle's description, written at build time through the client's "recall" extension,
//   is the client's interface description plus this layer's ports and presets (Lv2Description).

#include "osk_base_processor/BaseProcessor.h"
#include "osk_lv2/Lv2ControlPorts.h"
#include "osk_lv2/Lv2Description.h"
#include "osk_lv2/Lv2PortLayout.h"
#include "osk_lv2/Lv2UiPortWriter.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <memory>
#include <vector>

extern "C"
{
    const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);
    const LV2UI_Descriptor* juce_lv2ui_descriptor (uint32_t index);
}

namespace OSK
{
namespace
{
    /** The extension through which JUCE's LV2 helper has the binary write its bundle description. */
    constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

    /** The ports of JUCE's LV2 client for a stereo processor: audio first, then its two atom
        sequences, latency, free-wheeling and enabled. */
    namespace ClientPort
    {
        constexpr uint32_t atomInput = 4, atomOutput = 5, latency = 6, freeWheeling = 7, enabled = 8;
    }

    constexpr size_t atomBufferWords = 8192; // 64 KiB: room for the client's messages about every parameter

    const LV2_Descriptor& client() { return *juce_lv2_descriptor (0); }
    const LV2UI_Descriptor& clientUi() { return *juce_lv2ui_descriptor (0); }

    Lv2Description describe()
    {
        Lv2Description description;
        description.pluginUri = JucePlugin_LV2URI;
        description.uiUri = juce::String (JucePlugin_LV2URI) + ":UI";
        description.programKeyUri = juce::String (JucePlugin_LV2URI) + ":Program";
        description.name = JucePlugin_Name;
        description.description = JucePlugin_Desc;
        description.manufacturer = JucePlugin_Manufacturer;
        description.website = JucePlugin_ManufacturerWebsite;
        description.email = JucePlugin_ManufacturerEmail;
        description.version = JucePlugin_VersionString;
        return description;
    }

    //==============================================================================
    struct Instance
    {
        Instance (LV2_Handle clientInstance, BaseProcessor& p)
            : handle (clientInstance), processor (p), layout (p), controls (p, layout),
              atomInput (atomBufferWords, 0), atomOutput (atomBufferWords, 0)
        {
            // An empty input: the client reads events only from a sequence.
            client().connect_port (handle, ClientPort::atomInput, atomInput.data());
            client().connect_port (handle, ClientPort::atomOutput, atomOutput.data());
        }

        void connect (uint32_t port, void* data)
        {
            if (port < Lv2PortLayout::latencyPort)
                client().connect_port (handle, port, data); // audio, at the same indices
            else if (port == Lv2PortLayout::latencyPort)
                client().connect_port (handle, ClientPort::latency, data);
            else if (port == Lv2PortLayout::freeWheelingPort)
                client().connect_port (handle, ClientPort::freeWheeling, data);
            else if (port == Lv2PortLayout::enabledPort)
                client().connect_port (handle, ClientPort::enabled, data);
            else
                controls.connect (port, data);
        }

        void run (uint32_t numSamples)
        {
            controls.applyHostValues();

            // The client writes into as much of its output as the atom's size claims.
            auto* output = reinterpret_cast<LV2_Atom*> (atomOutput.data());
            output->type = 0;
            output->size = static_cast<uint32_t> (atomBufferWords * sizeof (uint64_t) - sizeof (LV2_Atom));

            client().run (handle, numSamples);
            controls.writeMeters();
        }

        LV2_Handle handle;
        BaseProcessor& processor;
        const Lv2PortLayout layout;
        Lv2ControlPorts controls;
        std::vector<uint64_t> atomInput, atomOutput;
    };

    Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

    LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
    {
        auto* handle = client().instantiate (&client(), rate, bundle, features);

        if (handle == nullptr)
            return nullptr;

        // The client built the processor on this thread, inside the call above.
        auto* processor = BaseProcessor::takeLastConstructed();

        if (processor == nullptr)
        {
            client().cleanup (handle);
            return nullptr;
        }

        return new Instance (handle, *processor);
    }

    void cleanup (LV2_Handle handle)
    {
        std::unique_ptr<Instance> instance (&instanceOf (handle));
        auto* clientHandle = instance->handle;
        instance.reset();
        client().cleanup (clientHandle);
    }

    //==============================================================================
    const LV2_State_Interface* clientState()
    {
        return static_cast<const LV2_State_Interface*> (client().extension_data (LV2_STATE__interface));
    }

    LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                                uint32_t flags, const LV2_Feature* const* features)
    {
        return clientState()->save (instanceOf (handle).handle, store, state, flags, features);
    }

    LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                                   uint32_t flags, const LV2_Feature* const* features)
    {
        auto& instance = instanceOf (handle);
        const auto status = clientState()->restore (instance.handle, retrieve, state, flags, features);
        instance.controls.adoptHostValues();
        return status;
    }

    /** Has the client write its interface description, then writes this layer's manifest, ports
        and presets over the client's own. Runs at build time, in JUCE's LV2 helper. */
    int recallDescription (const char* libraryPath)
    {
        struct ClientRecall
        {
            int (*doRecall) (const char*);
        };

        const auto* clientRecall = static_cast<const ClientRecall*> (client().extension_data (turtleRecallUri));

        if (clientRecall == nullptr || clientRecall->doRecall (libraryPath) != 0)
            return 1;

        const juce::ScopedJuceInitialiser_GUI juce;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
        const std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        auto* processor = dynamic_cast<BaseProcessor*> (created.get());

        if (processor == nullptr)
            return 1;

        const auto library = juce::File::getCurrentWorkingDirectory().getChildFile (libraryPath);
        auto description = describe();
        description.binaryName = library.getFileName();
        return description.writeTo (library.getParentDirectory(), *processor) ? 0 : 1;
    }

    const void* extensionData (const char* uri)
    {
        static const LV2_State_Interface state { saveState, restoreState };

        static const struct
        {
            int (*doRecall) (const char*);
        } recall { recallDescription };

        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return &state;

        if (std::strcmp (uri, turtleRecallUri) == 0)
            return &recall;

        return nullptr;
    }

    //==============================================================================
    struct UiInstance
    {
        LV2UI_Handle handle = nullptr;
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        std::unique_ptr<Lv2UiPortWriter> portWriter;

        void writeBack()
        {
            portWriter->flush ([this] (uint32_t port, float value) { write (controller, port, sizeof (float), 0, &value); });
        }
    };

    UiInstance& uiOf (LV2UI_Handle handle) { return *static_cast<UiInstance*> (handle); }

    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle,
                                LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                                const LV2_Feature* const* features)
    {
        // The client's editor reaches its processor through the client's instance: hand it that
        // instead of this layer's.
        Instance* plugin = nullptr;
        std::vector<LV2_Feature> copies;
        std::vector<const LV2_Feature*> forwarded;

        for (auto* f = features; f != nullptr && *f != nullptr; ++f)
            copies.push_back (**f);

        for (auto& feature : copies)
            if (std::strcmp (feature.URI, LV2_INSTANCE_ACCESS_URI) == 0 && feature.data != nullptr)
            {
                plugin = static_cast<Instance*> (feature.data);
                feature.data = plugin->handle;
            }

        if (plugin == nullptr)
            return nullptr;

        for (auto& feature : copies)
            forwarded.push_back (&feature);

        forwarded.push_back (nullptr);

        auto ui = std::make_unique<UiInstance>();
        ui->handle = clientUi().instantiate (&clientUi(), pluginUri, bundle, write, controller, widget, forwarded.data());

        if (ui->handle == nullptr)
            return nullptr;

        ui->write = write;
        ui->controller = controller;
        ui->portWriter = std::make_unique<Lv2UiPortWriter> (plugin->processor, plugin->layout);
        return ui.release();
    }

    void cleanupUi (LV2UI_Handle handle)
    {
        std::unique_ptr<UiInstance> ui (&uiOf (handle));
        ui->portWriter.reset();
        clientUi().cleanup (ui->handle);
    }

    void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        clientUi().port_event (uiOf (handle).handle, port, size, format, buffer);
    }

    template <typename Interface>
    const Interface* clientUiExtension (const char* uri)
    {
        return static_cast<const Interface*> (clientUi().extension_data (uri));
    }

    int idle (LV2UI_Handle handle)
    {
        auto& ui = uiOf (handle);
        const auto result = clientUiExtension<LV2UI_Idle_Interface> (LV2_UI__idleInterface)->idle (ui.handle);
        ui.writeBack();
        return result;
    }

    int resize (LV2UI_Feature_Handle handle, int width, int height)
    {
        return clientUiExtension<LV2UI_Resize> (LV2_UI__resize)->ui_resize (uiOf (handle).handle, width, height);
    }

    uint32_t getOptions (LV2_Handle handle, LV2_Options_Option* options)
    {
        return clientUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface)->get (uiOf (handle).handle, options);
    }

    uint32_t setOptions (LV2_Handle handle, const LV2_Options_Option* options)
    {
        return clientUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface)->set (uiOf (handle).handle, options);
    }

    const void* uiExtensionData (const char* uri)
    {
        static const LV2UI_Idle_Interface idleInterface { idle };
        static const LV2UI_Resize resizeInterface { nullptr, resize };
        static const LV2_Options_Interface optionsInterface { getOptions, setOptions };

        const auto* clientData = clientUi().extension_data (uri);

        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return clientData != nullptr ? &idleInterface : nullptr;

        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return clientData != nullptr ? &resizeInterface : nullptr;

        if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
            return clientData != nullptr ? &optionsInterface : nullptr;

        // Extensions without functions (noUserResize) carry no instance.
        return clientData;
    }
} // namespace
} // namespace OSK

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    using namespace OSK;

    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor {
        JucePlugin_LV2URI,
        instantiate,
        [] (LV2_Handle handle, uint32_t port, void* data) { instanceOf (handle).connect (port, data); },
        [] (LV2_Handle handle) { client().activate (instanceOf (handle).handle); },
        [] (LV2_Handle handle, uint32_t numSamples) { instanceOf (handle).run (numSamples); },
        [] (LV2_Handle handle) { client().deactivate (instanceOf (handle).handle); },
        cleanup,
        extensionData
    };

    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    using namespace OSK;

    if (index != 0)
        return nullptr;

    static const juce::String uri = juce::String (JucePlugin_LV2URI) + ":UI";
    static const LV2UI_Descriptor descriptor { uri.toRawUTF8(), instantiateUi, cleanupUi, portEvent, uiExtensionData };
    return &descriptor;
}
