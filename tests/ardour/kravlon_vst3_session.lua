-- The VST 3 bundle in an Ardour session, driven by Ardour's headless Lua interpreter; the
-- sibling of kravlon_session.lua (the VST 2 module), whose notes on what keeps a bounce
-- comparable hold here too.
--
--   ardour7-lua kravlon_vst3_session.lua render SESSION FRAMES BUNDLE OUT
--   ardour7-lua kravlon_vst3_session.lua reopen SESSION FRAMES BUNDLE OUT
--   ardour7-lua kravlon_vst3_session.lua stutter SESSION FRAMES BUNDLE OUT
--
-- The sessions are made by kravlon_session.lua's "create". Ardour's controls of a VST 3
-- plug-in hold plain values (dB, entry numbers, percent), which it turns into the plug-in's
-- normalized values through the plug-in itself.
--
-- A factory program is loaded through Ardour's preset interface, which sets the plug-in's
-- program-change parameter while holding the plug-in's process lock. The plug-in tells Ardour
-- about the program's values from its next processed block (output parameter changes), not
-- from inside that call, so nothing may wait on that lock; the script then waits for a few
-- process cycles and writes the values Ardour's twenty controls show (OUT/NAME.shown), which
-- the caller compares with the values the VST 2 module holds for the same program.

local mode, dir, frames = arg[1], arg[2], tonumber(arg[3])
local bundle, out = arg[4], arg[5]
local kName = "kravlon"
local kTrack = "Kravlon"

local function fail(message)
	print("FAIL: " .. message)
	close_session()
	os.exit(1)
end

local function check(condition, message)
	if not condition then
		fail(message)
	end
end

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy audio backend")

check(load_session(dir, kName), "cannot load the session in " .. dir)
local track = Session:route_by_name(kTrack):to_track()
check(not track:isnil(), "no track " .. kTrack)

local proc
if mode == "render" or mode == "stutter" then
	local found = false
	for info in ARDOUR.LuaAPI.list_plugins():iter() do
		if info.type == ARDOUR.PluginType.VST3 and info.name == "Kravlon" then
			check(info.path:sub(1, #bundle) == bundle,
				"Kravlon was found at " .. info.path .. ", not in " .. bundle)
			found = true
		end
	end
	check(found, "Ardour's plug-in list has no VST 3 Kravlon (scan failed?)")
	proc = ARDOUR.LuaAPI.new_plugin(Session, "Kravlon", ARDOUR.PluginType.VST3, "")
	check(not proc:isnil(), "Ardour cannot instantiate Kravlon")
	check(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot insert the plug-in")
else
	proc = track:nth_plugin(0)
	check(not proc:isnil() and proc:display_name() == "Kravlon", "the reopened track lost Kravlon")
end
local plugin = proc:to_insert():plugin(0)
-- The twenty, then the bypass, then the two levels the plug-in reports for its editor, which
-- Ardour lists as outputs; the program-change parameter is Ardour's preset list.
check(plugin:parameter_count() == 23, "Kravlon shows " .. plugin:parameter_count() .. " parameters")
for index = 21, 22 do
	check(plugin:parameter_is_output(index), "parameter " .. index .. " is no output")
end

local function descriptor(index)
	local _, refs = plugin:get_parameter_descriptor(index, ARDOUR.ParameterDescriptor())
	return refs[2]
end

local function control(index)
	return proc:to_automatable():automation_control(
		Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, index), false)
end

-- A plain value within the range Ardour shows, set through Ardour's control.
local function set(index, value)
	local pd = descriptor(index)
	check(value >= pd.lower and value <= pd.upper, string.format(
		"%s: %g lies outside Ardour's range %g..%g", pd.label, value, pd.lower, pd.upper))
	control(index):set_value(value, PBD.GroupControlDisposition.NoGroup)
end

local function write_lines(name, line)
	local file = assert(io.open(out .. "/" .. name, "w"))
	for index = 0, 19 do
		file:write(line(index), "\n")
	end
	file:close()
end

local function write_values(name)
	write_lines(name .. ".values", function(index)
		return string.format("%.9g", control(index):get_value())
	end)
end

local function bounce(name)
	local region = track:bounce_range(0, frames, ARDOUR.InterThreadInfo(), proc, true, name)
	check(not region:isnil(), "the bounce " .. name .. " failed")
	local file = assert(io.open(out .. "/" .. name .. ".paths", "w"))
	for c = 0, 1 do
		file:write(region:source(c):to_filesource():path(), "\n")
	end
	file:close()
	write_values(name)
end

-- A factory program through Ardour's preset interface (URI "VST3-P:<class id>:<program>"),
-- then the values its controls show once the plug-in has processed a few blocks.
-- Edits made through Ardour's controls reach a VST 3 plug-in with Ardour's next process cycle;
-- the script first waits for that, so that they come before the program, as a user's would.
-- (Sent in the same cycle, they would come after the program and override its values; what is
-- heard and what the controls show would still agree.)
local function preset(label)
	ARDOUR.LuaAPI.usleep(100000)
	local record = plugin:preset_by_label(label)
	check(record and record.valid, "Ardour lists no preset " .. label)
	check(plugin:load_preset(record), "Ardour cannot load the preset " .. label)
	check(plugin:last_preset().label == label, "the preset " .. label .. " did not stick")
	ARDOUR.LuaAPI.usleep(300000)
	write_lines(label:gsub("[^%w]", "_") .. ".shown", function(index)
		return string.format("%.9g", control(index):get_value())
	end)
end

-- Every entry of a stepped parameter through Ardour's control, checked against the entry the
-- plug-in reports back.
local function walk(index, entries)
	local pd = descriptor(index)
	print(string.format("  Ardour's control \"%s\": range %g..%g, step %.9g, enumeration %s",
		pd.label, pd.lower, pd.upper, pd.step, tostring(pd.enumeration)))
	check(pd.lower == 0 and pd.upper == entries - 1, pd.label .. ": the range is not its entries")
	for entry = 0, entries - 1 do
		set(index, entry)
		check(control(index):get_value() == entry, string.format(
			"%s: entry %d set, the plug-in reports %g", pd.label, entry, control(index):get_value()))
	end
	print(string.format("  all %d entries of \"%s\" selected from Ardour's control", entries,
		pd.label))
end

local kOutput, kEffect, kMode, kMix = 0, 1, 2, 3
local kAmount = { ["Soft Clip"] = 4, ["Tube"] = 6, ["Fuzz"] = 8, ["Blown Speaker"] = 19 }

if mode == "render" then
	walk(kEffect, 16)
	walk(kMode, 2)

	preset("Hyperpop Vocal Fry")
	bounce("program")

	-- "Bitcrush", entry 7 of 16, from Ardour's control; "mix" at 100 %.
	preset("Init")
	set(kEffect, 7)
	set(kMix, 100)
	bounce("effect")

	preset("Init")
	set(kMode, 1)
	set(kAmount["Soft Clip"], 0)
	set(kAmount["Tube"], 50)
	set(kAmount["Fuzz"], 25)
	set(kAmount["Blown Speaker"], 75)
	bounce("link")

	-- The state the saved session must bring back: the Link setting at -6 dB output.
	set(kOutput, -6)
	write_values("saved")
	check(Session:save_state("", false, false, false, false, false) == 0, "cannot save the session")
elseif mode == "stutter" then
	preset("Bar-End Stutter")
	bounce("stutter")
else
	bounce("reopened")
end
close_session()
