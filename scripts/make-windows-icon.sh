#!/usr/bin/env bash
# Makes packaging/windows/kelvaro.ico (16, 32, 48 and 256 pixels) from the
# application's SVG icon. Run it after changing the SVG and commit the result:
# the Windows build takes the icon as it stands.
#
#   bash scripts/make-windows-icon.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
svg="$root/packaging/linux/com.kelvaro.Configurator.svg"
out="$root/packaging/windows/kelvaro.ico"
command -v rsvg-convert >/dev/null || { echo "needs rsvg-convert (Debian: librsvg2-bin)" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
sizes=(16 32 48 256)
for s in "${sizes[@]}"; do rsvg-convert -w "$s" -h "$s" "$svg" -o "$tmp/$s.png"; done
# An ICO file: a 6-byte header, one 16-byte entry per image, then the images
# (PNG images are allowed since Windows Vista).
python3 - "$out" "${sizes[@]/#/$tmp/}" <<'PY'
import struct, sys
out, pngs = sys.argv[1], [p + ".png" for p in sys.argv[2:]]
images = [open(p, "rb").read() for p in pngs]
head = struct.pack("<HHH", 0, 1, len(images))
offset = len(head) + 16 * len(images)
entries = b""
for p, data in zip(pngs, images):
    w, h = struct.unpack(">II", data[16:24])
    entries += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open(out, "wb").write(head + entries + b"".join(images))
PY
echo "$out"
