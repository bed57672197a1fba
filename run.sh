#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Krevo, installs the plug-in to ~/.clap and renders the default pattern
# through it (four bars at 120 bpm, transport playing) to out/krevo-demo.wav, then saves a picture of its editor to
# out/krevo-editor.png (on a virtual display when no display is set).
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/setup.sh
bash scripts/build.sh -DKREVO_WERROR=OFF   # a new compiler's new warning must not stop a user's build, even after test.sh
install -D -m 755 build/plugin/Krevo.clap "$HOME/.clap/Krevo.clap"
echo "Installed $HOME/.clap/Krevo.clap"
mkdir -p out
build/tools/krevo-host/krevo-host "$HOME/.clap/Krevo.clap" --render out/krevo-demo.wav --bars 4 --bpm 120

# The editor, opened as a host opens it; without a display, on a virtual one.
editor_shot=(build/tools/krevo-host/krevo-host "$HOME/.clap/Krevo.clap" --gui-shot out/krevo-editor.png --gui-ms 1500)
if [ -n "${DISPLAY:-}" ]; then
    "${editor_shot[@]}"
else
    xvfb-run -a -s "-screen 0 2048x1536x24" "${editor_shot[@]}"   # room for a double-size editor
fi
