#!/usr/bin/env bash
# Installs what is missing, builds, stages the tool in build/game and starts it.
# Arguments are passed to the tool (for example: -map path/to/map.bsp -preview picture.jpg).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/tools/setup.sh"
"$top/tools/build.sh" normal
tool="$top/build/game/bin/qelmap_publish.x86_64"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "Built and staged the tool: $tool" >&2
    echo "No display: set DISPLAY (or WAYLAND_DISPLAY) to start it." >&2
    exit 1
fi
exec "$tool" "$@"
