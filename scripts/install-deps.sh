#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, only when missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config ccache git patch
    juce-modules-source
    libfftw3-dev
    libgtest-dev libgmock-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev
    libx11-dev libxtst-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libcurl4-gnutls-dev libwebkit2gtk-4.0-dev libgtk-3-dev
    fonts-roboto-unhinted
    xvfb xauth matchbox-window-manager x11-utils
    clang-14 libclang-rt-14-dev
    librubberband-dev libsoundtouch-dev
    lv2-dev
    dragonfly-reverb-lv2 rubberband-lv2
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi
