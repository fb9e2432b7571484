#!/usr/bin/env bash
# Wall time of the commands that write pictures, side by side in one run on the same cores:
# `faces` of a 4096x2048 PNG panorama to 1024 faces as PNG and as TGA against ffmpeg's v360
# (c6x1 strip as PNG), `render` 1280x720 to PNG, and `extract` (faces and sheets, and
# --equirect) of the demo cube. With a second build, every panomix command also runs with
# its program, so the ratios show what a change gained; the SHA-256 of the decoded pixels of
# both programs' pictures are compared at the end.
#
#   bench/picture-output.sh [BUILD_DIR] [OTHER_BUILD_DIR] [CORES]
#
# BUILD_DIR holds panomix (default out/release, where make bench builds); CORES is a
# taskset list (default 0-3). The panorama is the analytic scene with the noise of a
# photograph on it (bench/projection_tool scene, then +-4 per sample), saved as PNG.
set -euo pipefail

build=$(realpath "${1:-out/release}")
other=${2:+$(realpath "$2")}
cores=${3:-0-3}
runs=${RUNS:-5}
here=$(dirname "$(realpath "$0")")
work=$build/picture-output
for needed in ffmpeg hyperfine /usr/bin/python3 taskset; do
  if ! command -v "$needed" >/dev/null; then
    echo "picture-output: $needed is missing; run scripts/install-deps --bench" >&2
    exit 1
  fi
done
mkdir -p "$work"
cd "$work"

if [[ ! -f photo.png ]]; then
  "$build/bench/projection_tool" scene 4096 2 scene.ppm
  /usr/bin/python3 - <<'PY'
import numpy as np
from PIL import Image
pixels = np.asarray(Image.open("scene.ppm")).astype(np.int16)
noise = np.random.default_rng(7).integers(-4, 4, pixels.shape)
Image.fromarray(np.clip(pixels + noise, 0, 255).astype(np.uint8)).save("photo.png")
PY
  rm scene.ppm
fi
if [[ ! -f demo/demo.cub ]]; then
  "$build/panomix" demo demo >/dev/null
  "$build/panomix" build demo/demo.ini >/dev/null 2>&1
fi

programs=(new)
paths=("$build/panomix")
if [[ -n $other ]]; then
  programs+=(old)
  paths+=("$other/panomix")
fi
args=()
for i in "${!programs[@]}"; do
  p=${paths[$i]} n=${programs[$i]}
  args+=(-n "$n faces png" "$p faces photo.png -o $n-faces --size 1024 --format png")
done
args+=(-n "new faces tga" "${paths[0]} faces photo.png -o new-tga --size 1024 --format tga")
args+=(-n "ffmpeg v360" "ffmpeg -v error -y -i photo.png -vf v360=e:c6x1:w=6144:h=1024 -frames:v 1 v360.png")
for i in "${!programs[@]}"; do
  p=${paths[$i]} n=${programs[$i]}
  args+=(-n "$n render" "$p render demo/demo.cub -o $n-render.png")
  args+=(-n "$n extract" "$p extract demo/demo.cub -o $n-extract")
  args+=(-n "$n extract --equirect" "$p extract demo/demo.cub --equirect -o $n-equirect")
done
taskset -c "$cores" hyperfine -N --warmup 1 --runs "$runs" --export-json times.json \
  "${args[@]}" >&2

/usr/bin/python3 - "$other" <<'PY'
import json, sys
times = {r["command"]: r["mean"] for r in json.load(open("times.json"))["results"]}
print("wall time, mean of the runs (s)")
for name, mean in times.items():
    print(f"  {name:24s} {mean:7.3f}")
def ratio(a, b, goal=None):
    if a in times and b in times:
        line = f"  {a} / {b}: {times[a] / times[b]:.2f}"
        print(line + (f" (goal <= {goal})" if goal else ""))
ratio("new faces png", "ffmpeg v360", 0.5)
ratio("new faces png", "new faces tga")
if sys.argv[1]:
    for what in ["faces png", "render", "extract", "extract --equirect"]:
        ratio("new " + what, "old " + what, 0.25 if what == "extract --equirect" else None)
PY
if [[ -n $other ]]; then
  for n in faces extract equirect; do
    /usr/bin/python3 "$here/picture-pixels.py" new-$n/* | awk '{print $1}' >new.sha
    /usr/bin/python3 "$here/picture-pixels.py" old-$n/* | awk '{print $1}' >old.sha
    cmp -s new.sha old.sha && echo "  $n: the same pixels" || echo "  $n: PIXELS DIFFER"
  done
  /usr/bin/python3 "$here/picture-pixels.py" new-render.png | awk '{print $1}' >new.sha
  /usr/bin/python3 "$here/picture-pixels.py" old-render.png | awk '{print $1}' >old.sha
  cmp -s new.sha old.sha && echo "  render: the same pixels" || echo "  render: PIXELS DIFFER"
fi
