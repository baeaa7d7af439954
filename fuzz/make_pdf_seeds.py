#!/usr/bin/env python3
"""Writes the small PDFs of the pdf fuzz target's seed corpus into corpus/pdf/.

Each file is a few hundred bytes and shows one feature that opening, page sizes or rendering must
handle: inherited and offset page boxes, /Rotate, compressed content, an image, an annotation, an
object stream with a cross-reference stream, and files whose cross-reference table is wrong or
cut off, which the reader has to repair. Run it again after changing it; the files are committed.
"""
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "pdf")

TEXT = b"BT /F1 12 Tf 20 40 Td (Seed) Tj ET 0.3 g 10 10 30 20 re f"
FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def stream(data, extra=b""):
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def pdf(objects, root=1, xref=True):
    """objects: bodies of objects 1..n. Returns the whole file with a correct xref table."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    start = len(out)
    if xref:
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
        for offset in offsets:
            out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, root, start)
    return bytes(out)


def one_page(page_extra=b"", content=TEXT, resources=b"<< /Font << /F1 4 0 R >> >>", more=()):
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources %s /Contents 5 0 R %s >>"
        % (resources, page_extra),
        FONT,
        stream(content),
        *more,
    ])


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    write("one_page.pdf", one_page())
    write("rotated_offset_box.pdf", one_page(b"/Rotate 90 /CropBox [10 -20 150 90] /UserUnit 2"))
    write("negative_rotate.pdf", one_page(b"/Rotate -270 /MediaBox [300 400 100 50]"))

    compressed = zlib.compress(TEXT)
    write("flate_content.pdf", pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 4 0 R >> >>"
        b" /Contents 5 0 R >>",
        FONT,
        stream(compressed, b" /Filter /FlateDecode"),
    ]))

    # Two pages that inherit their box and resources from the page tree, one of them in a nested
    # node.
    write("inherited_tree.pdf", pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 120 160] /Rotate 180"
        b" /Resources << /Font << /F1 4 0 R >> >> >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        FONT,
        stream(TEXT),
        b"<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 6 0 R /Contents 5 0 R /Rotate 270 >>",
    ]))

    image = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0])
    write("image.pdf", one_page(
        content=b"q 100 0 0 50 10 10 cm /Im1 Do Q",
        resources=b"<< /XObject << /Im1 6 0 R >> >>",
        more=[stream(image, b" /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB"
                            b" /BitsPerComponent 8")]))

    write("annotation.pdf", one_page(
        b"/Annots [6 0 R]",
        more=[b"<< /Type /Annot /Subtype /Square /Rect [20 20 80 60] /C [1 0 0] /IC [0 0 1]"
              b" /Border [0 0 3] /Contents (note) >>"]))

    # PDF 1.5: the page objects inside an object stream, found through a cross-reference stream.
    inner = [b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 90 90] >>"]
    header = b""
    body = b""
    for number, obj in zip((2, 3), inner):
        header += b"%d %d " % (number, len(body))
        body += obj + b" "
    objstm = zlib.compress(header + body)
    out = bytearray(b"%PDF-1.5\n")
    off1 = len(out)
    out += b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    off4 = len(out)
    out += b"4 0 obj\n" + stream(objstm, b" /Type /ObjStm /N 2 /First %d /Filter /FlateDecode" % len(header)) \
        + b"\nendobj\n"
    off5 = len(out)
    rows = [(0, 0, 255), (1, off1, 0), (2, 4, 0), (2, 4, 1), (1, off4, 0), (1, off5, 0)]
    table = b"".join(bytes([t]) + o.to_bytes(4, "big") + bytes([g]) for t, o, g in rows)
    out += b"5 0 obj\n" + stream(table, b" /Type /XRef /Size 6 /W [1 4 1] /Root 1 0 R") + b"\nendobj\n"
    out += b"startxref\n%d\n%%%%EOF\n" % off5
    write("object_stream.pdf", bytes(out))

    # Damaged: every offset in the table is wrong, or there is no table at all, or the file is cut
    # off in the middle of the page's content; MuPDF rebuilds the table by scanning the objects.
    good = one_page()
    write("wrong_xref_offsets.pdf", good.replace(b" 00000 n", b" 00007 n").replace(b"0000000", b"0000001"))
    write("no_xref.pdf", pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>",
    ], xref=False))
    write("truncated.pdf", good[: good.index(b"endstream") - 10])
    # A page with no usable size, and a page tree that claims a page it does not have.
    write("empty_mediabox.pdf", one_page(b"/MediaBox [0 0 0 0]"))
    write("count_too_large.pdf", good.replace(b"/Count 1", b"/Count 3"))


if __name__ == "__main__":
    main()
