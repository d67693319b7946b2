#!/usr/bin/env bash
# The page's browser tests in every engine: headless Chromium over DevTools, Firefox ESR over
# Marionette (Debian 12 has no geckodriver) and WebKitGTK's MiniBrowser over WebKitWebDriver,
# under an Xvfb of its own.
#   bash tools/browsers.sh          installs what the tests need when any of it is missing,
#                                   then builds, builds the site and runs the page's tests
#   bash tools/browsers.sh --setup  only the installation
# Each engine's tests are web.ENGINE.NAME in ctest (web.page.NAME for Chromium); the test
# preset runs those of every engine installed, so after the setup it runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(firefox-esr webkit2gtk-driver xvfb)

. tools/install_packages.bash
install_packages browsers "${packages[@]}"
bash tools/setup.sh
[ "${1:-}" = "--setup" ] && exit 0

# The configure step finds the browsers just installed.
cmake --workflow --preset default
ctest --test-dir build -R '^web\.' -j 8 --output-on-failure
