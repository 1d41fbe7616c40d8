#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Builds the optimised tree (build/release) and prints the throughput table
# of pdffilter.batch at 1, 2 and 4 workers. Arguments go to
# batch_throughput.py (--files N, --runs R, --workers LIST, --no-timeout).
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-4} bash scripts/build.sh release > /dev/null
export PYTHONPATH=$PWD/build/release/python
exec /usr/bin/python3 bench/python/batch_throughput.py "$@"
