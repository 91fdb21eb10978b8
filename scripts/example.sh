#!/usr/bin/env bash
# Builds Quillox and converts the bundled sample site into out/example.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
mkdir -p out
cd examples
../build/quillox-cli --quiet site ../out/example.txt
echo "Import file written to out/example.txt"
