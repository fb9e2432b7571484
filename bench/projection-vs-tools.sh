#!/usr/bin/env bash
# Compares `panomix faces` with ffmpeg's v360 filter (default and lanczos interpolation)
# and Hugin's nona (one call per face, as multires tile generators run it) on the
# analytic scene: wall time with hyperfine (decoding included), peak memory with
# /usr/bin/time, and PSNR against the scene rendered straight into the faces.
#
#   bench/projection-vs-tools.sh [BUILD_DIR] [WORK_DIR] [SIZES]
#
# BUILD_DIR holds panomix and bench/projection_tool (default out/release, where make
# bench builds); SIZES lists WIDTH:FACE pairs (default "4096:1024 8192:2048"). Every tool
# renders the face picture, FACE - 8 pixels spanning 90 degrees: panomix's stored faces
# hold that picture inside their tile borders, and only the picture pixels are compared.
# Afterwards, bench/projection-fitted-filter.py WORK_DIR/wWIDTH sets a filter fitted to the
# scene itself beside nona and panomix.
set -euo pipefail

build=${1:-out/release}
work=${2:-$build/projection-vs-tools}
sizes=${3:-"4096:1024 8192:2048"}
panomix=$(realpath "$build/panomix")
tool=$(realpath "$build/bench/projection_tool")
runs=${RUNS:-3}
samples=4

for needed in ffmpeg nona convert hyperfine /usr/bin/time python3; do
  if ! command -v "$needed" >/dev/null; then
    echo "projection-vs-tools: $needed is missing; run scripts/install-deps --bench" >&2
    exit 1
  fi
done
mkdir -p "$work"
cd "$work"

# Six 90-degree rectilinear views of the panorama, one nona script per face. The input's
# yaw and pitch turn the panorama so that the face's direction comes to the centre.
write_nona_scripts() {
  local width=$1 height=$2 picture=$3 view face yaw pitch
  local views=("1 0 0" "2 90 0" "3 180 0" "4 -90 0" "5 0 -90" "6 0 90")
  for view in "${views[@]}"; do
    read -r face yaw pitch <<<"$view"
    cat >"nona_$face.pto" <<PTO
p f0 w$picture h$picture v90 E0 R0 n"TIFF_m c:NONE"
m i0
i f4 w$width h$height v360 Eev0 Er1 Eb1 r0 p$pitch y$yaw a0 b0 c0 d0 e0 g0 t0 n"pano.jpg"
PTO
  done
}

to_ppm() { convert "$1" -alpha off "$2"; }

results=()
for size in $sizes; do
  width=${size%%:*}
  face=${size##*:}
  height=$((width / 2))
  picture=$((face - 8))
  dir="w$width"
  mkdir -p "$dir"
  pushd "$dir" >/dev/null
  if [[ ! -f pano.jpg ]]; then
    echo "== rendering the scene at ${width}x$height and its faces at $picture" >&2
    "$tool" scene "$width" "$samples" pano.ppm
    convert pano.ppm -quality 95 pano.jpg
    rm pano.ppm
  fi
  [[ -f direct_6.ppm ]] || "$tool" direct "$picture" "$samples" direct_
  write_nona_scripts "$width" "$height" "$picture"

  names=(ffmpeg-v360 ffmpeg-v360-lanczos nona panomix)
  commands=(
    "ffmpeg -v error -y -i pano.jpg -vf v360=e:c6x1:w=$((6 * picture)):h=$picture -frames:v 1 ff_line.ppm"
    "ffmpeg -v error -y -i pano.jpg -vf v360=e:c6x1:w=$((6 * picture)):h=$picture:interp=lanczos -frames:v 1 ff_lanczos.ppm"
    "for f in 1 2 3 4 5 6; do nona -o nona_\$f nona_\$f.pto || exit 1; done"
    "$panomix faces pano.jpg -o ours --size $face >/dev/null 2>&1"
  )
  echo "== ${width}x$height to faces of $face" >&2
  hyperfine_args=()
  for i in "${!names[@]}"; do hyperfine_args+=(-n "${names[$i]}" "${commands[$i]}"); done
  hyperfine --warmup 1 --runs "$runs" --export-json times.json "${hyperfine_args[@]}" >&2
  for i in "${!names[@]}"; do
    /usr/bin/time -f %M -o "rss_${names[$i]}" bash -c "${commands[$i]}"
  done

  # ffmpeg's c6x1 strip holds right, left, up, down, front, back: Panomix faces 4, 2, 5,
  # 6, 1 and 3, in the same orientation.
  for kind in line lanczos; do
    convert "ff_$kind.ppm" -crop 6x1@ +repage "ff_${kind}_%d.ppm"
  done
  psnr_ffmpeg_line=$("$tool" compare direct_ ff_line_{4,1,5,0,2,3}.ppm 2>/dev/null)
  psnr_ffmpeg_lanczos=$("$tool" compare direct_ ff_lanczos_{4,1,5,0,2,3}.ppm 2>/dev/null)
  for f in 1 2 3 4 5 6; do
    to_ppm "nona_${f}0000.tif" "nona_$f.ppm"
    to_ppm "ours/pano_$f.tga" "ours_$f.ppm"
  done
  psnr_nona=$("$tool" compare direct_ nona_{1,2,3,4,5,6}.ppm 2>/dev/null)
  psnr_panomix=$("$tool" compare direct_ --tiled ours_{1,2,3,4,5,6}.ppm 2>/dev/null)
  bound_kib=$(((width * height * 3 + 6 * face * face * 3) / 1024 + 64 * 1024))
  python3 - "$width" "$face" "$psnr_ffmpeg_line" "$psnr_ffmpeg_lanczos" "$psnr_nona" \
    "$psnr_panomix" "$bound_kib" <<'PY' | tee -a ../table.txt
import json, sys
width, face, *psnrs, bound = sys.argv[1:]
names = ["ffmpeg-v360", "ffmpeg-v360-lanczos", "nona", "panomix"]
times = {r["command"]: r for r in json.load(open("times.json"))["results"]}
rss = {n: int(open("rss_" + n).read().split()[-1]) for n in names}
print(f"{width}x{int(width)//2} -> {face}: wall mean ± sd (s), peak RSS (MiB), PSNR (dB)")
for name, psnr in zip(names, psnrs):
    t = times[name]
    print(f"  {name:22s} {t['mean']:7.3f} ± {t['stddev'] or 0:5.3f}  {rss[name] / 1024:8.1f}  {float(psnr):6.2f}")
others = [n for n in names if n != "panomix"]
fastest = min(others, key=lambda n: times[n]["mean"])
best = max(others, key=lambda n: float(psnrs[names.index(n)]))
ours = times["panomix"]["mean"]
print(f"  speed: {times[fastest]['mean'] / ours:.2f}x the fastest other ({fastest}); goal 3x")
print(f"  quality: {float(psnrs[3]) - float(psnrs[names.index(best)]):+.2f} dB against the best other ({best}); goal +0.5")
print(f"  memory: {rss['panomix'] / 1024:.1f} MiB, bound {int(bound) / 1024:.1f} MiB (panorama + faces + 64 MiB)")
PY
  popd >/dev/null
done
