# Package lists shared by install.sh and test.sh (sourced).
BUILD_PACKAGES=(build-essential cmake pkg-config libcairo2-dev libx11-dev libstb-dev libsndfile1-dev libeigen3-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libebur128-dev libbenchmark-dev libxtst-dev xvfb xauth x11-utils ngspice qtractor ardour uuid-runtime python3 locales xdotool imagemagick x11-xserver-utils)
# The standalone JACK application: libjack to build it; a JACK server for its tests, dpkg-dev
# for the package's computed dependencies (dpkg-shlibdeps), desktop-file-utils to check its
# desktop entry.
BUILD_PACKAGES+=(libjack-jackd2-dev dpkg-dev)
TEST_PACKAGES+=(jackd2 desktop-file-utils)
# lintian checks the package (Package.Lintian).
TEST_PACKAGES+=(lintian)
# The level tests' bass material: sampled basses of the General MIDI soundfont rendered dry.
TEST_PACKAGES+=(fluidsynth fluid-soundfont-gm)
# The sanitizer trees are built with clang 14; its sanitizer runtimes come separately.
TEST_PACKAGES+=(clang-14 libclang-rt-14-dev)
# The cabinet impulse response: FFTW3 single precision for the convolution, libsamplerate to
# bring a file to the session's rate (libsndfile, above, reads it).
BUILD_PACKAGES+=(libfftw3-dev libsamplerate0-dev)
# The convolution benchmark hosts a zero-latency LV2 convolver through lilv; sox makes test IRs
# in other formats.
TEST_PACKAGES+=(lsp-plugins-lv2 liblilv-dev lilv-utils sox)
