#!/usr/bin/env bash
# Children benchmark: trimora on one folder of many tiny images, so that what a folder's run
# costs per child beyond the child's own work shows. Prints, per folder size, the wall and CPU
# (user + system) seconds, both per child, and the peak resident memory. Builds nothing: the build tree (default build/)
# must hold tools/trimora.
#   bench/children-bench.sh [BUILD_DIR] [--children N]...     (default: 5000 and 60000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=build
counts=()
while (($#)); do
  case $1 in
    --children)
      [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { echo "--children needs a positive number" >&2; exit 2; }
      counts+=("$2")
      shift 2
      ;;
    *)
      build=$1
      shift
      ;;
  esac
done
((${#counts[@]})) || counts=(5000 60000)
case $build in /*) ;; *) build=$root/$build ;; esac
trimora=$build/tools/trimora
gnu_time=/usr/bin/time

[ -x "$trimora" ] || { echo "missing $trimora: build the tree first (cmake --build $build)" >&2; exit 2; }
for tool in "$gnu_time" python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/children-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

printf '%-10s %9s %9s %13s %13s %9s %5s\n' children "wall s" "CPU s" "wall ms/child" "CPU ms/child" "peak MiB" exit
for count in "${counts[@]}"; do
  folder=$work/images-$count
  mkdir "$folder"
  # Tiny PNGs that the run slims none smaller, so what it costs is the scheduling and the checks
  # around each child.
  python3 "$root/bench/tiny_pngs.py" "$folder" "$count"
  rm -rf "$work/out"
  status=0
  "$gnu_time" -f '%e %U %S %M' -o "$work/time.txt" "$trimora" --recursive --output-dir "$work/out" "$folder" \
    >"$work/report.txt" 2>&1 || status=$?
  read -r seconds user system peak_kb <"$work/time.txt"
  awk -v n="$count" -v s="$seconds" -v u="$user" -v y="$system" -v m="$peak_kb" -v rc="$status" \
    'BEGIN { c = u + y; printf "%-10d %9.2f %9.2f %13.3f %13.3f %9.1f %5d\n", n, s, c, s * 1000 / n, c * 1000 / n, m / 1024, rc }'
  rm -rf "$folder"
done
