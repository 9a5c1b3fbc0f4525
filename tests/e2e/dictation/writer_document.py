"""LibreOffice Writer in the test desktop, with a document of short paragraphs
that a test selects with the mouse as a user does, and reads back from the file
Writer saves."""

import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

from e2e.pages.pixels import grey_rows
from harness.waiting import DesktopTimeout

TEXT_NS = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
# Flat ODF: Writer saves it in place without asking about the format. Large
# type and no language (no spelling marks), so each paragraph is one line of
# plain dark ink that a screenshot finds.
FLAT_DOCUMENT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:styles><style:default-style style:family="paragraph">
  <style:paragraph-properties fo:margin-bottom="0.25in"/>
  <style:text-properties fo:font-size="14pt" fo:language="zxx" fo:country="none"/>
 </style:default-style></office:styles>
 <office:body><office:text>{}</office:text></office:body>
</office:document>
"""
# Grey levels: the page is white; ink is darker than this.
PAGE_WHITE, INK = 250, 110


def _runs(flags):
    """(first, last) index of each run of true values."""
    runs, start = [], None
    for index, flag in enumerate(list(flags) + [False]):
        if flag and start is None:
            start = index
        elif not flag and start is not None:
            runs.append((start, index - 1))
            start = None
    return runs


class WriterDocument:
    def __init__(self, desk, paragraphs):
        self.desk = desk
        self.path = desk.dir / "document.fodt"
        body = "".join(f"<text:p>{escape(p)}</text:p>" for p in paragraphs)
        self.path.write_text(FLAT_DOCUMENT.format(body), encoding="utf-8")
        # The GTK front end, which Writer takes wherever it is installed; named,
        # so that a missing one fails here instead of falling back to plain X11.
        self.process = desk.spawn(["soffice", "--norestore", "--nologo", "--nodefault", "--writer",
                                   str(self.path)], name="libreoffice", extra_env={"SAL_USE_VCLPLUGIN": "gtk3"})
        self.window = desk.wait_for_window(r"^document\.fodt - LibreOffice Writer$", timeout=60.0)
        # Writer first draws its window at another size: the lines must have
        # stopped moving (but for the blinking cursor's few pixels).
        previous = []

        def settled():
            lines = self.lines()
            stable = len(lines) == len(paragraphs) == len(previous) and all(
                abs(a - b) <= 4 for line, earlier in zip(lines, previous) for a, b in zip(line, earlier))
            previous[:] = lines
            return stable
        self.desk.wait_until(settled, 30.0, "Writer to show the paragraphs", interval=0.3)

    def focus(self):
        self.desk.focus_window(self.window)

    @staticmethod
    def _page(grey):
        """(left, top, right, bottom) of the white page in the screenshot's rows; None before
        Writer has drawn it. The page is the widest stretch of white, found on a row
        below the text."""
        widest, row = None, 0
        for y in range(0, len(grey), 10):
            for run in _runs(v >= PAGE_WHITE for v in grey[y]):
                if widest is None or run[1] - run[0] > widest[1] - widest[0]:
                    widest, row = run, y
        if widest is None or widest[1] - widest[0] < len(grey[0]) // 3:
            return None
        left, right = widest
        column = left + 4  # inside the page's margin, where no text is
        top = bottom = row
        while top > 0 and grey[top - 1][column] >= PAGE_WHITE:
            top -= 1
        while bottom + 1 < len(grey) and grey[bottom + 1][column] >= PAGE_WHITE:
            bottom += 1
        return left, top, right, bottom

    def lines(self):
        """(left, top, right, bottom) in root coordinates of each line of ink on the page, top down."""
        # The pointer's hover marks (the header's label) stay off the page.
        self.desk.run(["xdotool", "mousemove", "0", "0"], check=True)
        grey = grey_rows(self.desk.screenshot(self.desk.dir / "writer.png"))
        page = self._page(grey)
        if page is None:
            return []
        left, top, right, bottom = page
        rows = [[v < INK for v in row[left + 8:right - 8]] for row in grey[top + 8:bottom - 8]]
        found = []
        for first, last in _runs(any(row) for row in rows):
            columns = [i for row in rows[first:last + 1] for i, dark in enumerate(row) if dark]
            found.append((left + 8 + min(columns), top + 8 + first, left + 8 + max(columns), top + 8 + last))
        return found

    def click(self, line, clicks):
        """Clicks `clicks` times into the first word of a line: 1 places the
        cursor, 2 selects the word, 3 the sentence."""
        lines = self.lines()
        assert len(lines) > line, f"line {line} of {lines}"
        left, top, _, bottom = lines[line]
        self.focus()
        self.desk.run(["xdotool", "mousemove", str(left + 6), str((top + bottom) // 2),
                       "click", "--repeat", str(clicks), "--delay", "80", "1"], check=True)

    def wait_for_paragraphs(self, expected, timeout=20.0):
        """Saves the document until its paragraphs are `expected`: a paste
        Writer has not carried out yet comes after a save."""
        seen = []

        def saved_as_expected():
            before = self.path.stat().st_mtime_ns
            self.focus()
            self.desk.run(["xdotool", "key", "--clearmodifiers", "ctrl+s"], check=True)
            # An unchanged document is not written again: then the last save holds.
            try:
                self.desk.wait_until(lambda: self.path.stat().st_mtime_ns != before, 3.0, "Writer to save")
            except DesktopTimeout:
                pass
            seen[:] = self.desk.wait_until(self._parsed, 10.0, "a complete saved document")
            return seen == expected
        try:
            self.desk.wait_until(saved_as_expected, timeout, "the document's paragraphs")
        except DesktopTimeout:
            raise AssertionError(f"the document holds {seen}, expected {expected}") from None

    def _parsed(self):
        try:
            root = ET.parse(self.path).getroot()
        except ET.ParseError:
            return None  # still being written
        return ["".join(p.itertext()) for p in root.iter(f"{{{TEXT_NS}}}p")] or None

    def stop(self):
        self.process.stop()
