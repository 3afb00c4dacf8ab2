#pragma once

#include "osk_lv2/Lv2PortLayout.h"

#include <cstdint>
#include <vector>

namespace OSK
{
class BaseProcessor;

/** The control ports of one LV2 instance at run time: the host's input values become parameter
    changes, the host meters become output values.

    The host owns an input port's value. A value the host has not changed since the last run is
    left alone, so what the plug-in set itself (a state it restored, a partner a link moved)
    stands until the host sets that port again; a changed value is applied as host automation is.
*/
class Lv2ControlPorts
{
public:
    /** Ports of the given layout, none connected yet (message thread). */
    Lv2ControlPorts (BaseProcessor& processor, const Lv2PortLayout& layout);

    /** Connects a control or meter port; false for an index that is neither. */
    bool connect (uint32_t index, void* data) noexcept;

    /** Applies every input the host changed since the last run (audio thread, before processing).
        A value that is not a number is ignored; any other is limited to its parameter's range. */
    void applyHostValues() noexcept;

    /** Writes the host meters' current values to their output ports (audio thread, after processing). */
    void writeMeters() noexcept;

    /** After a state or preset restore. The host's values as they stand now count as seen, and a
        value it sets after the restore acts. Only the bands a link can hold together keep their
        restored values at the next run whatever the host sends: a plain LV2 host cannot learn of
        a partner the plug-in moved, and restores its older copy along with the state, which
        would undo the link. A port not connected yet is taken as seen at its first run (any
        thread but the audio thread; a host never restores while it runs the plug-in). */
    void adoptHostValues() noexcept;

private:
    struct Input
    {
        const float* port = nullptr;
        float lastSeen = 0.0f;
        /** Restored while unconnected or linked: the value at the next run is the host's older copy. */
        bool adoptAtFirstRun = false;
    };

    BaseProcessor& processor;
    const Lv2PortLayout& layout;
    std::vector<Input> inputs;
    std::vector<float*> meterOutputs;
};

} // namespace OSK
