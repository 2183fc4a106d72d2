// The module makes FFTW's planner thread-safe for the whole process, and FFTW then calls the
// lock's code in libfftw3f_threads from every planner call, the host's too. That code must
// stay loaded after the host unloads the module, or the host's next plan jumps into nothing.
#include <dlfcn.h>
#include <fftw3.h>
#include <gtest/gtest.h>

namespace {

TEST(ModuleFftw, TheHostsOwnFftwStillPlansAfterTheModuleIsUnloaded) {
    // The host's own FFTW, loaded before the plug-in, as Ardour's is.
    void* fftw = dlopen("libfftw3f.so.3", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(fftw, nullptr) << dlerror();
    // Cairo stays, as in a host that draws with it: unloaded with the module, pixman's tables
    // made at load time would read as leaks under the leak checker.
    ASSERT_NE(dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE), nullptr) << dlerror();
    void* module = dlopen(Q729_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    ASSERT_EQ(dlclose(module), 0);

    auto alloc = reinterpret_cast<decltype(&fftwf_alloc_real)>(dlsym(fftw, "fftwf_alloc_real"));
    auto plan = reinterpret_cast<decltype(&fftwf_plan_dft_r2c_1d)>(dlsym(fftw, "fftwf_plan_dft_r2c_1d"));
    auto destroy = reinterpret_cast<decltype(&fftwf_destroy_plan)>(dlsym(fftw, "fftwf_destroy_plan"));
    auto release = reinterpret_cast<decltype(&fftwf_free)>(dlsym(fftw, "fftwf_free"));
    ASSERT_TRUE(alloc && plan && destroy && release);
    float* buf = alloc(258);
    fftwf_plan p = plan(256, buf, reinterpret_cast<fftwf_complex*>(buf), FFTW_ESTIMATE);
    EXPECT_NE(p, nullptr);
    destroy(p);
    release(buf);
    dlclose(fftw);
}

} // namespace
