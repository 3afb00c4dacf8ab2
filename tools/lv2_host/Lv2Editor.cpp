// The plug-in's own editor in the LV2 host: an X11 window of the host's as its parent, the
// instance-access, parent and idle features, and a write function that records what the editor
// writes to the plug-in's ports.

#include "Lv2Host.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace KelvaneHost
{
struct Lv2Instance::Editor
{
    ~Editor()
    {
        if (descriptor != nullptr && handle != nullptr)
            descriptor->cleanup (handle);

        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }

        if (library != nullptr)
            dlclose (library);
    }

    Display* display = nullptr;
    Window parent = 0;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
};

namespace
{
    void recordWrite (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        auto& host = *static_cast<Lv2Instance*> (controller);

        // Protocol 0 is a control port's float value.
        if (protocol == 0 && size == sizeof (float))
            host.editorWrites.emplace_back (port, *static_cast<const float*> (buffer));
    }
} // namespace

void internDesktopAtoms()
{
    // A desktop's window manager has interned the usual window-manager atoms long before a host
    // loads a plug-in; a bare X server (a test's) has not, and a toolkit that only looks atoms up
    // when it starts would later set properties named by atom 0. The connection stays open: a
    // bare server resets, atoms and all, when its last client leaves.
    static Display* const display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                              "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS" })
        XInternAtom (display, name, False);

    XFlush (display);
}

bool Lv2Instance::openEditor()
{
    auto* uis = lilv_plugin_get_uis (plugin);
    const LilvUI* ui = nullptr;
    auto* x11 = lilv_new_uri (world, LV2_UI__X11UI);

    LILV_FOREACH (uis, it, uis)
        if (lilv_ui_is_a (lilv_uis_get (uis, it), x11))
            ui = lilv_uis_get (uis, it);

    lilv_node_free (x11);

    if (ui == nullptr)
    {
        lilv_uis_free (uis);
        return false;
    }

    std::unique_ptr<Editor, EditorDeleter> opened (new Editor());
    char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
    opened->library = dlopen (binary, RTLD_NOW);
    lilv_free (binary);
    lilv_uis_free (uis);

    using DescriptorFunction = const LV2UI_Descriptor* (*) (uint32_t);
    auto* entry = opened->library != nullptr ? reinterpret_cast<DescriptorFunction> (dlsym (opened->library, "lv2ui_descriptor")) : nullptr;

    for (uint32_t i = 0; entry != nullptr && entry (i) != nullptr; ++i)
        if (uiUri == entry (i)->URI)
            opened->descriptor = entry (i);

    opened->display = XOpenDisplay (nullptr);

    if (opened->descriptor == nullptr || opened->display == nullptr)
    {
        lilv_free (bundle);
        return false;
    }

    opened->parent = XCreateSimpleWindow (opened->display, DefaultRootWindow (opened->display), 0, 0, 1040, 699, 0, 0, 0);
    XMapWindow (opened->display, opened->parent);
    XSync (opened->display, False);

    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (opened->parent) };
    const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* uiFeatures[] { features[0], features[1], features[2], &parentFeature, &instanceAccess, &idleFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    opened->handle = opened->descriptor->instantiate (opened->descriptor, lilv_node_as_uri (lilv_plugin_get_uri (plugin)),
                                                      bundle, recordWrite, this, &widget, uiFeatures);
    lilv_free (bundle);

    if (opened->handle == nullptr)
        return false;

    if (opened->descriptor->extension_data != nullptr)
        opened->idle = static_cast<const LV2UI_Idle_Interface*> (opened->descriptor->extension_data (LV2_UI__idleInterface));

    editor = std::move (opened);
    return true;
}

void Lv2Instance::idleEditor()
{
    if (editor != nullptr && editor->idle != nullptr)
        editor->idle->idle (editor->handle);
}

void Lv2Instance::closeEditor() { editor.reset(); }

void Lv2Instance::EditorDeleter::operator() (Editor* e) const { delete e; }

} // namespace KelvaneHost
