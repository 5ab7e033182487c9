"""What the viewer's tests share: the tool started as `tav-proof serve` and stopped again,
requests with chosen headers, a PNG decoder (the images are decoded here, outside any
browser) and a writer of small separated TIFF files."""

import http.client
import os
import signal
import struct
import subprocess
import tempfile
import time
import urllib.parse
import zlib


class Viewer:
    """One `tav-proof serve` process; the address it printed, split into its parts."""

    def __init__(self, tool, arguments=(), env=None):
        self.tool = tool
        self.tmp = tempfile.mkdtemp(prefix="tav-serve-test-")
        environment = dict(os.environ if env is None else env)
        environment["TMPDIR"] = self.tmp
        self.process = subprocess.Popen([tool, "serve", *arguments], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=environment)
        self.url = self.process.stdout.readline().decode().strip()
        if not self.url:
            self.process.wait(10)
            raise RuntimeError("tav-proof serve printed no address: "
                               + self.process.stderr.read().decode(errors="replace"))
        parts = urllib.parse.urlsplit(self.url)
        self.host, self.port = parts.hostname, parts.port
        self.token = urllib.parse.parse_qs(parts.query)["token"][0]
        self.base = f"http://{parts.netloc}"
        self.cookie = f"tav_proof_{self.port}={self.token}"

    def request(self, path, headers=None, method="GET", body=None, timeout=60):
        """(status, headers as a dict of lower-case names, body bytes). Sends the cookie unless
        `headers` says otherwise; Host is the address's own unless given."""
        connection = http.client.HTTPConnection(self.host, self.port, timeout=timeout)
        sent = {"Host": f"{self.host}:{self.port}", "Cookie": self.cookie}
        sent.update(headers or {})
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for name, value in sent.items():
            if value is not None:
                connection.putheader(name, value)
        if body is not None:
            connection.putheader("Content-Length", str(len(body)))
        connection.endheaders(body)
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response.status, {k.lower(): v for k, v in response.getheaders()}, data

    def stop(self, sig=signal.SIGTERM):
        """Sends `sig` and answers the exit code."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            code = self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise
        finally:
            self.process.stdout.close()
            self.process.stderr.close()
        return code

    def leftovers(self):
        return sorted(os.listdir(self.tmp))


class Png:
    def __init__(self, width, height, channels, pixels, icc):
        self.width, self.height, self.channels, self.pixels, self.icc = width, height, channels, pixels, icc

    def at(self, x, y):
        i = (y * self.width + x) * self.channels
        return tuple(self.pixels[i:i + self.channels])


def decode_png(data):
    """8-bit gray or RGB PNG (any filters, no interlace) into its pixels and ICC profile."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, icc, header = 8, b"", None, None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        if zlib.crc32(kind + chunk) != struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]:
            raise ValueError(f"bad CRC in {kind!r}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"iCCP":
            name_end = chunk.index(b"\0")
            icc = zlib.decompress(chunk[name_end + 2:])
        elif kind == b"IDAT":
            idat += chunk
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (0, 2) or interlace:
        raise ValueError("not an 8-bit gray or RGB PNG")
    channels = 1 if colour == 0 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    out = bytearray(stride * height)
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        elif kind != 0:
            raise ValueError(f"unknown filter {kind}")
        out[y * stride:(y + 1) * stride] = line
        previous = line
    return Png(width, height, channels, bytes(out), icc)


def write_separated_tiff(path, width, height, spot_names, sample):
    """An 8-bit CMYK TIFF with spot channels named by InkNames; sample(x, y, channel) is
    the ink value 0..255 of each channel (C, M, Y, K, then the spots)."""
    channels = 4 + len(spot_names)
    pixels = bytes(sample(x, y, c) for y in range(height) for x in range(width) for c in range(channels))
    ink_names = b"".join(n.encode() + b"\0" for n in ["Cyan", "Magenta", "Yellow", "Black", *spot_names])
    write_tiff_raw(path, width, height, channels, pixels, ink_names)


def write_tiff_raw(path, width, height, channels, pixels, ink_names):
    entries = []
    extra_offset = 8
    blobs = b""

    def blob(data):
        nonlocal blobs
        offset = extra_offset + len(blobs)
        blobs += data + (b"\0" if len(data) % 2 else b"")
        return offset

    bits = blob(struct.pack(f"<{channels}H", *([8] * channels)))
    names = blob(ink_names)
    strip = blob(pixels)
    entries = [
        (256, 4, 1, width), (257, 4, 1, height), (258, 3, channels, bits), (259, 3, 1, 1),
        (262, 3, 1, 5), (273, 4, 1, strip), (277, 3, 1, channels), (278, 4, 1, height),
        (279, 4, 1, len(pixels)), (284, 3, 1, 1), (332, 3, 1, 1), (333, 2, len(ink_names), names),
    ]
    ifd_offset = extra_offset + len(blobs)
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if kind == 3 and count == 1:
            ifd += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            ifd += struct.pack("<HHII", tag, kind, count, value)
    ifd += struct.pack("<I", 0)
    with open(path, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", ifd_offset) + blobs + ifd)


def run_tool(tool, arguments, env=None):
    return subprocess.run([tool, *arguments], capture_output=True, env=env, timeout=120)


# The chart's inks (process 0..3, then Warm Red 4, Deep Blue 5, Silver 6), defined at the
# command line so that every view has an equivalent command line.
CHART_INKS = ["--ink", "Warm Red=lab:48,68,48", "--ink", "Deep Blue=lab:25,20,-60", "--ink", "Silver=lab:70,0,2@0.9"]


def command_line_png(tool, arguments):
    """The PNG file the command line writes for these arguments."""
    with tempfile.TemporaryDirectory() as directory:
        out = os.path.join(directory, "proof.png")
        run = run_tool(tool, [*arguments, "--quiet", "--out", out])
        if run.returncode != 0:
            raise AssertionError(run.stderr.decode())
        with open(out, "rb") as f:
            return f.read()


def wait_for(predicate, timeout=20, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()
