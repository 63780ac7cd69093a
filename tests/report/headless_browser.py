"""Headless Chromium for the report tests: a page opened with a profile of
its own (its DOM or a screenshot), and the screenshot's pixels read back
without any imaging library."""

import os
import shutil
import struct
import subprocess
import tempfile
import zlib


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def near(pixel, colour, tolerance=40):
    return all(abs(p - c) <= tolerance for p, c in zip(pixel, colour))


def chromium():
    return shutil.which("chromium")


def need_chromium(test):
    """Skips test without Chromium, except in CI, where that is a failure."""
    if chromium():
        return
    if os.environ.get("CI") == "true":
        test.fail("chromium is not installed (bash .ci/run installs it)")
    test.skipTest("chromium is not installed")


def browse(*args):
    # A profile of its own, so that runs side by side do not share one.
    with tempfile.TemporaryDirectory() as profile:
        result = subprocess.run([chromium(), "--headless", "--no-sandbox", "--disable-gpu",
                                 "--hide-scrollbars", "--force-device-scale-factor=1",
                                 "--user-data-dir=" + profile, *args],
                                capture_output=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("chromium failed: " + result.stderr.decode(errors="replace")[-2000:])
    return result.stdout
