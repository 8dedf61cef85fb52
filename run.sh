#!/usr/bin/env bash
# Sets up, builds and starts the program on the shipped sample data.
# The data lives in ./run (loaded from data/sample.txt the first time).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh build
mkdir -p run
if [[ ! -e run/BIBLE.DAT ]]; then
  echo "run: loading the sample data/sample.txt into run/"
  build/talequarry-data load data/sample.txt run
fi
echo "run: starting build/talequarry in run/"
cd run
exec ../build/talequarry "$@"
