#!/usr/bin/env bash
# Installs what is missing, builds, stages the tool in build/game and starts it.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/tools/setup.sh"
"$top/tools/build.sh" normal
tool="$top/build/game/bin/qelmap_publish.x86_64"
if [[ ! -x "$tool" ]]; then
    echo "Built the libraries and modules in build/game/bin; the tool itself is not part of the"
    echo "build yet, so there is nothing to start."
    exit 0
fi
# The tool starts, mounts its search paths and runs its frame loop, but it has no window of its
# own yet: started now it would run with nothing to show.
echo "Built and staged the tool: $tool"
echo "Its windows are not built yet, so it is not started."
exit 0
