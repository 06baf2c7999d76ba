#!/usr/bin/env python3
"""Broken and hostile media against the decode budgets, in one run.

Makes a set of truncated, fuzzed and bomb files (truncated HEIC, JPEG, PNG,
TIFF and MP4 cut from the sample files and from pictures made here, MP4s
with random bytes changed, the movie seeds of the fuzz corpus, pixel bombs),
then times for each file, as whole processes with a cold cache:
  - tidelark-cli invoke get_thumbnail
  - tidelark-cli invoke get_preview
  - vipsthumbnail on the same file (the reference)
The budget of a file is vipsthumbnail's time or 1 s, whichever is larger.
Prints the slowest files, then how many went past their budget. Nothing
here asserts.

Usage: decode_bounds.py CLI [--work DIR] [--mutants N] [--top N]
  CLI    the tidelark-cli to measure (build/<preset>/tidelark-cli)
  DIR    where the set is made and kept between runs (default: a new
         temporary folder)
"""

import argparse
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def run(argv, env=None, timeout=120):
    start = time.monotonic()
    try:
        done = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        code = done.returncode
        out = (done.stdout or done.stderr).decode("utf-8", "replace").strip()
    except subprocess.TimeoutExpired:
        code, out = -1, "timed out"
    return time.monotonic() - start, code, out


def sh(command):
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def cut(source, dest, fraction):
    with open(source, "rb") as f:
        data = f.read()
    with open(dest, "wb") as f:
        f.write(data[: max(1, int(len(data) * fraction))])


def top_boxes(data):
    """(offset, size field, type) of the top-level boxes of an ISO file."""
    at, out = 0, []
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        out.append((at, size, kind))
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
        if size < 8:
            break
        at += size
    return out


def heic_cuts(source, stem, add):
    """A HEIC cut where a broken copy leaves it: at each top-level box, and
    with its mdat made to run to the end of the file, then cut in the data."""
    data = open(source, "rb").read()
    for at, _, kind in top_boxes(data)[1:]:
        with open(add(f"{stem}-before-{kind.decode('latin-1')}.heic"), "wb") as f:
            f.write(data[:at])
    for at, size, kind in top_boxes(data):
        if kind == b"mdat" and size != 1:
            open_ended = bytearray(data)
            open_ended[at:at + 4] = b"\0\0\0\0"
            for fraction in (0.5, 0.95):
                with open(add(f"{stem}-mdat-to-end-{int(fraction * 100)}.heic"), "wb") as f:
                    f.write(open_ended[: int(len(data) * fraction)])


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_bomb(path, width, height):
    """A valid black RGB PNG: every row is a filter byte and zeros."""
    z = zlib.compressobj(9)
    row = b"\0" * (1 + width * 3)
    parts = []
    for _ in range(height):
        parts.append(z.compress(row))
    parts.append(z.flush())
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", b"".join(parts)) +
                png_chunk(b"IEND", b""))


def tiff_bomb(path, width, height, rows_per_strip=1000):
    """A valid black RGB TIFF, deflate strips of zeros (one strip stored once, pointed at by all)."""
    strip = zlib.compress(b"\0" * (width * 3 * rows_per_strip), 9)
    strips = (height + rows_per_strip - 1) // rows_per_strip
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 8), (259, 3, 1, 8), (262, 3, 1, 2),
               (273, 4, strips, None), (277, 3, 1, 3), (278, 4, 1, rows_per_strip), (279, 4, strips, None)]
    ifd_at = 8
    ifd_size = 2 + 12 * len(entries) + 4
    offsets_at = ifd_at + ifd_size
    counts_at = offsets_at + 4 * strips
    data_at = counts_at + 4 * strips
    out = bytearray(b"II*\0" + struct.pack("<I", ifd_at))
    out += struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = offsets_at
        elif tag == 279:
            value = counts_at
        field = struct.pack("<HHI", tag, kind, count)
        field += struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
        out += field
    out += struct.pack("<I", 0)
    out += struct.pack(f"<{strips}I", *([data_at] * strips))
    out += struct.pack(f"<{strips}I", *([len(strip)] * strips))
    out += strip
    with open(path, "wb") as f:
        f.write(out)


def jpeg_claiming(source, dest, width, height):
    """A small JPEG whose frame header claims another size: its data ends long before."""
    data = bytearray(open(source, "rb").read())
    at = 2
    while at + 4 < len(data):
        marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
        if 0xC0 <= marker <= 0xC2:
            data[at + 5:at + 9] = struct.pack(">HH", height, width)
            break
        at += 2 + length
    with open(dest, "wb") as f:
        f.write(data)


def gif_bomb(path):
    """A 65535 x 65535 screen holding one 65535 x 65535 frame of one LZW code run."""
    head = b"GIF89a" + struct.pack("<HHBBB", 65535, 65535, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, 65535, 65535, 0) + b"\x02"
    data = b"\x02\x4c\x01\x00"  # clear, a few codes, then the data ends
    with open(path, "wb") as f:
        f.write(head + frame + data + b"\x3b")


def make_set(work, mutants):
    made = os.path.join(work, "made")
    out = os.path.join(work, "set")
    os.makedirs(made, exist_ok=True)
    os.makedirs(out, exist_ok=True)
    files = []

    def add(name):
        files.append(os.path.join(out, name))
        return files[-1]

    def once(path, command):
        if not os.path.exists(path):
            print("  making", os.path.basename(path), flush=True)
            sh(command)
        return path

    # Pictures made here: a large HEIC of a camera's 8640 x 5760, and
    # large JPEG, PNG and TIFF of camera sizes.
    big_heic = once(os.path.join(made, "big.heic"),
                    f"convert -size 8640x5760 plasma:fractal -quality 40 {made}/big.heic")
    big_jpeg = once(os.path.join(made, "big.jpg"), f"convert -size 6000x4000 plasma:fractal -quality 85 {made}/big.jpg")
    big_png = once(os.path.join(made, "big.png"), f"convert {big_jpeg} {made}/big.png")
    big_ilace = once(os.path.join(made, "big-interlaced.png"), f"convert {big_jpeg} -interlace PNG {made}/big-interlaced.png")
    big_tiff = once(os.path.join(made, "big.tif"), f"convert {big_jpeg} -compress zip {made}/big.tif")
    big_tiff_raw = once(os.path.join(made, "big-raw.tif"), f"convert {big_jpeg} -compress none {made}/big-raw.tif")
    big_webp = once(os.path.join(made, "big.webp"), f"convert {big_jpeg} -quality 80 {made}/big.webp")

    heics = [big_heic] + [os.path.join(dp, f) for dp, _, fs in os.walk(os.path.join(FIXTURES, "real")) for f in fs
                          if f.lower().endswith((".heic", ".heif", ".hif", ".avif"))]
    for i, source in enumerate(sorted(heics)):
        for fraction in (0.1, 0.3, 0.6, 0.9, 0.99):
            cut(source, add(f"cut-heic{i}-{int(fraction * 100)}.heic"), fraction)
        heic_cuts(source, f"cut-heic{i}", add)
    for source, ext in ((big_jpeg, "jpg"), (big_png, "png"), (big_ilace, "png"), (big_tiff, "tif"),
                        (big_tiff_raw, "tif"), (big_webp, "webp")):
        stem = os.path.splitext(os.path.basename(source))[0]
        for fraction in (0.01, 0.1, 0.5, 0.9):
            cut(source, add(f"cut-{stem}-{int(fraction * 100)}.{ext}"), fraction)
    movies = sorted(os.path.join(dp, f) for dp, _, fs in os.walk(os.path.join(FIXTURES, "real")) for f in fs
                    if f.lower().endswith((".mp4", ".mov", ".3gp")))
    for i, source in enumerate(movies):
        ext = source.rsplit(".", 1)[1].lower()
        for fraction in (0.05, 0.3, 0.7, 0.95):
            cut(source, add(f"cut-movie{i}-{int(fraction * 100)}.{ext}"), fraction)
    rng = random.Random(20270104)
    for i, source in enumerate(movies):
        with open(source, "rb") as f:
            data = f.read()
        ext = source.rsplit(".", 1)[1].lower()
        for m in range(mutants):
            changed = bytearray(data)
            for _ in range(rng.choice((4, 16, 64))):
                changed[rng.randrange(len(changed))] = rng.randrange(256)
            with open(add(f"fuzz-movie{i}-{m}.{ext}"), "wb") as f:
                f.write(changed)
    for name in sorted(os.listdir(os.path.join(CORPUS, "movie_boxes_fuzz"))):
        shutil.copy(os.path.join(CORPUS, "movie_boxes_fuzz", name), add("seed-" + name))

    # Bombs: a valid picture far larger than its file.
    bomb = os.path.join(made, "bomb-30000.png")
    if not os.path.exists(bomb):
        print("  making", os.path.basename(bomb), flush=True)
        png_bomb(bomb, 30000, 30000)
    shutil.copy(bomb, add("bomb-30000.png"))
    tiff_bomb(add("bomb-30000.tif"), 30000, 30000)
    bomb_webp = os.path.join(made, "bomb-16383.webp")
    if not os.path.exists(bomb_webp):
        subprocess.run(["ffmpeg", "-v", "quiet", "-y", "-f", "lavfi", "-i", "color=black:s=16383x16383", "-frames:v",
                        "1", "-c:v", "libwebp", bomb_webp], check=False)
    if os.path.exists(bomb_webp):
        shutil.copy(bomb_webp, add("bomb-16383.webp"))
    small = once(os.path.join(made, "small.jpg"), f"convert -size 120x90 plasma:fractal {made}/small.jpg")
    jpeg_claiming(small, add("claims-65000.jpg"), 65000, 65000)
    jpeg_claiming(small, add("claims-8640.jpg"), 8640, 5760)
    gif_bomb(add("bomb-65535.gif"))
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--work")
    parser.add_argument("--mutants", type=int, default=12)
    parser.add_argument("--top", type=int, default=10)
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="decode-bounds-")
    print("load:", open("/proc/loadavg").read().strip(), "cores:", os.cpu_count())
    print("making the set in", work, flush=True)
    files = make_set(work, args.mutants)
    print(len(files), "files", flush=True)

    rows = []
    for path in files:
        times = {}
        for command in ("get_thumbnail", "get_preview"):
            cache = tempfile.mkdtemp(prefix="cache-", dir=work)
            env = dict(os.environ, XDG_CACHE_HOME=cache)
            seconds, code, text = run([args.cli, "invoke", command, json.dumps({"filePath": path})], env)
            times[command] = (seconds, code, text)
            shutil.rmtree(cache, ignore_errors=True)
        vips, vcode, _ = run(["vipsthumbnail", path, "-s", "120", "-o", os.path.join(work, "vips-out.jpg")])
        budget = max(vips, 1.0)
        worst = max(times["get_thumbnail"][0], times["get_preview"][0])
        rows.append((worst, budget, vips, vcode, times, path))

    rows.sort(key=lambda r: r[0], reverse=True)
    print(f"\nslowest {args.top}; budget = max(vipsthumbnail, 1 s), for get_thumbnail and get_preview alike")
    print(f"{'file':34} {'bytes':>10} {'thumb s':>8} {'preview s':>9} {'vips s':>7} {'budget':>7} {'ok':>3}  answer")
    for worst, budget, vips, vcode, times, path in rows[: args.top]:
        thumb, preview = times["get_thumbnail"], times["get_preview"]
        answer = thumb[2] if thumb[1] in (0, 1) else f"exit {thumb[1]}"
        answer = os.path.basename(answer) if answer.startswith('"/') else answer[:44]
        print(f"{os.path.basename(path):34} {os.path.getsize(path):>10} {thumb[0]:>8.2f} {preview[0]:>9.2f} "
              f"{vips:>7.2f} {budget:>7.2f} {'yes' if worst <= budget else 'NO':>3}  {answer}")
    over = [r for r in rows if r[0] > r[1]]
    crashed = [r for r in rows if any(t[1] not in (0, 1) for t in r[4].values())]
    print(f"\n{len(over)} of {len(rows)} files past their budget; {len(crashed)} answered neither a result nor an error")
    for r in crashed:
        print("  ", os.path.basename(r[5]), {k: v[1] for k, v in r[4].items()})
    print("load:", open("/proc/loadavg").read().strip())


if __name__ == "__main__":
    sys.exit(main())
