ardour {
	["type"]    = "dsp",
	name        = "Q729 Test Feeder",
	category    = "Utility",
	license     = "MIT",
	author      = "q729 tests",
	description = [[Plays audio from shared memory while the transport rolls]]
}
-- shared memory: int[0] frames total, int[1] frames played; floats from 2: left then right
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

function dsp_init (rate)
	self:shmem():allocate(2)
	self:shmem():atomic_set_int(0, 0)
	self:shmem():atomic_set_int(1, 0)
end

function dsp_run (ins, outs, n_samples)
	local shm = self:shmem()
	local total = shm:atomic_get_int(0)
	local pos = shm:atomic_get_int(1)
	local n = 0
	if Session:transport_rolling() and pos < total then
		n = math.min(n_samples, total - pos)
		for c = 1, 2 do
			ARDOUR.DSP.copy_vector(outs[c], shm:to_float(2 + (c - 1) * total + pos), n)
		end
		shm:atomic_set_int(1, pos + n)
	end
	for c = 1, 2 do
		if n < n_samples then ARDOUR.DSP.memset(outs[c]:offset(n), 0, n_samples - n) end
	end
end
