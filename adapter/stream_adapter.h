// CLAPVST3StreamAdapter: a VST3 IBStream seen as a CLAP input or output stream.
#pragma once

#include <cstdint>

#include "sdk/clap/clap.h"
#include "sdk/vst3/vst3.h"

/// The stream adds nothing: the host stores exactly the bytes the plug-in writes.
struct CLAPVST3StreamAdapter {
    Steinberg::IBStream* vst3stream; // first member: the CLAP streams' context points here
    clap_istream_t istream;
    clap_ostream_t ostream;

    explicit CLAPVST3StreamAdapter(Steinberg::IBStream* stream)
        : vst3stream(stream), istream{this, read}, ostream{this, write} {}

    /// Bytes written, or -1 when the host's stream fails. At most 2^31 - 1 bytes per call.
    static int64_t CLAP_ABI write(const clap_ostream_t* s, const void* buffer, uint64_t size) {
        auto* self = static_cast<CLAPVST3StreamAdapter*>(s->ctx);
        const auto count = static_cast<Steinberg::int32>(size > 2147483647u ? 2147483647u : size);
        Steinberg::int32 written = 0;
        if (self->vst3stream->write(const_cast<void*>(buffer), count, &written) != Steinberg::kResultOk) return -1;
        return written < 0 || written > count ? -1 : written; // a count the host could not have done
    }

    /// Bytes read (0 at the end), or -1 when the host's stream fails.
    static int64_t CLAP_ABI read(const clap_istream_t* s, void* buffer, uint64_t size) {
        auto* self = static_cast<CLAPVST3StreamAdapter*>(s->ctx);
        const auto count = static_cast<Steinberg::int32>(size > 2147483647u ? 2147483647u : size);
        Steinberg::int32 got = 0;
        const Steinberg::tresult r = self->vst3stream->read(buffer, count, &got);
        if (r != Steinberg::kResultOk && r != Steinberg::kResultFalse) return -1;
        return got < 0 || got > count ? -1 : got;
    }
};
