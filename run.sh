#!/usr/bin/env bash
# Sets up what is missing, builds the plug-in, installs it and its factory presets, then renders
# a short demo through the installed VST3 module.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVK_SOURCE_EXCLUDE_REGEX= -DVK_BUILD_TOOLS=ON > /dev/null
cmake --build build -j"$jobs" --target VexluneKeldrin_VST3 vk-render

bundle="build/VexluneKeldrin_artefacts/Release/VST3/Vexlune Keldrin.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vexlune Keldrin.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Vexlune Keldrin.vst3"

preset_root="/usr/share/Tarnwick/Vexlune Keldrin/Presets"
if [ -d presets ]; then
    SUDO=""; if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
    $SUDO mkdir -p "$preset_root"
    $SUDO cp -r presets/. "$preset_root/"
    echo "Installed factory presets into $preset_root"
fi

# The user guide goes where the main menu's "Show Documentation" looks: the documents folder
# as JUCE finds it (XDG_DOCUMENTS_DIR when that folder exists, else ~/Documents).
docs_root="$HOME/Documents"
xdg_docs=$(sed -n 's/^[[:space:]]*XDG_DOCUMENTS_DIR=//p' "$HOME/.config/user-dirs.dirs" 2>/dev/null | head -n 1 | tr -d '"' || true)
xdg_docs="${xdg_docs//\$HOME/$HOME}"
if [ -n "$xdg_docs" ] && [ -d "$xdg_docs" ]; then docs_root="$xdg_docs"; fi
guide_dir="$docs_root/Tarnwick/Vexlune Keldrin"
mkdir -p "$guide_dir/Presets"
cp docs/user-guide.txt "$guide_dir/User Guide.txt"
echo "Installed the user guide into $guide_dir"

build/tools/render/vk-render --plugin "$HOME/.vst3/Vexlune Keldrin.vst3" --demo --output demo-out.wav
