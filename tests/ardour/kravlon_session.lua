-- Kravlon in an Ardour session, driven by Ardour's headless Lua interpreter.
--
--   ardour7-lua kravlon_session.lua create SESSION FRAMES RATE
--   ardour7-lua kravlon_session.lua render SESSION FRAMES MODULE OUT EXPORT_PRESET
--   ardour7-lua kravlon_session.lua reopen SESSION FRAMES MODULE OUT
--   ardour7-lua kravlon_session.lua stutter SESSION FRAMES MODULE OUT
--
-- "create" makes a session at RATE with one stereo track holding one stereo region of FRAMES
-- samples at the session start, and prints the region's two source files as "source PATH".
-- The interpreter cannot import audio, so the region comes from bouncing the empty track; the
-- caller then writes the test signal into those two files (same length and format).
-- "render" puts the plug-in found at MODULE on the track and bounces one render per setting;
-- "reopen" loads the saved session and bounces once more; "stutter" puts the plug-in on the
-- track and bounces the program "Bar-End Stutter". Each bounce writes OUT/NAME.paths (the left
-- and the right file) and OUT/NAME.values (the twenty values the plug-in reports). "render" also
-- exports the session range with the first program, as File > Export does, into
-- OUT/program-export.wav, with the export preset EXPORT_PRESET (32-bit float WAV, no dither, no
-- normalisation) that the caller put into Ardour's configuration.
--
-- What keeps the comparison exact:
-- - Renders are bounces of the track (Track:bounce_range) that end at the plug-in itself, so
--   nothing after it (fader, panner, master bus) touches them, and no export stage runs: no
--   pre-roll, no normalisation, no dither, no sample-rate or sample-format conversion.
-- - The region's fades are switched off: by default Ardour fades every region in and out over
--   64 samples. Region gain stays 1 and its envelope off; trim and polarity stay neutral.
-- - The session's native format (a fresh configuration) is 32-bit float WAV, so bounced
--   samples are written unchanged.
-- - A bounce starts the plug-in afresh, as kravlon-render starts a fresh instance: what ran
--   before (Ardour's processing while stopped, earlier bounces) leaves no trace in it but the
--   noise generator of "Radio Fry" (below).
-- - A bounce runs at a stopped transport (so the beat position of a rolling transport, which
--   Ardour rounds to 1/1920 beat, never enters), and "Stutter Drive" then follows a beat clock
--   counted from the start of the bounce, as it does under kravlon-render's stopped transport.
--   At 48 kHz a sample is 1/24000 beat, which no binary beat position holds exactly, and the
--   two renders were seen to put a gate edge on an exact eighth of a beat one sample apart.
--   So the 48 kHz settings leave "Stutter Drive" at zero, and "stutter" runs in a session at
--   32768 Hz, where a sample is exactly 1/16384 beat and every position is exact.
-- - "Radio Fry" stays at zero: its noise generator runs on for an instance's lifetime, and
--   Ardour keeps running the plug-in (on silence) between loading a session and a bounce.
-- - An export is no fresh start: Ardour resets nothing, runs the session through about two
--   seconds of silence at a stopped transport (its export pre-roll) and then rolls over the
--   range. So the export is compared with kravlon-render after a second of silence, not with
--   the bounce, which differs from it where the plug-in's state moves on silence.

local mode, dir, frames = arg[1], arg[2], tonumber(arg[3])
local module, out, export_preset = arg[4], arg[5], arg[6]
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

if mode == "create" then
	check(create_session(dir, kName, tonumber(arg[4])), "cannot create a session in " .. dir)
	local tracks = Session:new_audio_track(2, 2, nil, 1, kTrack, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	check(tracks:size() == 1, "no stereo track")
	local track = tracks:front()
	local region = track:bounce_range(0, frames, ARDOUR.InterThreadInfo(), ARDOUR.LuaAPI.nil_proc(),
		false, "signal")
	check(not region:isnil() and region:to_audioregion():n_channels() == 2, "no stereo region")
	track:playlist():add_region(region, Temporal.timepos_t(0), 1, false, 0, 0, false)
	for placed in track:playlist():region_list():iter() do
		placed:to_audioregion():set_fade_in_active(false)
		placed:to_audioregion():set_fade_out_active(false)
	end
	for c = 0, 1 do
		print("source " .. region:source(c):to_filesource():path())
	end
	Session:save_state("", false, false, false, false, false)
	close_session()
	return
end

check(load_session(dir, kName), "cannot load the session in " .. dir)
local track = Session:route_by_name(kTrack):to_track()
check(not track:isnil(), "no track " .. kTrack)
for region in track:playlist():region_list():iter() do
	local audio = region:to_audioregion()
	check(not audio:fade_in_active() and not audio:fade_out_active(), "the region fades")
end

local proc
if mode == "render" or mode == "stutter" then
	local found = false
	for info in ARDOUR.LuaAPI.list_plugins():iter() do
		if info.type == ARDOUR.PluginType.LXVST and info.name == "Kravlon" then
			check(info.path == module, "Kravlon was found at " .. info.path .. ", not at " .. module)
			found = true
		end
	end
	check(found, "Ardour's plug-in list has no Kravlon (scan failed?)")
	proc = ARDOUR.LuaAPI.new_plugin(Session, "Kravlon", ARDOUR.PluginType.LXVST, "")
	check(not proc:isnil(), "Ardour cannot instantiate Kravlon")
	check(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot insert the plug-in")
else
	proc = track:nth_plugin(0)
	check(not proc:isnil() and proc:display_name() == "Kravlon", "the reopened track lost Kravlon")
end
local plugin = proc:to_insert():plugin(0)
check(plugin:parameter_count() == 20, "Kravlon shows " .. plugin:parameter_count() .. " parameters")

-- The range and steps Ardour derives from the plug-in's parameter properties.
local function descriptor(index)
	local _, refs = plugin:get_parameter_descriptor(index, ARDOUR.ParameterDescriptor())
	return refs[2]
end

local function control(index)
	return proc:to_automatable():automation_control(
		Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, index), false)
end

-- Sets a parameter the way Ardour's generic controls and automation do: a control value within
-- the range Ardour took from the properties, handed to the plug-in unchanged.
local function set(index, value)
	local pd = descriptor(index)
	check(value >= pd.lower and value <= pd.upper, string.format(
		"%s: %g lies outside Ardour's range %g..%g", pd.label, value, pd.lower, pd.upper))
	control(index):set_value(value, PBD.GroupControlDisposition.NoGroup)
end

local function write_values(name)
	local file = assert(io.open(out .. "/" .. name .. ".values", "w"))
	for index = 0, 19 do
		file:write(string.format("%.9g\n", control(index):get_value()))
	end
	file:close()
end

local function bounce(name)
	-- Ends at the plug-in itself, which is included.
	local region = track:bounce_range(0, frames, ARDOUR.InterThreadInfo(), proc, true, name)
	check(not region:isnil(), "the bounce " .. name .. " failed")
	local file = assert(io.open(out .. "/" .. name .. ".paths", "w"))
	for c = 0, 1 do
		file:write(region:source(c):to_filesource():path(), "\n")
	end
	file:close()
	write_values(name)
end

-- The session range through Ardour's export, into OUT/NAME-export.wav.
local function export(name)
	local job = Session:simple_export()
	job:set_folder(out)
	job:set_range(0, frames)
	check(job:set_preset(export_preset), "Ardour has no export preset " .. tostring(export_preset))
	check(job:run_export(), "the export " .. name .. " failed")
	-- The preset names the file by its label, which is "export" unless set.
	check(os.rename(out .. "/export.wav", out .. "/" .. name .. "-export.wav"),
		"the export " .. name .. " wrote no " .. out .. "/export.wav")
end

-- A factory program through Ardour's preset interface (URI "VST:<id>:<program>").
local function preset(label)
	local record = plugin:preset_by_label(label)
	check(record and record.valid, "Ardour lists no preset " .. label)
	check(plugin:load_preset(record), "Ardour cannot load the preset " .. label)
	check(plugin:last_preset().label == label, "the preset " .. label .. " did not stick")
end

-- Walks every entry of a stepped parameter through Ardour's control, as a user stepping
-- through it (or automation holding each value) would, and checks the entry the plug-in
-- reports back. Returns the value Ardour sends for each entry.
local function walk(index, entries)
	local pd = descriptor(index)
	local step = pd.step
	-- With two entries the plug-in's step spans the whole range and Ardour keeps its own finer
	-- step; the entries are then the two ends of the range.
	if entries == 2 then
		step = pd.upper - pd.lower
	end
	print(string.format("  Ardour's control \"%s\": range %g..%g, step %.9g, toggled %s",
		pd.label, pd.lower, pd.upper, pd.step, tostring(pd.toggled)))
	check(pd.lower == 0 and pd.upper == 1, pd.label .. ": the control range is not 0..1")
	local values = {}
	for entry = 0, entries - 1 do
		local value = math.min(pd.lower + entry * step, pd.upper)
		set(index, value)
		local reported = control(index):get_value() * (entries - 1)
		check(math.abs(reported - entry) < 1e-3, string.format(
			"%s: Ardour sent %.9g for entry %d, the plug-in selected %.3f", pd.label, value, entry,
			reported))
		values[entry] = value
	end
	print(string.format("  all %d entries of \"%s\" selected from Ardour's control", entries,
		pd.label))
	return values
end

local kEffect, kMode, kOutput = 1, 2, 0
local kAmount = { ["Soft Clip"] = 4, ["Tube"] = 6, ["Fuzz"] = 8, ["Blown Speaker"] = 19 }

if mode == "render" then
	local effects = walk(kEffect, 16)
	local modes = walk(kMode, 2)

	preset("Hyperpop Vocal Fry")
	bounce("program")
	export("program")

	-- "Bitcrush", entry 7 of 16, from Ardour's control; "mix" at 100 %.
	preset("Init")
	set(kEffect, effects[7])
	set(3, 1.0)
	bounce("effect")

	preset("Init")
	set(kMode, modes[1])
	set(kAmount["Soft Clip"], 0.0)
	set(kAmount["Tube"], 0.5)
	set(kAmount["Fuzz"], 0.25)
	set(kAmount["Blown Speaker"], 0.75)
	bounce("link")

	-- The state the saved session must bring back: the Link setting at -6 dB output.
	set(kOutput, 0.5)
	write_values("saved")
	check(Session:save_state("", false, false, false, false, false) == 0, "cannot save the session")
elseif mode == "stutter" then
	preset("Bar-End Stutter")
	-- Ardour may run the plug-in meanwhile; the bounce starts it afresh all the same.
	ARDOUR.LuaAPI.usleep(300000)
	bounce("stutter")
else
	bounce("reopened")
end
close_session()
