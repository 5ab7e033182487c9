#!/usr/bin/env python3
"""Writes the PDF job the PDF benchmark proofs: A4 pages, each with an RGB image, 2,000
overprinting shapes in process colours and two spot inks (one Lab, one CMYK alternate), and
a column of text. The same bytes every run (a fixed pseudo-random sequence).

Usage: pdf_job.py OUT.pdf PAGES
"""
import sys
import zlib


def main():
    out, pages = sys.argv[1], int(sys.argv[2])
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    def stream(data, extra=b""):
        return b"<< /Length %d %s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"

    # A smooth 600 x 400 RGB picture, deflated.
    width, height = 600, 400
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes(((x * 255) // width, (y * 255) // height, ((x + y) * 255) // (width + height)))
    image = add(stream(zlib.compress(bytes(rows), 6),
                       b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                       b"/BitsPerComponent 8 /Filter /FlateDecode" % (width, height)))
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    red = add(b"[/Separation /Warm#20Red [/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>] "
              b"<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [48 68 48] /N 1 >>]")
    silver = add(b"[/Separation /Silver /DeviceCMYK "
                 b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.2 0.15 0.1 0.3] /N 1 >>]")
    resources = (b"<< /XObject << /Im0 %d 0 R >> /Font << /F1 %d 0 R >> /ColorSpace << /Red %d 0 R /Silver %d 0 R >> "
                 b"/ExtGState << /OP << /op true /OP true /OPM 1 >> /KO << /op false /OP false >> >> >>"
                 % (image, font, red, silver))

    seed = 12345

    def rand(limit):
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        return seed % limit

    content = bytearray(b"q 520 0 0 347 37 460 cm /Im0 Do Q\n")
    for shape in range(2000):
        x, y, w, h = rand(560), rand(800), 8 + rand(60), 8 + rand(60)
        content += b"/OP gs\n" if shape % 2 else b"/KO gs\n"
        kind = shape % 3
        if kind == 0:
            content += b"%.2f %.2f %.2f %.2f k\n" % (rand(100) / 100, rand(100) / 100, rand(100) / 100, rand(40) / 100)
        elif kind == 1:
            content += b"/Red cs %.2f scn\n" % (0.2 + rand(80) / 100)
        else:
            content += b"/Silver cs %.2f scn\n" % (0.2 + rand(80) / 100)
        content += b"%d %d %d %d re f\n" % (x, y, w, h)
    content += b"0 0 0 1 k BT /F1 9 Tf 40 60 Td 11 TL\n"
    for line in range(30):
        content += b"(Overprint proof benchmark, line %d: the quick brown fox jumps over the lazy dog.) '\n" % line
    content += b"ET\n"
    contents = add(stream(zlib.compress(bytes(content), 6), b"/Filter /FlateDecode"))

    tree = len(objects) + pages + 2
    kids = []
    for _ in range(pages):
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] /Resources %s /Contents %d 0 R >>"
                        % (tree, resources, contents)))
    catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % tree)
    assert add(b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), pages)) == tree

    data = bytearray(b"%PDF-1.7\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        data += b"%010d 00000 n \n" % offset
    data += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, catalog, xref)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
