ardour {
	["type"]    = "dsp",
	name        = "Q729 Test Capture",
	category    = "Utility",
	license     = "MIT",
	author      = "q729 tests",
	description = [[Records its input into shared memory while the transport rolls]]
}
-- shared memory: int[0] capacity in frames, int[1] frames recorded; floats from 2: left then right
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

function dsp_init (rate)
	self:shmem():allocate(2)
	self:shmem():atomic_set_int(0, 0)
	self:shmem():atomic_set_int(1, 0)
end

function dsp_run (ins, outs, n_samples)
	local shm = self:shmem()
	local cap = shm:atomic_get_int(0)
	local pos = shm:atomic_get_int(1)
	if Session:transport_rolling() and pos < cap then
		local n = math.min(n_samples, cap - pos)
		for c = 1, 2 do
			ARDOUR.DSP.copy_vector(shm:to_float(2 + (c - 1) * cap + pos), ins[c], n)
		end
		shm:atomic_set_int(1, pos + n)
	end
	for c = 1, 2 do
		if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector(outs[c], ins[c], n_samples) end
	end
end
