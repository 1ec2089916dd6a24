#!/usr/bin/env python3
# Writes a small two-page PDF handout with correct cross-reference offsets.
pages = [
    [("F2", 26, 72, 720, "Tavlin Demo Academy"),
     ("F1", 16, 72, 690, "Lesson 1 handout: reading a timetable"),
     ("F1", 12, 72, 650, "This handout belongs to the demo course of the built-in demo tenant."),
     ("F1", 12, 72, 632, "It is a small PDF document served by the demo platform service,"),
     ("F1", 12, 72, 614, "so the player can show it with its watermark and print button."),
     ("F1", 12, 72, 580, "1. Find the departure column."),
     ("F1", 12, 72, 562, "2. Follow the row of your stop."),
     ("F1", 12, 72, 544, "3. Read the first time after now."),
     ("F1", 10, 72, 60, "Page 1 of 2")],
    [("F2", 20, 72, 720, "Exercises"),
     ("F1", 12, 72, 690, "a) The 08:15 bus reaches the library at 08:40. How long is the ride?"),
     ("F1", 12, 72, 672, "b) You miss the 09:05 bus. When does the next one leave?"),
     ("F1", 12, 72, 654, "c) Write your answers in the lesson page and print this sheet."),
     ("F1", 10, 72, 60, "Page 2 of 2")],
]
objs = {}
objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
kids = []
n = 5
for i, lines in enumerate(pages):
    page_id, content_id = n, n + 1
    n += 2
    kids.append(page_id)
    ops = []
    # a light frame around the text area
    ops.append("0.2 0.45 0.75 RG 2 w 50 40 512 712 re S")
    for font, size, x, y, text in lines:
        text = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        ops.append(f"BT /{font} {size} Tf {x} {y} Td ({text}) Tj ET")
    stream = "\n".join(ops).encode("latin-1")
    objs[content_id] = b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream"
    objs[page_id] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                     b"/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents %d 0 R >>" % content_id)
objs[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(f"{k} 0 R" for k in kids).encode(), len(kids))
objs[3] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
objs[4] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"
out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
offsets = {}
for k in sorted(objs):
    offsets[k] = len(out)
    out += b"%d 0 obj\n" % k + objs[k] + b"\nendobj\n"
xref = len(out)
count = max(objs) + 1
out += b"xref\n0 %d\n0000000000 65535 f \n" % count
for k in range(1, count):
    out += b"%010d 00000 n \n" % offsets[k]
out += b"trailer\n<< /Size %d /Root 1 0 R /Info << /Title (Tavlin demo handout) /Producer (hand-written) >> >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
open("handout.pdf", "wb").write(out)
