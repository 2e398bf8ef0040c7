#!/usr/bin/env bash
# The chart gallery: one chart of each of the 13 kinds, drawn from the
# fixture workbook tests/charts/data/gallery.ql4 on the X server of DISPLAY
# (<kind>-x.png) and printed alone as PostScript, which Ghostscript renders
# (<kind>-ps.png), in the folder given (the test run puts them in
# build-test/chart_gallery/) for a person to look at.
#
#     scripts/chart_gallery.sh <chart_gallery program> <folder>
set -euo pipefail
program=$1
folder=$2
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$folder"
rm -f "$folder"/*.png "$folder"/*.ps
"$program" "$source_dir/tests/charts/data/gallery.ql4" "$folder"
status=0
for kind in line area bar stackedbar scatter hilo box histogram polar pie control surface contour; do
    if [ ! -s "$folder/$kind.ps" ] || [ ! -s "$folder/$kind-x.png" ]; then
        echo "chart_gallery: no $kind chart" >&2
        status=1
        continue
    fi
    gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=png16m -r72 -sOutputFile="$folder/$kind-ps.png" "$folder/$kind.ps"
    [ -s "$folder/$kind-ps.png" ] || { echo "chart_gallery: $kind.ps did not render" >&2; status=1; }
done
exit $status
