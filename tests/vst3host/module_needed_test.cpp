// The module's dynamic dependencies, read from its ELF dynamic section: a plug-in binary must
// load on any distribution, so nothing beyond the C and C++ runtimes, libX11, cairo and the
// cabinet's three libraries (libsndfile, libsamplerate, FFTW single precision) may be needed
// directly.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

/// DT_NEEDED names of a 64-bit little-endian ELF file; empty with a failure on anything else.
std::vector<std::string> neededLibraries(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    Elf64_Ehdr eh{};
    if (file.size() < sizeof eh) { ADD_FAILURE() << path << ": too short"; return names; }
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << path << ": not a 64-bit ELF file";
        return names;
    }
    const auto at = [&](uint64_t offset, void* out, size_t size) {
        if (offset + size > file.size()) return false;
        std::memcpy(out, file.data() + offset, size);
        return true;
    };
    std::vector<Elf64_Phdr> loads;
    Elf64_Phdr dynamic{};
    for (uint16_t i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        if (!at(eh.e_phoff + uint64_t(i) * eh.e_phentsize, &ph, sizeof ph)) break;
        if (ph.p_type == PT_LOAD) loads.push_back(ph);
        if (ph.p_type == PT_DYNAMIC) dynamic = ph;
    }
    if (!dynamic.p_filesz) { ADD_FAILURE() << path << ": no dynamic section"; return names; }
    std::vector<Elf64_Dyn> entries(dynamic.p_filesz / sizeof(Elf64_Dyn));
    at(dynamic.p_offset, entries.data(), entries.size() * sizeof(Elf64_Dyn));
    uint64_t strtab = 0;
    for (const Elf64_Dyn& d : entries)
        if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
    uint64_t strtabOffset = 0;
    for (const Elf64_Phdr& ph : loads) // the table's address, as a file offset
        if (strtab >= ph.p_vaddr && strtab < ph.p_vaddr + ph.p_filesz) strtabOffset = strtab - ph.p_vaddr + ph.p_offset;
    if (!strtabOffset) { ADD_FAILURE() << path << ": string table not found"; return names; }
    for (const Elf64_Dyn& d : entries) {
        if (d.d_tag == DT_NULL) break;
        if (d.d_tag != DT_NEEDED) continue;
        const uint64_t pos = strtabOffset + d.d_un.d_val;
        if (pos >= file.size()) { ADD_FAILURE() << path << ": bad name offset"; continue; }
        names.emplace_back(file.data() + pos, strnlen(file.data() + pos, file.size() - pos));
    }
    return names;
}

/// The file the dynamic loader picks for a library name, or empty. The library stays loaded:
/// pixman's load-time tables would read as leaks once cairo is unloaded again.
std::string libraryFile(const char* name) {
    void* h = dlopen(name, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!h) return {};
    link_map* map = nullptr;
    std::string path;
    if (dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = map->l_name;
    dlclose(h);
    return path;
}

TEST(Vst3Module, NeedsOnlyTheRuntimesX11CairoAndTheCabinetLibraries) {
    std::set<std::string> allowed = {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1",
                                     "ld-linux-x86-64.so.2", "libX11.so.6", "libcairo.so.2"};
    allowed.insert({"libfftw3f.so.3", "libfftw3f_threads.so.3"}); // the cabinet's convolution
    allowed.insert("libsndfile.so.1"); // the cabinet's IR files
    allowed.insert("libsamplerate.so.0"); // the cabinet IR at the session's rate
    // What libX11 and cairo pull in themselves may appear directly too (a link without
    // --as-needed names cairo-xlib's libXext, for instance): it comes with them anyway.
    for (const char* lib : {"libX11.so.6", "libcairo.so.2"}) {
        const std::string file = libraryFile(lib);
        ASSERT_FALSE(file.empty()) << lib;
        for (const std::string& name : neededLibraries(file.c_str())) allowed.insert(name);
    }
#ifdef Q729_SANITIZED_BUILD
    allowed.insert({"libasan.so.8", "libubsan.so.1"}); // the sanitizer runtimes of such builds
#endif
    for (const char* path : {Q729_VST3_PATH, Q729_CLAP_PATH}) {
        SCOPED_TRACE(path);
        const std::vector<std::string> needed = neededLibraries(path);
        EXPECT_FALSE(needed.empty());
        for (const std::string& name : needed) EXPECT_TRUE(allowed.count(name)) << "needs " << name;
    }
}

} // namespace
