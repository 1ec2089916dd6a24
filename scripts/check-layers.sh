#!/usr/bin/env bash
# Checks the floors of src/: a file may include (#include "<folder>/...") only files of its own
# folder or of a folder lower in the list below, and no files may include each other in a loop.
# Names every upward include and every loop, and exits non-zero when there is one.
set -uo pipefail
cd "$(dirname "$0")/../src"

# From the ground up: build and run facts, platform ports, subsystems, the composition root.
layers=(util base platform service links host ui update diag app)

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

while IFS= read -r file; do
    folder=${file%%/*}
    if [[ -z ${rank[$folder]+set} ]]; then
        echo "src/$file: folder '$folder' is not in the list of layers in scripts/check-layers.sh"
        status=1
        continue
    fi
    while IFS= read -r target; do
        [[ $target == */* ]] || continue  # generated headers (tenant_profile.h) sit below all
        to=${target%%/*}
        [[ -n ${rank[$to]+set} ]] || continue
        echo "$file $target" >>"$edges"
        if ((rank[$to] > rank[$folder])); then
            echo "upward include: src/$file ($folder) includes $target ($to)"
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##' | sort)

# tsort names the files of each loop it meets on its error stream.
loops=$(tsort "$edges" 2>&1 >/dev/null)
if [[ -n $loops ]]; then
    echo "include loop:"
    echo "$loops" | grep -v 'input contains a loop' | sed 's/^tsort: /  /'
    status=1
fi

if ((status == 0)); then echo "layers: no upward include, no loop"; fi
exit $status
