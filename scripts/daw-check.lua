-- What Ardour shows of the built plug-ins, run headless by scripts/daw-check.sh through ardour-lua
-- on Ardour's Dummy audio backend. For the LV2 and the VST3, each on a track of its own, it
-- inserts Kelvane and reads the values Ardour shows, loads a factory preset, moves a linked band,
-- saves and reopens the session, and plays a square wave to watch the gain-reduction meters.
-- Prints one line per check and ends with "failed: N".

local failures = 0

local function check (what, ok, detail)
	print (string.format ("%-4s %s%s", ok and "ok" or "FAIL", what, detail and ("  (" .. detail .. ")") or ""))
	if not ok then failures = failures + 1 end
end

local function near (a, b) return math.abs (a - b) < 1e-4 end

local formats = {
	{ name = "LV2", id = "https://oskvaraudio.com/plugins/kelvane", kind = ARDOUR.PluginType.LV2 },
	{ name = "VST3", id = "Kelvane", kind = ARDOUR.PluginType.VST3 },
}

--- The values Ardour shows of the plug-in on a track, by control name.
local function controlsOf (route)
	local insert = route:nth_plugin (0):to_insert ()
	local plugin = insert:plugin (0)
	local index = {}

	for i = 0, plugin:parameter_count () - 1 do
		local pid, _ = plugin:nth_parameter (i, true)
		index[plugin:parameter_label (pid)] = i
	end

	return {
		plugin = plugin,
		get = function (label) return ARDOUR.LuaAPI.get_plugin_insert_param (insert, index[label], false) end,
		set = function (label, value) ARDOUR.LuaAPI.set_plugin_insert_param (insert, index[label], value) end,
	}
end

local function describe (c, labels)
	local parts = {}
	for _, label in ipairs (labels) do parts[#parts + 1] = string.format ("%s %.4f", label, c.get (label)) end
	return table.concat (parts, ", ")
end

local directory = os.getenv ("KELVANE_DAW_SESSION")
local sessionName = "kelvane-daw-check"

AudioEngine:set_backend ("None (Dummy)", "", "")
-- The Dummy backend's capture ports play a test signal of the chosen kind.
AudioEngine:set_device_name ("Square Wave")

local session = create_session (directory, sessionName, 48000)
assert (session, "Ardour could not create a session")

for _, format in ipairs (formats) do
	local route = session:new_audio_track (2, 2, nil, 1, format.name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	local processor = ARDOUR.LuaAPI.new_plugin (session, format.id, format.kind, "")
	check (format.name .. ": Ardour finds and inserts Kelvane", not processor:isnil ())

	if not processor:isnil () then
		route:add_processor_by_index (processor, 0, nil, true)
		ARDOUR.LuaAPI.usleep (300000)
		local c = controlsOf (route)

		check (format.name .. ": shows the defaults",
		       c.get ("Power") == 1 and c.get ("EQ Mode") == 1 and c.get ("CompThr") == 1 and c.get ("Release") == 0.5 and c.get ("LGain") == 0,
		       describe (c, { "Power", "EQ Mode", "CompThr", "Release", "LGain" }))

		local preset = c.plugin:preset_by_label ("Eisbock")
		check (format.name .. ": offers the factory preset \"Eisbock\"", preset ~= nil and preset.valid)

		if preset ~= nil and preset.valid then
			c.plugin:load_preset (preset)
			ARDOUR.LuaAPI.usleep (500000)
			check (format.name .. ": shows the preset's values",
			       near (c.get ("LGain"), 0.2069) and near (c.get ("CompThr"), 0.375) and c.get ("CAG") == 1 and near (c.get ("MHiShlf"), 0.6666) and near (c.get ("SMidBand"), 0.4),
			       describe (c, { "LGain", "CompThr", "CAG", "MHiShlf", "SMidBand" }))
		end

		-- A plain LV2 plug-in cannot move its own input ports (only its editor can), so headless
		-- only the VST3 shows a linked partner follow.
		c.set ("MHiShlf", 0.75)
		c.set ("Attack", 0.25)
		ARDOUR.LuaAPI.usleep (500000)

		if format.kind == ARDOUR.PluginType.VST3 then
			check (format.name .. ": the linked partner follows a moved band", near (c.get ("SHiShlf"), 0.75), describe (c, { "MHiShlf", "SHiShlf" }))
		end
	end
end

session:save_state ("", false, false, false, false, false)
close_session ()

session = load_session (directory, sessionName)
assert (session, "Ardour could not reopen the session")

for _, format in ipairs (formats) do
	local route = session:route_by_name (format.name)

	if not route:isnil () and not route:nth_plugin (0):isnil () then
		local c = controlsOf (route)
		check (format.name .. ": the reopened session shows the saved values",
		       near (c.get ("LGain"), 0.2069) and near (c.get ("MHiShlf"), 0.75) and near (c.get ("Attack"), 0.25) and c.get ("CAG") == 1,
		       describe (c, { "LGain", "MHiShlf", "Attack", "CAG" }))

		-- The square wave through a compressor at -20 dB, 4:1, in IIR mode.
		c.set ("EQ Mode", 0); c.set ("CompThr", 28 / 48); c.set ("CompRtio", 1 / 3); c.set ("CAG", 0); c.set ("LGain", 0)
		route:input ():audio (0):disconnect_all ()
		route:input ():audio (1):disconnect_all ()
		route:input ():audio (0):connect ("system:capture_1")
		route:input ():audio (1):connect ("system:capture_2")
		route:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	end
end

ARDOUR.LuaAPI.usleep (2000000)

for _, format in ipairs (formats) do
	local route = session:route_by_name (format.name)

	if not route:isnil () and not route:nth_plugin (0):isnil () then
		local c = controlsOf (route)
		check (format.name .. ": the compressor's gain-reduction meter moves", c.get ("GR Compressor") > 0.3 and c.get ("GR Expander") < 0.01,
		       describe (c, { "GR Expander", "GR Compressor", "GR Limiter" }))
	end
end

close_session ()
print ("failed: " .. failures)
