#!/usr/bin/env bash
# Sets up, builds and runs the player's main job on the built-in demo tenant.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset default
cmake --build --preset default

echo "Built: build/bin (player, tools and resources)."
echo "The demo tenant's portal is $(grep -o '"portal_address": "[^"]*"' tenants/demo.json | cut -d'"' -f4)."
