# Package lists shared by install.sh and test.sh (sourced).
BUILD_PACKAGES=(build-essential cmake pkg-config libcairo2-dev libx11-dev libstb-dev libsndfile1-dev libeigen3-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libebur128-dev libbenchmark-dev libxtst-dev xvfb xauth x11-utils ngspice qtractor ardour uuid-runtime python3 locales xdotool imagemagick)
