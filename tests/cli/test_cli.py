"""Drives the real pennwick-format binary: encodings, line ends, in-place
rewriting, --check, and every kind of bad input."""
import glob
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = os.path.abspath(os.environ.get("PENNWICK_FORMAT", "build/bin/pennwick-format"))

S48 = " " * 48
ARTICLE = "标题\r\n\r\n\u3000\u3000第一段 text。\r\n \r\n第二段\u3000。"
QQZONE = S48 + "标题\r\n" + " " * 8 + "第一段text。\r\n" + " " * 8 + "第二段。"
BLOG = S48 + "标题\r\n" + " " * 4 + "第一段text。\r\n" + " " * 4 + "第二段。"


def run(args, stdin=b"", stdout=subprocess.PIPE, timeout=60):
    return subprocess.run([BINARY, *args], input=stdin, stdout=stdout, stderr=subprocess.PIPE, timeout=timeout)


class Layouts(unittest.TestCase):
    def test_layouts_through_pipes(self):
        for layout, expected in (("qqzone", QQZONE), ("blog", BLOG)):
            with self.subTest(layout=layout):
                r = run(["--layout", layout], ARTICLE.encode())
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout.decode(), expected)

    def test_indent_and_latin_space_options(self):
        text = "Hello  World 你 好\r\n\r\n第一段 a b\r\n"
        cases = [
            (["--layout", "blog", "--indent", "ideographic"],
             S48 + "HelloWorld你好\r\n\u3000\u3000第一段ab\r\n\u3000\u3000"),
            (["--layout", "qqzone", "--indent=ideographic=3", "--keep-latin-spaces"],
             S48 + "Hello World你好\r\n" + "\u3000" * 3 + "第一段a b\r\n" + "\u3000" * 3),
            (["--layout", "qqzone", "--indent", "spaces", "--keep-latin-spaces"],
             S48 + "Hello World你好\r\n" + " " * 8 + "第一段a b\r\n" + " " * 8),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                r = run(args, text.encode())
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout.decode(), expected)

    def test_dash_reads_standard_input_and_layout_equals_form(self):
        r = run(["--layout=blog", "-"], ARTICLE.encode())
        self.assertEqual(r.stdout.decode(), BLOG)

    def test_nul_passes_through_named_utf8(self):
        r = run(["--layout", "qqzone", "--encoding", "utf-8"], "a\0 b".encode())
        self.assertEqual(r.stdout, (S48 + "a\0b").encode())

    def test_output_dash_is_standard_output(self):
        r = run(["--layout", "blog", "-o", "-"], ARTICLE.encode())
        self.assertEqual((r.returncode, r.stdout.decode()), (0, BLOG))
        self.assertFalse(os.path.exists("-"))


class Encodings(unittest.TestCase):
    # (name, options, encoder of the text, byte-order mark)
    CASES = [
        ("utf-8", [], lambda t: t.encode("utf-8"), b""),
        ("utf-8 bom", [], lambda t: t.encode("utf-8"), b"\xef\xbb\xbf"),
        ("utf-16le bom", [], lambda t: t.encode("utf-16-le"), b"\xff\xfe"),
        ("utf-16be bom", [], lambda t: t.encode("utf-16-be"), b"\xfe\xff"),
        ("utf-16le named", ["--encoding", "utf-16le"], lambda t: t.encode("utf-16-le"), b""),
        ("gb18030", ["--encoding", "gb18030"], lambda t: t.encode("gb18030"), b""),
        ("gbk name", ["--encoding", "gbk"], lambda t: t.encode("gb18030"), b""),
        ("gb18030 bom", ["--encoding", "gb18030"], lambda t: t.encode("gb18030"), b"\x84\x31\x95\x33"),
        ("gb18030 bom found", [], lambda t: t.encode("gb18030"), b"\x84\x31\x95\x33"),
    ]

    def test_output_keeps_encoding_and_bom(self):
        for name, options, encode, bom in self.CASES:
            with self.subTest(name):
                r = run(["--layout", "qqzone", *options], bom + encode(ARTICLE))
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout, bom + encode(QQZONE))

    def test_bom_does_not_count_toward_the_first_line(self):
        title = "字" * 19  # short only if the mark is not counted
        text = title + "\r\n段"
        for name, options, encode, bom in self.CASES:
            with self.subTest(name):
                r = run(["--layout", "qqzone", *options], bom + encode(text))
                self.assertEqual(r.stdout, bom + encode(S48 + title + "\r\n" + " " * 8 + "段"))

    def test_characters_and_line_breaks_split_between_read_buffers(self):
        # A read buffer is 262,144 bytes of text after the mark; the character
        # of two code units (four bytes in UTF-16 and in GB18030) and the CR
        # LF after it land across its end at every unit's offset around it.
        with tempfile.TemporaryDirectory() as d:
            for name, codec, bom, unit in (("utf-16le", "utf-16-le", b"\xff\xfe", 2),
                                           ("utf-16be", "utf-16-be", b"\xfe\xff", 2),
                                           ("gb18030", "gb18030", b"\x84\x31\x95\x33", 1)):
                for delta in range(-12, 3, unit):
                    filler = "a" * ((262144 + delta) // unit)
                    text = filler + "\U0001F600 \r\n\r\n段 落"
                    with self.subTest(name, delta=delta):
                        path = os.path.join(d, "t.txt")
                        with open(path, "wb") as f:
                            f.write(bom + text.encode(codec))
                        r = run(["--layout", "qqzone", path])
                        self.assertEqual((r.returncode, r.stderr), (0, b""))
                        self.assertEqual(r.stdout, bom + (filler + "\U0001F600\r\n" + " " * 8 + "段落").encode(codec))
                        if name == "gb18030":  # an offset counts the mark
                            with open(path, "wb") as f:
                                f.write(bom + (filler + "\U0001F600").encode(codec) + b"\x81\x20")
                            r = run(["--layout", "qqzone", path])
                            self.assertIn("invalid GB18030 at byte offset %d\n" % (len(bom) + len(filler) + 4),
                                          r.stderr.decode())
                # Characters of two code units, split by the ends of the
                # result's pieces wherever they fall.
                text = "标题\r\na" + "\U0001F600" * 70000
                with self.subTest(name, pieces="result"):
                    r = run(["--layout", "qqzone"], bom + text.encode(codec))
                    self.assertEqual(r.stdout, bom + (S48 + "标题\r\n" + " " * 8 + text[4:]).encode(codec))

    def test_a_byte_order_mark_alone(self):
        for name, options, encode, bom in self.CASES:
            if bom:
                with self.subTest(name):
                    r = run(["--layout", "blog", *options], bom)
                    self.assertEqual((r.returncode, r.stdout), (0, bom + encode(S48)))

    def test_astral_characters_survive_gb18030(self):
        text = "\U0001F600" * 10 + "\r\n段"
        r = run(["--layout", "blog", "--encoding", "gb18030"], text.encode("gb18030"))
        self.assertEqual(r.stdout.decode("gb18030"), "\U0001F600" * 10 + "\r\n    段")


class LineEnds(unittest.TestCase):
    LF_ARTICLE = "标题\n\n\u3000第一段\n第二段\n"

    def test_auto_lays_out_lf_text_and_keeps_lf(self):
        r = run(["--layout", "qqzone"], self.LF_ARTICLE.encode())
        self.assertEqual(r.stdout.decode(), S48 + "标题\n" + " " * 8 + "第一段\n" + " " * 8 + "第二段\n" + " " * 8)

    def test_exact_treats_lone_lf_as_text(self):
        r = run(["--layout", "qqzone", "--eol", "exact"], self.LF_ARTICLE.encode())
        self.assertEqual(r.stdout.decode(), S48 + "标题\n\n第一段\n第二段\n")

    def test_auto_reads_a_text_with_any_cr_and_its_result_alike(self):
        for text in ("abc\r \ndef\n", "第一行\n第二行\r\n段"):
            with self.subTest(text=text):
                once = run(["--layout", "qqzone"], text.encode()).stdout
                self.assertEqual(once, run(["--layout", "qqzone", "--eol", "exact"], text.encode()).stdout)
                self.assertEqual(run(["--layout", "qqzone"], once).stdout, once)

    def test_auto_leaves_text_with_any_crlf_as_it_stands(self):
        text = "第一行\n第二行\r\n段"
        r = run(["--layout", "qqzone"], text.encode())
        self.assertEqual(r.stdout.decode(), S48 + "第一行\n第二行\r\n" + " " * 8 + "段")


class LargeInputs(unittest.TestCase):
    """Inputs past the buffers the formatter reads through, and past what a
    pipe keeps in memory before it goes on in a temporary file."""

    def test_file_pipe_and_in_place_agree(self):
        n = 1000000
        text = ("段落 一\r\n\r\n" * n).encode()  # 15 MB
        expected = (S48 + "段落一" + ("\r\n" + " " * 8 + "段落一") * (n - 1) + "\r\n" + " " * 8).encode()
        with tempfile.TemporaryDirectory() as folder:
            p = os.path.join(folder, "big.txt")
            with open(p, "wb") as f:
                f.write(text)
            self.assertEqual(run(["--layout", "qqzone", p]).stdout, expected)
            self.assertEqual(run(["--layout", "qqzone"], text).stdout, expected)
            r = run(["--layout", "qqzone", "--check", p])
            self.assertEqual(r.returncode, 1)
            self.assertEqual(run(["--layout", "qqzone", "-i", p]).returncode, 0)
            with open(p, "rb") as f:
                self.assertEqual(f.read(), expected)
            self.assertEqual(run(["--layout", "qqzone", "--check", p]).returncode, 0)

    def test_gb18030_characters_split_between_read_buffers(self):
        # Every cut of a two-byte, a four-byte and a surrogate-pair character
        # by the end of a 262,144-byte read buffer: the text comes through as
        # its UTF-8 twin does, and an invalid sequence a few bytes after the
        # character is found where it starts.
        head = "标题\r\n"
        for char in ("字", "ÿ", "\U0001F600"):
            for cut in range(1, len(char.encode("gb18030"))):
                with self.subTest(char=char, cut=cut):
                    before = 262144 - cut - len(head.encode("gb18030"))
                    text = head + "a" * before + char + "b" * 3 + "\r\n段"
                    r = run(["--layout", "qqzone", "--encoding", "gb18030"], text.encode("gb18030"))
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    twin = run(["--layout", "qqzone"], text.encode()).stdout.decode()
                    self.assertEqual(r.stdout, twin.encode("gb18030"))
                    bad = text.encode("gb18030").replace(b"bbb", b"b\x81\x20")
                    r = run(["--layout", "qqzone", "--encoding", "gb18030"], bad)
                    self.assertEqual(r.returncode, 2)
                    self.assertIn("invalid GB18030 at byte offset %d\n" % (262144 - cut + len(char.encode("gb18030")) + 1),
                                  r.stderr.decode())


class FolderTest(unittest.TestCase):
    """A fresh folder for each test; `path` makes a file in it."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name, content=None, mode=None):
        p = os.path.join(self.dir.name, name)
        if content is not None:
            with open(p, "wb") as f:
                f.write(content)
        if mode is not None:
            os.chmod(p, mode)
        return p

    def read(self, p):
        with open(p, "rb") as f:
            return f.read()

    def temporaries(self):
        return glob.glob(os.path.join(glob.escape(self.dir.name), ".pennwick-*"))


class Html(FolderTest):
    PARAGRAPHS = "".join('<div style="white-space:pre-wrap">' + "&nbsp;" * n + text + "</div>"
                         for n, text in ((48, "标题"), (8, "第一段text。"), (8, "第二段。")))

    def test_every_encoding_gives_the_same_page_in_utf8(self):
        for name, options, encode, bom in Encodings.CASES:
            with self.subTest(name):
                r = run(["--layout", "qqzone", "--html", *options], bom + encode(ARTICLE + " <&>"))
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                page = r.stdout.decode("utf-8")
                self.assertTrue(page.startswith("<!DOCTYPE html>\n"), page[:40])
                self.assertIn('<meta charset="utf-8">', page)
                self.assertIn(self.PARAGRAPHS.replace("第二段。", "第二段。&lt;&amp;&gt;"), page)

    def test_to_a_file_and_refused_beside_rewriting(self):
        source = self.path("in.txt", ARTICLE.encode("utf-16-le").join([b"\xff\xfe", b""]))
        out = self.path("out.html")
        r = run(["--layout", "qqzone", "--html", "-o", out, source])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertIn(self.PARAGRAPHS, self.read(out).decode("utf-8"))
        for option in ("-i", "--check"):
            with self.subTest(option):
                r = run(["--layout", "qqzone", "--html", option, source])
                self.assertEqual(r.returncode, 2)
                self.assertIn("--html writes a new result", r.stderr.decode())

    def test_a_page_never_takes_the_place_of_its_own_input(self):
        # (how -o names the input, what the refusal says)
        cases = [("same name", None, "in.txt: input file is output file"),
                 ("symbolic link", os.symlink, "in.txt: input file is output file"),
                 ("hard link", os.link, "has 2 hard links")]
        for name, link, message in cases:
            with self.subTest(name):
                folder = self.path(name)
                os.mkdir(folder)
                source = os.path.join(folder, "in.txt")
                with open(source, "wb") as f:
                    f.write(ARTICLE.encode())
                out = source
                if link:
                    out = os.path.join(folder, "out.txt")
                    link(source, out)
                names = sorted(os.listdir(folder))
                r = run(["--layout", "qqzone", "--html", "-o", out, source])
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertIn(message, r.stderr.decode())
                self.assertEqual(self.read(source), ARTICLE.encode())
                self.assertEqual(sorted(os.listdir(folder)), names)

    def test_only_the_inputs_own_byte_order_mark_is_left_out(self):
        # Where the input has no mark, a space goes before the text's U+FEFF,
        # which would otherwise be read as one; the result starts with it.
        title = "字" * 25
        for name, options, encode, bom in Encodings.CASES:
            with self.subTest(name):
                text = ("\ufeff" if bom else " \ufeff") + title + "\r\n段"
                r = run(["--layout", "qqzone", "--html", *options], bom + encode(text))
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                page = r.stdout.decode("utf-8")
                self.assertIn('<body>\n<div style="white-space:pre-wrap">\ufeff' + title + "</div>", page)
                self.assertEqual(page.count("\ufeff"), 1)

    def test_what_html_cannot_carry_becomes_a_replacement_character(self):
        # U+0000, which HTML parsers drop, and a lone surrogate.
        for text in ("a\0b", "a\ud800b", "a\udc00b"):
            with self.subTest(text=text):
                r = run(["--layout", "blog", "--html", "--encoding", "utf-16le"],
                        text.encode("utf-16-le", "surrogatepass"))
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertNotIn(b"\0", r.stdout)
                self.assertIn("&nbsp;a\ufffdb</div>", r.stdout.decode("utf-8"))


class Files(FolderTest):
    def test_in_place_rewrites_only_changed_files(self):
        changed = self.path("a.txt", ARTICLE.encode())
        same = self.path("b.txt", QQZONE.encode())
        os.chmod(changed, 0o640)
        before = os.stat(same)
        r = run(["--layout", "qqzone", "-i", changed, same])
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        self.assertEqual(self.read(changed), QQZONE.encode())
        self.assertEqual(os.stat(changed).st_mode & 0o777, 0o640)
        self.assertEqual(os.stat(same).st_ino, before.st_ino)
        self.assertEqual(os.stat(same).st_mtime_ns, before.st_mtime_ns)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["a.txt", "b.txt"])

    def test_check_lists_files_that_would_change(self):
        changed = self.path("a.txt", ARTICLE.encode())
        same = self.path("b.txt", QQZONE.encode())
        r = run(["--layout", "qqzone", "--check", changed, same])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.decode(), changed + "\n")
        self.assertEqual(self.read(changed), ARTICLE.encode())
        r = run(["--layout", "qqzone", "--check", same])
        self.assertEqual((r.returncode, r.stdout), (0, b""))

    def test_output_file(self):
        source = self.path("in.txt", ARTICLE.encode())
        target = self.path("out.txt")
        r = run(["--layout", "blog", "-o", target, source])
        self.assertEqual((r.returncode, r.stdout), (0, b""))
        self.assertEqual(self.read(target).decode(), BLOG)

    def test_several_files_go_to_standard_output_in_order(self):
        a = self.path("a.txt", "甲".encode())
        b = self.path("b.txt", "乙".encode())
        r = run(["--layout", "qqzone", a, b])
        self.assertEqual(r.stdout.decode(), S48 + "甲" + S48 + "乙")

    def test_bad_inputs_are_refused_and_left_untouched(self):
        # (name, file content or None for no file, extra options, expected message part)
        cases = [
            ("invalid utf-8", b"\xe6\xa0\x87\xff\xfe", [], "invalid UTF-8 at byte offset 3\n"),
            ("truncated utf-8", b"ab\xe6\xa0", [], "invalid UTF-8 at byte offset 2"),
            ("invalid utf-8 after bom", b"\xef\xbb\xbfa\x80", [], "invalid UTF-8 at byte offset 4"),
            ("invalid gb18030", b"ab\x81\x20cd", ["--encoding", "gb18030"], "invalid GB18030 at byte offset 2"),
            ("odd utf-16", b"\xff\xfea\x00b", [], "odd number of bytes"),
            ("utf-32le", "ab".encode("utf-32"), [], "UTF-32 is not supported"),
            ("utf-32be", b"\0\0\xfe\xff\0\0\0a", [], "UTF-32 is not supported"),
            ("utf-16 without a mark", "a b\r\nc".encode("utf-16-le"), [],
             "try --encoding utf-16le or --encoding utf-16be"),
            ("gb18030 read as utf-8", "标题 一".encode("gb18030"), [],
             "invalid UTF-8 at byte offset 0; try --encoding gb18030"),
        ]
        for name, content, options, message in cases:
            with self.subTest(name):
                p = self.path("bad.txt", content)
                for mode in ([], ["-i"], ["--check"]):
                    r = run(["--layout", "qqzone", *options, *mode, p])
                    self.assertEqual(r.returncode, 2, mode)
                    self.assertEqual(r.stdout, b"")
                    self.assertIn(p, r.stderr.decode())
                    self.assertIn(message, r.stderr.decode())
                    self.assertEqual(self.read(p), content)
                    self.assertEqual(os.listdir(self.dir.name), ["bad.txt"])

    def test_missing_and_directory_paths(self):
        good = self.path("good.txt", "甲".encode())
        for target, message in ((self.path("missing.txt"), "No such file"), (self.dir.name, "is a directory")):
            with self.subTest(message):
                r = run(["--layout", "qqzone", target, good])
                self.assertEqual(r.returncode, 2)
                self.assertIn(target + ": ", r.stderr.decode())
                self.assertIn(message, r.stderr.decode())
                self.assertEqual(r.stdout.decode(), S48 + "甲")  # the good file is still done


def shell(script, folder, stdin=b"", env=None):
    """Runs a sh script in `folder` with $B the binary, as a user would type it."""
    return subprocess.run(["sh", "-c", script], cwd=folder, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120,
                          env=dict(os.environ, B=BINARY, **(env or {})))


class ShellIdioms(FolderTest):
    """The descriptors a shell hands over: a file partly read, the file
    standard output writes into, closed ones."""

    def test_standard_input_is_read_from_where_it_stands_and_left_past_it(self):
        for name, encoded in (("utf-8", ARTICLE.encode()),
                              ("utf-16le", b"\xff\xfe" + ARTICLE.encode("utf-16-le"))):
            with self.subTest(name):
                p = self.path("h.txt", b"HEADER\n" + encoded)
                fd = os.open(p, os.O_RDONLY)
                self.addCleanup(os.close, fd)
                os.lseek(fd, len(b"HEADER\n"), os.SEEK_SET)
                r = subprocess.run([BINARY, "--layout", "qqzone"], stdin=fd, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=60)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout, encoded[:2] + QQZONE.encode("utf-16-le") if name == "utf-16le"
                                 else QQZONE.encode())
                self.assertEqual(os.lseek(fd, 0, os.SEEK_CUR), os.path.getsize(p))

    def test_output_naming_a_descriptor_it_was_handed_is_written_through_it(self):
        self.path("in.txt", ARTICLE.encode())
        # (-o, the descriptor appending to the log)
        cases = [("/dev/stdout", 1), ("/dev/fd/1", 1), ("/proc/self/fd/1", 1), ("log", 1),
                 ("/dev/stderr", 2), ("/proc/self/fd/2", 2), ("log", 2), ("/dev/fd/5", 5)]
        for target, fd in cases:
            with self.subTest(target=target, fd=fd):
                self.path("log", b"kept\n")
                r = shell('{ echo header >&%d; "$B" --layout qqzone -o %s in.txt; echo trailer >&%d; } %d>> log'
                          % (fd, target, fd, fd), self.dir.name)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.read(self.path("log")), b"kept\nheader\n" + QQZONE.encode() + b"trailer\n")
        # A removed file still open is written, not made again under another name.
        r = shell('exec 6>> gone; rm gone; "$B" --layout qqzone -o /dev/fd/6 in.txt', self.dir.name)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        # A descriptor not handed over is no file of ours to write.
        r = shell('"$B" --layout qqzone -o /dev/fd/7 in.txt', self.dir.name)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"/dev/fd/7: is not an open descriptor", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["in.txt", "log"])

    def test_a_file_that_says_it_has_no_size_is_read_to_its_end(self):
        r = run(["--layout", "blog", "/proc/version"])
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"Linux", r.stdout)

    def test_an_input_that_is_the_file_standard_output_writes_into_is_refused(self):
        content = "第一段。\r\n".encode() * 40000  # larger than a read buffer
        # A file-size limit stops a run that would read its own output.
        for script in ('"$B" --layout qqzone g.txt >> g.txt', '"$B" --layout qqzone < g.txt >> g.txt',
                       '"$B" --layout qqzone -o /dev/stdout g.txt >> g.txt'):
            with self.subTest(script):
                p = self.path("g.txt", content)
                r = shell("ulimit -f 4096; " + script, self.dir.name)
                self.assertEqual(r.returncode, 2)
                self.assertIn(b": input file is output file", r.stderr)
                self.assertEqual(self.read(p), content)

    def test_closed_standard_streams_are_never_files_of_ours(self):
        spilled = b"a" * (9 << 20)  # past what a pipe keeps in memory
        cases = [
            ("output, utf-8", ">&-", spilled, "(standard output): is closed"),
            ("output, utf-16", ">&-", b"\xff\xfe" + spilled, "(standard output): is closed"),
            ("output, --check", "--check >&-", spilled, "(standard output): is closed"),
            ("input", "<&-", b"", "(standard input): is closed"),
        ]
        for name, redirection, stdin, message in cases:
            with self.subTest(name):
                tmp = self.path("tmp")
                os.mkdir(tmp)
                r = shell('"$B" --layout qqzone ' + redirection, self.dir.name, stdin, {"TMPDIR": tmp})
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr.decode(), "pennwick-format: " + message + "\n")
                self.assertEqual(os.listdir(tmp), [])
                os.rmdir(tmp)

    def test_names_that_could_drive_a_terminal_are_quoted(self):
        # (name, as --check lists it)
        names = [(b"x\x1b]0;owned\x07", "'x'$'\\033'']0;owned'$'\\a'"),
                 (b"a\nb", "'a'$'\\n''b'"),
                 (b"it's\x9b.txt", "'it'\\''s'$'\\233''.txt'"),  # a byte that is not UTF-8
                 ("\u009b.txt".encode(), "$'\\302\\233''.txt'"),  # a C1 control
                 ("标题 it's.txt".encode(), "标题 it's.txt")]
        for name, shown in names:
            with self.subTest(shown):
                p = os.path.join(self.dir.name.encode(), name)
                with open(p, "wb") as f:
                    f.write(ARTICLE.encode())
                r = subprocess.run([BINARY, "--layout", "qqzone", "--check", name, b"missing/" + name],
                                   cwd=self.dir.name, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout.decode(), shown + "\n")
                self.assertEqual(r.stderr.decode().count("\n"), 1)
                self.assertIn("missing/", r.stderr.decode())
                self.assertNotRegex(r.stderr.decode("utf-8", "replace"), "[\x00-\x09\x0b-\x1f\x7f\x80-\x9f]")
                os.remove(p)


class Rewrites(FolderTest):
    """What -i and -o keep of the file they replace, and what they refuse."""

    def test_in_place_through_a_symlink_rewrites_the_file_and_keeps_the_link(self):
        os.mkdir(os.path.join(self.dir.name, "real"))
        target = self.path("real/article.txt", ARTICLE.encode(), 0o600)
        link = self.path("link.txt")
        os.symlink("real/article.txt", link)
        r = run(["--layout", "qqzone", "-i", link])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(os.readlink(link), "real/article.txt")
        self.assertEqual(self.read(target), QQZONE.encode())
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o600)

    def test_output_through_a_symlink_to_no_file_creates_the_file_it_leads_to(self):
        # As a redirection would; the link stays a link.
        source = self.path("in.txt", ARTICLE.encode())
        os.symlink("new.txt", self.path("link.txt"))
        r = run(["--layout", "qqzone", "-o", self.path("link.txt"), source])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(os.readlink(self.path("link.txt")), "new.txt")
        self.assertEqual(self.read(self.path("new.txt")), QQZONE.encode())
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["in.txt", "link.txt", "new.txt"])

    def test_in_place_refuses_what_it_would_harm(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        linked = self.path("linked.txt", ARTICLE.encode())
        os.link(linked, self.path("second-name.txt"))
        cases = [
            ("hard link", linked, "has 2 hard links"),
            ("fifo", fifo, "is a FIFO, not a regular file"),
            ("directory", self.dir.name, "is a directory"),
            ("device", "/dev/null", "is a device, not a regular file"),
        ]
        for name, p, message in cases:
            with self.subTest(name):
                before = os.lstat(p)
                r = run(["--layout", "qqzone", "-i", p], timeout=10)
                self.assertEqual(r.returncode, 2)
                self.assertIn(p + ": " + message, r.stderr.decode())
                after = os.lstat(p)
                self.assertEqual((after.st_ino, after.st_mode, after.st_nlink),
                                 (before.st_ino, before.st_mode, before.st_nlink))
        self.assertEqual(self.read(linked), ARTICLE.encode())
        self.assertEqual(self.temporaries(), [])

    def test_in_place_keeps_owner_group_mode_and_extended_attributes(self):
        p = self.path("article.txt", ARTICLE.encode(), 0o640)
        os.setxattr(p, "user.origin", b"kept")
        if os.geteuid() == 0:
            os.chown(p, 65534, 65534)
        before = os.stat(p)
        r = run(["--layout", "qqzone", "-i", p])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        after = os.stat(p)
        self.assertEqual(self.read(p), QQZONE.encode())
        self.assertEqual((after.st_uid, after.st_gid, after.st_mode), (before.st_uid, before.st_gid, before.st_mode))
        self.assertEqual(os.getxattr(p, "user.origin"), b"kept")

    def test_a_file_named_twice_is_rewritten_once(self):
        text = "\r\n标题\r\n正文"  # the blog layout changes its result again
        p = self.path("article.txt", text.encode())
        once = run(["--layout", "blog"], text.encode()).stdout
        self.assertNotEqual(run(["--layout", "blog"], once).stdout, once)
        r = subprocess.run([BINARY, "--layout", "blog", "-i", "article.txt", "./article.txt", p],
                           cwd=self.dir.name, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.read(p), once)

    def test_a_file_size_limit_leaves_the_file_and_no_temporary_file(self):
        content = ("第一段内容。\r\n" * 20000).encode()  # 340 KB, more once indented
        p = self.path("article.txt", content)
        for args in (["-i", p], ["-o", self.path("new.txt"), p]):
            with self.subTest(args[0]):
                r = subprocess.run(["sh", "-c", 'ulimit -f 300; exec "$0" "$@"', BINARY, "--layout", "qqzone", *args],
                                   stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(r.returncode, -signal.SIGXFSZ)
                self.assertEqual(self.read(p), content)
                self.assertEqual(sorted(os.listdir(self.dir.name)), ["article.txt"])

    def test_in_place_on_a_name_as_long_as_the_file_system_allows(self):
        p = self.path("标" * 82 + ".txt", ARTICLE.encode())  # 250 bytes
        r = run(["--layout", "qqzone", "-i", p])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.read(p), QQZONE.encode())

    def test_output_onto_its_own_input_and_over_a_file(self):
        source = self.path("article.txt", ARTICLE.encode(), 0o604)
        r = run(["--layout", "qqzone", "-o", source, source])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.read(source), QQZONE.encode())
        self.assertEqual(stat.S_IMODE(os.stat(source).st_mode), 0o604)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["article.txt"])

    def test_a_new_output_file_gets_what_the_shell_would_give_it(self):
        source = self.path("in.txt", ARTICLE.encode())
        # (folder, its default ACL or None)
        for name, acl in (("plain", None), ("default acl", "u::rwx,u:65534:rw,g::r,m::rwx,o::-")):
            with self.subTest(name):
                folder = self.path(name)
                os.mkdir(folder)
                if acl:
                    if not shutil.which("setfacl"):
                        self.skipTest("needs setfacl (Debian's acl) to give a folder a default ACL")
                    r = subprocess.run(["setfacl", "-d", "-m", acl, folder], stderr=subprocess.PIPE)
                    if r.returncode != 0:
                        self.skipTest("this file system takes no ACL: " + r.stderr.decode().strip())
                r = run(["--layout", "qqzone", "-o", os.path.join(folder, "ours.txt"), source])
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                with open(os.path.join(folder, "shells.txt"), "w"):
                    pass  # created with mode 0666, as a shell's redirection creates a file
                ours, shells = (os.path.join(folder, n) for n in ("ours.txt", "shells.txt"))
                self.assertEqual(stat.S_IMODE(os.stat(ours).st_mode), stat.S_IMODE(os.stat(shells).st_mode))
                if acl:
                    self.assertEqual(os.getxattr(ours, "system.posix_acl_access"),
                                     os.getxattr(shells, "system.posix_acl_access"))
                    # A file with no ACL of its own keeps none when rewritten there.
                    private = self.path("private.txt", ARTICLE.encode(), 0o640)
                    os.rename(private, os.path.join(folder, "private.txt"))
                    private = os.path.join(folder, "private.txt")
                    r = run(["--layout", "qqzone", "-i", private])
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assertNotIn("system.posix_acl_access", os.listxattr(private))
                    self.assertEqual(stat.S_IMODE(os.stat(private).st_mode), 0o640)

    def test_messages_name_what_failed(self):
        self.path("in.txt", ARTICLE.encode())
        cases = [
            (["-o", "nodir/x", "in.txt"], "nodir/x: cannot open the folder nodir: No such file or directory"),
            (["-o", "in.txt/", "in.txt"], "in.txt/: Not a directory"),
            (["-o", "", "in.txt"], "'': No such file or directory"),
            (["-o", ".", "in.txt"], ".: is a directory"),
            (["-o", "loop", "in.txt"], "loop: cannot write: Too many levels of symbolic links"),
            (["-i", "loop"], "loop: cannot read: Too many levels of symbolic links"),
        ]
        os.symlink("loop", self.path("loop"))
        for args, message in cases:
            with self.subTest(args=args):
                r = subprocess.run([BINARY, "--layout", "qqzone", *args], cwd=self.dir.name,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertEqual(r.stderr.decode(), "pennwick-format: " + message + "\n")
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["in.txt", "loop"])

    def test_a_descriptor_whose_file_lost_its_name_is_not_rewritten_by_that_name(self):
        # /dev/fd/N reads as the name the file had; that name may hold
        # another file, or none.
        for other in (b"someone else's", None):
            with self.subTest(other_file_at_the_name=other is not None):
                p = self.path("del.txt", ARTICLE.encode())
                fd = os.open(p, os.O_RDONLY)
                self.addCleanup(os.close, fd)
                os.remove(p)
                if other is not None:
                    self.path("del.txt (deleted)", other)
                r = subprocess.run([BINARY, "--layout", "qqzone", "-i", "/dev/fd/%d" % fd], pass_fds=(fd,),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(r.returncode, 2)
                self.assertIn("is not the file its name leads to", r.stderr.decode())
                names = ["del.txt (deleted)"] if other is not None else []
                self.assertEqual(sorted(os.listdir(self.dir.name)), names)
                if other is not None:
                    self.assertEqual(self.read(self.path("del.txt (deleted)")), other)
                    os.remove(self.path("del.txt (deleted)"))

    def test_text_that_is_not_utf8_gets_the_hint_of_what_it_looks_like(self):
        text = "标题\r\n\r\n正文第一段。"
        cases = [  # (bytes, what the message says, what it must not say)
            (text.encode("utf-16-le"), "try --encoding utf-16le", "gb18030"),
            (text.encode("utf-16-be"), "try --encoding utf-16be", "gb18030"),
            (("x" + text).encode("gb18030"), "try --encoding gb18030", "utf-16"),
            ("标题正文第一段".encode("gb18030"), "may be GB18030 or UTF-16 without a byte-order mark", None),
        ]
        for data, says, never in cases:
            with self.subTest(says=says):
                r = run(["--layout", "qqzone"], data)
                self.assertEqual(r.returncode, 2)
                message = r.stderr.decode()
                self.assertIn("invalid UTF-8", message)
                self.assertIn(says, message)
                if never:
                    self.assertNotIn(never, message)
        # Following the hint gives the text back laid out.
        r = run(["--layout", "qqzone", "--encoding", "utf-16le"], text.encode("utf-16-le"))
        self.assertEqual(r.stdout.decode("utf-16-le"), S48 + "标题\r\n" + " " * 8 + "正文第一段。")

    def test_invalid_gb18030_is_found_where_it_starts_across_read_buffers(self):
        for before in (1000, 262141, 262142, 262143, 262144):  # a read buffer is 262,144 bytes
            with self.subTest(before=before):
                p = self.path("g.txt", b"a" * before + b"\x81\x30\x81\x20")
                r = run(["--layout", "qqzone", "--encoding", "gb18030", p])
                self.assertEqual(r.returncode, 2)
                self.assertIn("invalid GB18030 at byte offset %d\n" % before, r.stderr.decode())

    def test_output_to_a_device_or_fifo_is_written_straight(self):
        r = run(["--layout", "qqzone", "-o", "/dev/null"], ARTICLE.encode())
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        writer = subprocess.Popen([BINARY, "--layout", "blog", "-o", fifo], stdin=subprocess.PIPE)
        writer.stdin.write(ARTICLE.encode())
        writer.stdin.close()
        self.assertEqual(self.read(fifo).decode(), BLOG)
        self.assertEqual(writer.wait(timeout=10), 0)
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))


def held_run(args, call, log):
    """Starts the binary under strace, which stops it with SIGSTOP once its
    first `call` is done (fchown: the temporary file is complete and not yet
    given the target's mode; fsync: it is about to be renamed), and says so in
    `log`. Both are calls of the program's own alone (a sanitizer's runtime
    makes writes of its own). In a session of its own, so that a failing test
    can end the binary with its tracer."""
    return subprocess.Popen(
        ["strace", "-f", "-o", log, "-e", "trace=" + call,
         "-e", "inject=%s:signal=SIGSTOP:when=1" % call, BINARY, *args],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
        env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))  # LeakSanitizer cannot work under a tracer


def wait_until_stopped(tracer, log):
    """The traced binary's pid, once strace has seen it stop at the call."""
    deadline = time.monotonic() + 60
    while True:
        with open(log) as f:
            for line in f:
                if line.endswith("--- stopped by SIGSTOP ---\n"):
                    return int(line.split()[0])
        assert tracer.poll() is None, "the binary ended before it was held"
        assert time.monotonic() < deadline, "the binary was never held"
        time.sleep(0.005)


def release(tracer, child):
    """Lets the held binary go on and returns its status and messages. It may
    still be on its way into the stop when first told to go on, so it is
    told until it ends."""
    while tracer.poll() is None:
        try:
            os.kill(child, signal.SIGCONT)
        except ProcessLookupError:
            pass
        try:
            tracer.wait(timeout=0.2)
        except subprocess.TimeoutExpired:
            pass
    _, err = tracer.communicate(timeout=30)
    return tracer.returncode, err.decode()


OLD = (946684800, 946684800)  # 2000-01-01: any write moves a file's times off this


@unittest.skipUnless(shutil.which("strace"), "needs strace to hold the rewrite back")
class Interrupted(FolderTest):
    """A rewrite caught between writing its temporary file and renaming it."""

    def hold(self, p, call="fsync", args=("-i",)):
        log = tempfile.NamedTemporaryFile(suffix=".strace")
        self.addCleanup(log.close)
        process = held_run(["--layout", "qqzone", *args, p], call, log.name)

        def end():
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)  # the tracer and the binary it holds
                process.communicate()
        self.addCleanup(end)
        return process, wait_until_stopped(process, log.name)

    def test_temporary_file_is_readable_by_its_owner_alone(self):
        p = self.path("article.txt", ARTICLE.encode() * 1000, 0o644)
        process, child = self.hold(p, "fchown")
        [temporary] = self.temporaries()
        self.assertEqual(stat.S_IMODE(os.stat(temporary).st_mode) & 0o077, 0)
        self.assertEqual(release(process, child), (0, ""))
        self.assertEqual(stat.S_IMODE(os.stat(p).st_mode), 0o644)

    def test_a_signal_removes_the_temporary_file_and_ends_the_process(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM):
            with self.subTest(sig.name):
                p = self.path("article.txt", ARTICLE.encode() * 1000)
                process, child = self.hold(p)
                os.kill(child, sig)  # strace then ends as its child did
                self.assertEqual(release(process, child), (-sig, ""))
                self.assertEqual(self.temporaries(), [])
                self.assertEqual(self.read(p), ARTICLE.encode() * 1000)

    def test_every_signal_that_ends_the_program_removes_the_temporary_file(self):
        # Delivered by strace as the result is about to be renamed; a SIGBUS
        # or SIGTRAP sent this way is a kill, not a fault.
        signals = [signal.SIGPWR, signal.SIGIO, signal.SIGSTKFLT, signal.SIGABRT, signal.SIGTRAP, signal.SIGSYS,
                   signal.SIGBUS, signal.SIGRTMIN + 1, signal.SIGRTMAX, signal.SIGTERM]
        for sig in signals:
            with self.subTest(signal=int(sig)):
                p = self.path("article.txt", ARTICLE.encode())
                r = subprocess.run(["strace", "-o", "/dev/null", "-e", "trace=fsync",
                                    "-e", "inject=fsync:signal=%d:when=1" % sig, BINARY, "--layout", "qqzone", "-i", p],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                                   env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
                self.assertNotEqual(r.returncode, 0)
                self.assertEqual(self.temporaries(), [])
                self.assertEqual(self.read(p), ARTICLE.encode())

    def test_a_write_after_the_last_look_is_found_and_the_swap_undone(self):
        # Held just after its last look at the file before the result takes
        # its place (which look that is, counted in a run of a copy): a write
        # made then shows once the result has been swapped in, and the swap
        # is undone.
        p = self.path("article.txt", ARTICLE.encode())
        copy = self.path("copy.txt", ARTICLE.encode())
        count = subprocess.run(["strace", "-o", "/dev/stdout", "-e", "trace=newfstatat,renameat2", BINARY,
                                "--layout", "qqzone", "-i", copy], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=60, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        calls = [line.split("(")[0] for line in count.stdout.decode().splitlines() if "(" in line]
        self.assertIn("renameat2", calls)
        last_look = calls[:calls.index("renameat2")].count("newfstatat")
        os.utime(p, OLD)
        log = tempfile.NamedTemporaryFile(suffix=".strace")
        self.addCleanup(log.close)
        process = subprocess.Popen(
            ["strace", "-f", "-o", log.name, "-e", "trace=newfstatat",
             "-e", "inject=newfstatat:signal=SIGSTOP:when=%d" % last_look, BINARY, "--layout", "qqzone", "-i", p],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
            env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        self.addCleanup(lambda: process.poll() is None and os.killpg(process.pid, signal.SIGKILL))
        child = wait_until_stopped(process, log.name)
        with open(p, "r+b") as f:
            f.write(b"##")
        expected = self.read(p)
        status, message = release(process, child)
        self.assertEqual(status, 2)
        self.assertIn(p + ": was written to while it was being formatted", message)
        self.assertEqual(self.read(p), expected)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["article.txt", "copy.txt"])

    def test_extended_attributes_that_cannot_be_listed_fail_the_rewrite(self):
        # Such a list may hold an ACL (a list longer than the system hands
        # out is one), which a rewrite would drop.
        p = self.path("article.txt", ARTICLE.encode())
        r = subprocess.run(["strace", "-o", "/dev/null", "-e", "trace=flistxattr",
                            "-e", "inject=flistxattr:error=E2BIG:when=1", BINARY, "--layout", "qqzone", "-i", p],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                           env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        self.assertEqual(r.returncode, 2)
        self.assertIn("cannot keep the file's extended attributes: Argument list too long", r.stderr.decode())
        self.assertEqual(self.read(p), ARTICLE.encode())
        self.assertEqual(self.temporaries(), [])

    def test_a_file_written_to_meanwhile_is_left_as_the_writer_left_it(self):
        # Every encoding, and a write that keeps the size: the file's times
        # are set far back first, so that any write shows.
        encodings = [
            ("utf-8", [], lambda t: t.encode()),
            ("utf-16le", [], lambda t: b"\xff\xfe" + t.encode("utf-16-le")),
            ("gb18030", ["--encoding", "gb18030"], lambda t: t.encode("gb18030")),
        ]
        writes = [
            ("appended", lambda f: (f.seek(0, os.SEEK_END), f.write(b"NEW"))),
            ("rewritten, same size", lambda f: f.write(b"##")),
        ]
        for name, options, encode in encodings:
            for how, write in writes:
                with self.subTest(encoding=name, write=how):
                    p = self.path("article.txt", encode(ARTICLE))
                    os.utime(p, OLD)
                    process, child = self.hold(p, args=(*options, "-i"))
                    with open(p, "r+b") as f:
                        write(f)
                    expected = self.read(p)
                    status, message = release(process, child)
                    self.assertEqual(status, 2)
                    self.assertIn(p + ": was written to while it was being formatted", message)
                    self.assertEqual(self.read(p), expected)
                    self.assertEqual(self.temporaries(), [])

    def test_a_file_moved_or_replaced_meanwhile_is_not_overwritten(self):
        for replace in (False, True):
            with self.subTest(replaced=replace):
                p = self.path("article.txt", ARTICLE.encode(), 0o600)
                moved = self.path("moved.txt")
                process, child = self.hold(p)
                os.rename(p, moved)
                if replace:
                    self.path("article.txt", b"someone else's", 0o600)
                status, message = release(process, child)
                self.assertEqual(status, 2)
                self.assertIn(p + ": was moved or replaced while it was being formatted", message)
                self.assertEqual(self.read(moved), ARTICLE.encode())
                self.assertEqual(os.path.exists(p), replace)
                if replace:
                    self.assertEqual(self.read(p), b"someone else's")
                self.assertEqual(self.temporaries(), [])
                os.remove(moved)
                if replace:
                    os.remove(p)


@unittest.skipUnless(os.geteuid() == 0, "mounting a small file system needs root")
@unittest.skipUnless(shutil.which("strace"), "needs strace to count and hold the reads")
class SmallFiles(FolderTest):
    """A regular file of up to 1 MiB is read once, whole, when it is opened,
    however many passes over it the options take."""

    # Exactly the size held, four read buffers long; formatting changes it.
    TEXT = ARTICLE.encode() * ((1 << 20) // len(ARTICLE.encode()))
    TEXT += b"a" * ((1 << 20) - len(TEXT))

    def traced(self, p, args, trace, inject=None):
        """Runs the binary under strace, which logs its calls of `trace` that
        touch the file p (and holds it by SIGSTOP at `inject`, when given).
        Returns the tracer, the log's name and the file standard output goes to."""
        log = tempfile.NamedTemporaryFile(suffix=".strace")
        output = tempfile.NamedTemporaryFile()
        self.addCleanup(log.close)
        self.addCleanup(output.close)
        command = ["strace", "-f", "-o", log.name, "-P", p, "-e", "trace=" + trace]
        if inject:
            command += ["-e", "inject=%s:signal=SIGSTOP:when=%d" % inject]
        process = subprocess.Popen([*command, BINARY, "--layout", "qqzone", *args], stdout=output,
                                   stderr=subprocess.PIPE, start_new_session=True,
                                   env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        self.addCleanup(lambda: process.poll() is None and os.killpg(process.pid, signal.SIGKILL))
        return process, log.name, output.name

    def calls(self, log):
        with open(log) as f:
            return [line.split()[1].split("(")[0] for line in f if "(" in line]

    def test_an_article_is_read_from_its_file_once(self):
        for args in ([], ["--check"], ["-i"], ["-o", self.path("out.txt")]):
            with self.subTest(args=args):
                p = self.path("article.txt", self.TEXT)
                process, log, _ = self.traced(p, [*args, p], "read,pread64,readv,preadv,preadv2")
                process.communicate(timeout=60)
                self.assertEqual(process.returncode, 1 if args == ["--check"] else 0)
                self.assertEqual(self.calls(log), ["pread64"])

    def test_a_file_cut_short_before_it_is_read_is_refused_and_nothing_written(self):
        # Held at its last look at the file before the read (which look that
        # is, counted in a run on a copy), and cut to half its size.
        for args in ([], ["-o", self.path("out.txt")], ["-i"]):
            with self.subTest(args=args):
                copy = self.path("copy.txt", self.TEXT)
                process, log, _ = self.traced(copy, [*args, copy], "newfstatat,pread64")
                process.communicate(timeout=60)
                calls = self.calls(log)
                last_look = calls[:calls.index("pread64")].count("newfstatat")
                for left in ("out.txt", "copy.txt"):
                    if os.path.exists(self.path(left)):
                        os.unlink(self.path(left))
                p = self.path("article.txt", self.TEXT)
                os.utime(p, OLD)
                process, log, output = self.traced(p, [*args, p], "newfstatat", ("newfstatat", last_look))
                child = wait_until_stopped(process, log)
                os.truncate(p, len(self.TEXT) // 2)
                status, message = release(process, child)
                self.assertEqual(status, 2)
                self.assertIn(p + ": was written to while it was being formatted", message)
                self.assertEqual(self.read(output), b"")
                self.assertEqual(self.read(p), self.TEXT[:len(self.TEXT) // 2])
                self.assertEqual(os.listdir(self.dir.name), ["article.txt"])


@unittest.skipUnless(shutil.which("strace"), "needs strace to hold the reading")
class MappedFiles(FolderTest):
    """A file larger than is held is read through mapped windows of 2 MiB, one
    pass after the other; one cut short under a window is refused, not a crash."""

    WINDOW = 2 << 20
    # Just over five windows' worth of UTF-8 and UTF-16: three windows a pass.
    UTF8 = (ARTICLE * (5 * WINDOW // len(ARTICLE.encode()) // 2 + 1)).encode()
    UTF16 = b"\xff\xfe" + (ARTICLE * (5 * WINDOW // len(ARTICLE.encode("utf-16-le")) // 2 + 1)).encode("utf-16-le")

    def held(self, p, args, call, when, stdout):
        """The binary under strace, stopped by SIGSTOP at its `when`th `call`
        touching p (a mapping of the input, a write of the output), and its
        pid once it is."""
        log = tempfile.NamedTemporaryFile(suffix=".strace")
        self.addCleanup(log.close)
        process = subprocess.Popen(
            ["strace", "-f", "-o", log.name, "-P", p, "-e", "trace=" + call,
             "-e", "inject=%s:signal=SIGSTOP:when=%d" % (call, when), BINARY, "--layout", "qqzone", *args],
            stdout=stdout, stderr=subprocess.PIPE, start_new_session=True,
            env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        self.addCleanup(lambda: process.poll() is None and os.killpg(process.pid, signal.SIGKILL))
        return process, wait_until_stopped(process, log.name)

    def test_a_file_cut_while_mapped_is_refused_and_nothing_made_of_it_written(self):
        # Held once the nth window of the file is mapped (the survey maps
        # the first three, the writing the next three), then cut inside that
        # window, at its start, before it, or within its last page (which
        # raises no signal). What went to standard output is the start of
        # the result, nothing made of the zeros past the cut.
        for text in (self.UTF8, self.UTF16):
            whole = run(["--layout", "qqzone"], text).stdout
            for args in ([], ["-o", self.path("out.txt")], ["-i"]):
                for window, cut in ((1, 3 << 20), (1, 2 << 20), (2, len(text) - 10), (4, 1 << 20), (4, 3 << 20),
                                    (5, 4 << 20 | 1), (5, len(text) - 10)):
                    with self.subTest(utf16=text is self.UTF16, args=args, window=window, cut=cut):
                        p = self.path("article.txt", text)
                        os.utime(p, OLD)
                        with tempfile.TemporaryFile() as out:
                            process, child = self.held(p, [*args, p], "mmap", window + 1, out)
                            os.truncate(p, cut)
                            status, message = release(process, child)
                            out.seek(0)
                            written = out.read()
                        self.assertEqual(status, 2, message)
                        self.assertIn(p + ": was written to while it was being formatted", message)
                        self.assertTrue(whole.startswith(written), "%d bytes written" % len(written))
                        self.assertEqual(self.read(p), text[:cut])
                        self.assertEqual(os.listdir(self.dir.name), ["article.txt"])
                        os.unlink(p)

    def test_utf16_from_an_odd_offset_of_standard_input(self):
        # Standard input left at an odd offset of a file: the mapped windows,
        # at even offsets of the file, cut the text's units in two.
        for codec, bom in (("utf-16-le", b"\xff\xfe"), ("utf-16-be", b"\xfe\xff")):
            for lead in (1, self.WINDOW + 1):
                with self.subTest(codec=codec, lead=lead):
                    text = bom + (ARTICLE * (3 * self.WINDOW // len(ARTICLE.encode(codec)))).encode(codec)
                    p = self.path("article.txt", b"x" * lead + text)
                    with open(p, "rb") as f:
                        os.lseek(f.fileno(), lead, os.SEEK_SET)
                        r = subprocess.run([BINARY, "--layout", "qqzone"], stdin=f, capture_output=True)
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assertEqual(r.stdout, run(["--layout", "qqzone"], text).stdout)

    def test_a_bus_error_another_program_sends_is_not_taken_for_a_cut(self):
        # Sent while the result's first piece is written, from within a
        # mapped window: the run ends by the signal, as it would without the
        # handler for cut files.
        p = self.path("article.txt", self.UTF8)
        out = self.path("out.txt", b"")
        with open(out, "wb") as f:
            process, child = self.held(out, [p], "write", 1, f)
            os.kill(child, signal.SIGBUS)
            status, _ = release(process, child)
        self.assertEqual(status, -signal.SIGBUS)

    @unittest.skipUnless(os.path.isfile("/sys/kernel/btf/vmlinux"), "needs a large file the system does not map")
    def test_a_file_the_system_does_not_map_is_read_otherwise(self):
        vmlinux = "/sys/kernel/btf/vmlinux"
        with open(vmlinux, "rb") as f:
            content = f.read()
        r = run(["--layout", "qqzone", "--encoding", "utf-16le", vmlinux])
        streamed = run(["--layout", "qqzone", "--encoding", "utf-16le"], content)
        self.assertNotIn(b"read failed", r.stderr)
        self.assertEqual((r.returncode, r.stdout), (streamed.returncode, streamed.stdout))


class FullDisk(FolderTest):
    def setUp(self):
        super().setUp()
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", self.dir.name],
                           stderr=subprocess.PIPE)
        if r.returncode != 0:
            self.skipTest("cannot mount a tmpfs: " + r.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", self.dir.name])

    def test_a_full_disk_leaves_the_target_as_it_was(self):
        content = ("\r\n".join(["段"] * 4000)).encode()  # 20 KB, 52 KB once indented
        p = self.path("article.txt", content)
        old = self.path("old.txt", b"old content")
        for args in (["-i", p], ["-o", old, p]):
            with self.subTest(args[0]):
                r = run(["--layout", "qqzone", *args])
                self.assertEqual(r.returncode, 2)
                self.assertIn("No space left on device", r.stderr.decode())
                self.assertEqual(self.read(p), content)
                self.assertEqual(self.read(old), b"old content")
                self.assertEqual(self.temporaries(), [])

    def test_a_full_folder_for_temporary_files_is_named(self):
        r = shell('"$B" --layout qqzone > /dev/null', self.dir.name, b"a" * (9 << 20), {"TMPDIR": self.dir.name})
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr.decode(), "pennwick-format: (standard input): cannot keep the input in a temporary "
                         "file in " + self.dir.name + ": No space left on device\n")


class Program(unittest.TestCase):
    @unittest.skipUnless(shutil.which("readelf"), "needs readelf to list the libraries the program needs")
    def test_a_start_loads_no_icu_and_no_locale_machinery(self):
        # ICU is loaded when a GB18030 text needs it (the encodings' tests
        # read and write GB18030); std::filesystem::path or iostreams would
        # bring the C++ library's facets along with it, time_get among them.
        needed = subprocess.run(["readelf", "-d", BINARY], capture_output=True, check=True).stdout.decode()
        self.assertNotIn("libicu", needed)
        with open(BINARY, "rb") as f:
            self.assertNotIn(b"time_get", f.read())


class CommandLine(unittest.TestCase):
    def test_usage_errors(self):
        cases = [
            ([], "--layout qqzone|blog is required"),
            (["--layout", "forum"], "unknown layout 'forum'"),
            (["--layout", "qqzone", "--bogus"], "unknown option '--bogus'"),
            (["--layout", "qqzone", "--encoding", "latin1"], "unknown encoding 'latin1'"),
            (["--layout", "qqzone", "--eol", "cr"], "unknown line-end mode 'cr'"),
            (["--layout", "qqzone", "-i"], "--in-place needs FILE"),
            (["--layout", "qqzone", "-i", "--check", "x"], "only one of"),
            (["--layout", "qqzone", "-o", "x", "a", "b"], "--output takes one input"),
            (["--layout", "qqzone", "--html", "a", "b"], "--html takes one input: a page holds one result"),
            (["--layout", "qqzone", "-o", "x", "-o", "y"], "--output given twice"),
            (["--layout", "qqzone", "--indent", "tabs"], "unknown indent 'tabs'"),
            (["--layout", "qqzone", "--indent=ideographic=9"], "a count from 1 to 8, not '9'"),
            (["--layout", "qqzone", "--keep-latin-spaces=yes"], "takes no value"),
            (["--layout"], "needs a value"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run(args, ARTICLE.encode())
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
                self.assertIn(message, r.stderr.decode())
                self.assertIn("--help", r.stderr.decode())

    def test_help_and_version(self):
        r = run(["--help"])
        self.assertEqual(r.returncode, 0)
        self.assertIn("Usage: pennwick-format --layout qqzone|blog", r.stdout.decode())
        self.assertTrue(r.stdout.endswith(b": man pennwick-format.\n"), "the help ends at the manual page")
        r = run(["--version"])
        self.assertEqual((r.returncode, r.stdout), (0, b"pennwick-format 1.0.0.1\n"))

    def test_manual_page_describes_every_option_of_the_help(self):
        manual = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../cli/pennwick-format.1")
        with open(manual, encoding="utf-8") as f:
            page = f.read().replace("\\-", "-")
        help_text = run(["--help"]).stdout.decode()
        options = set(re.findall(r"(?<![\w-])(--?[a-z][a-z0-9-]*)", help_text))
        self.assertIn("--in-place", options)
        for option in sorted(options):
            with self.subTest(option):
                self.assertTrue(option in page, option + " is missing from the manual page")

    def test_manual_page_renders_without_warnings(self):
        manual = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../cli/pennwick-format.1")
        r = subprocess.run(["groff", "-man", "-ww", "-z", manual], capture_output=True)
        self.assertEqual((r.returncode, r.stderr.decode()), (0, ""))

    def test_help_and_version_that_cannot_be_written(self):
        for option in ("--help", "--version"):
            with self.subTest(option), open("/dev/full", "wb") as full:
                r = run([option], stdout=full)
                self.assertEqual(r.returncode, 2)
                self.assertIn("No space left", r.stderr.decode())


class Permissions(unittest.TestCase):
    """Files the user may not read or write beside. Root may do anything, so
    as root the binary runs as nobody."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.binary = os.path.join(self.dir.name, "pennwick-format")
        with open(BINARY, "rb") as source, open(self.binary, "wb") as copy:
            copy.write(source.read())
        os.chmod(self.binary, 0o755)
        self.prefix = []
        if os.geteuid() == 0:
            self.prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        self.files = os.path.join(self.dir.name, "files")
        os.mkdir(self.files)
        self.addCleanup(os.chmod, self.files, 0o755)
        os.chmod(self.dir.name, 0o755)

    def run_as_user(self, args):
        return subprocess.run([*self.prefix, self.binary, *args], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)

    def file(self, name, mode):
        p = os.path.join(self.files, name)
        with open(p, "wb") as f:
            f.write(ARTICLE.encode())
        os.chmod(p, mode)
        return p

    def test_unreadable_file(self):
        p = self.file("secret.txt", 0o000)
        os.chmod(self.files, 0o755)
        r = self.run_as_user(["--layout", "qqzone", p])
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        self.assertIn(p + ": cannot read: Permission denied", r.stderr.decode())

    def test_in_place_where_nothing_may_be_written(self):
        p = self.file("article.txt", 0o644)
        if os.geteuid() == 0:
            os.chown(p, 65534, 65534)
        os.chmod(self.files, 0o555)
        r = self.run_as_user(["--layout", "qqzone", "-i", p])
        self.assertEqual(r.returncode, 2)
        self.assertIn(p + ": cannot create a temporary file in " + self.files + ": Permission denied",
                      r.stderr.decode())
        with open(p, "rb") as f:
            self.assertEqual(f.read(), ARTICLE.encode())
        self.assertEqual(os.listdir(self.files), ["article.txt"])


    def test_files_the_user_may_not_write_are_left_alone(self):
        source = self.file("in.txt", 0o644)
        protected = self.file("protected.txt", 0o444)
        theirs = self.file("theirs.txt", 0o600 if os.geteuid() == 0 else 0o400)
        if os.geteuid() == 0:
            os.chown(self.files, 65534, 65534)
            os.chown(protected, 65534, 65534)
        for args, p in ((["-i", protected], protected), (["-o", theirs, source], theirs)):
            with self.subTest(args[0]):
                before = os.stat(p)
                r = self.run_as_user(["--layout", "qqzone", *args])
                self.assertEqual(r.returncode, 2)
                self.assertIn(p + ": cannot write: Permission denied", r.stderr.decode())
                after = os.stat(p)
                self.assertEqual((after.st_ino, after.st_uid, after.st_mode), (before.st_ino, before.st_uid, before.st_mode))
        self.assertEqual(sorted(os.listdir(self.files)), ["in.txt", "protected.txt", "theirs.txt"])

    @unittest.skipUnless(os.geteuid() == 0, "needs a file of another user")
    def test_another_users_file_the_user_may_write_is_not_taken_from_them(self):
        # A rewrite by rename would leave the file this user's, its owner
        # locked out of it.
        source = self.file("in.txt", 0o644)
        os.chmod(self.files, 0o777)
        shared = self.file("shared.txt", 0o666)
        for args in (["-i", shared], ["-o", shared, source]):
            with self.subTest(args[0]):
                r = self.run_as_user(["--layout", "qqzone", *args])
                self.assertEqual(r.returncode, 2)
                self.assertIn(shared + ": belongs to another user", r.stderr.decode())
                after = os.stat(shared)
                self.assertEqual((after.st_uid, stat.S_IMODE(after.st_mode)), (0, 0o666))
                with open(shared, "rb") as f:
                    self.assertEqual(f.read(), ARTICLE.encode())
        self.assertEqual(sorted(os.listdir(self.files)), ["in.txt", "shared.txt"])

    def test_folders_that_may_be_written_but_not_read(self):
        source = self.file("in.txt", 0o644)
        user = 65534 if os.geteuid() == 0 else os.geteuid()
        # (folder, owned by the user, its mode, the options with {} for the folder, the file written)
        cases = [("drop box", False, 0o733, ["-o", "{}/out.txt", source], "out.txt"),
                 ("own folder", True, 0o300, ["-i", "{}/article.txt"], "article.txt")]
        for name, owned, mode, args, written in cases:
            with self.subTest(name):
                folder = os.path.join(self.dir.name, name)
                os.mkdir(folder)
                with open(os.path.join(folder, "article.txt"), "wb") as f:
                    f.write(ARTICLE.encode())
                if owned and os.geteuid() == 0:
                    os.chown(folder, user, user)
                    os.chown(os.path.join(folder, "article.txt"), user, user)
                os.chmod(folder, mode)
                r = self.run_as_user(["--layout", "qqzone", *[a.replace("{}", folder) for a in args]])
                os.chmod(folder, 0o755)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                with open(os.path.join(folder, written), "rb") as f:
                    self.assertEqual(f.read(), QQZONE.encode())


def kernel_setting(name, value):
    """Sets /proc/sys/fs/NAME for one test; returns how to put it back, or
    None where it cannot be set."""
    path = "/proc/sys/fs/" + name
    try:
        with open(path) as f:
            before = f.read().strip()
        with open(path, "w") as f:
            f.write(str(value))
    except OSError:
        return None

    def restore():
        with open(path, "w") as f:
            f.write(before)
    return restore


@unittest.skipUnless(os.geteuid() == 0, "root, and files of another user, are needed")
class SharedStickyFolders(FolderTest):
    """Root in a sticky folder anyone may write to (/tmp): a shell refuses
    `> out` where out is another user's link, file or FIFO, with the
    system's protections on, and so must the program."""

    NOBODY = 65534

    def setUp(self):
        super().setUp()
        self.shared = self.path("shared")
        os.mkdir(self.shared)
        os.chmod(self.shared, 0o1777)
        self.victim = self.path("victim.txt", b"root's own")
        self.source = self.path("in.txt", ARTICLE.encode())

    def nobodys(self, name, make):
        p = os.path.join(self.shared, name)
        make(p)
        os.lchown(p, self.NOBODY, self.NOBODY)
        return p

    def test_another_users_link_file_or_fifo_is_refused_with_the_protection_on(self):
        cases = [  # (setting, name, how it is made, the options, what must stay)
            ("protected_symlinks", "link.txt", lambda p: os.symlink(self.victim, p), ["-o", "{}", self.source]),
            ("protected_symlinks", "link.txt", lambda p: os.symlink(self.victim, p), ["-i", "{}"]),
            ("protected_regular", "file.txt", lambda p: open(p, "wb").close(), ["-o", "{}", self.source]),
            ("protected_regular", "file.txt", lambda p: self.path("shared/file.txt", ARTICLE.encode()), ["-i", "{}"]),
            ("protected_fifos", "fifo", os.mkfifo, ["-o", "{}", self.source]),
        ]
        for setting, name, make, args, in cases:
            with self.subTest(setting=setting, args=args[0]):
                p = self.nobodys(name, make)
                self.addCleanup(lambda p=p: os.path.lexists(p) and os.remove(p))
                before = os.lstat(p)
                content = self.read(p) if stat.S_ISREG(before.st_mode) else None
                restore = kernel_setting(setting, 1)
                if restore is None:
                    self.skipTest("cannot set fs." + setting)
                try:
                    r = run(["--layout", "qqzone", *[a.replace("{}", p) for a in args]], timeout=10)
                finally:
                    restore()
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("Permission denied", r.stderr.decode())
                after = os.lstat(p)
                self.assertEqual((after.st_ino, after.st_uid, after.st_mode), (before.st_ino, self.NOBODY,
                                                                               before.st_mode))
                if content is not None:
                    self.assertEqual(self.read(p), content)
                self.assertEqual(self.read(self.victim), b"root's own")
                self.assertEqual(glob.glob(os.path.join(self.shared, ".pennwick-*")), [])
                os.remove(p)

    def test_with_the_protections_off_root_may_replace_them(self):
        restores = [kernel_setting(name, 0) for name in ("protected_symlinks", "protected_regular")]
        self.addCleanup(lambda: [restore() for restore in restores if restore])
        if None in restores:
            self.skipTest("cannot set the protections")
        p = self.nobodys("file.txt", lambda p: open(p, "wb").close())
        r = run(["--layout", "qqzone", "-o", p, self.source])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.read(p), QQZONE.encode())


@unittest.skipUnless(os.geteuid() == 0, "chattr +a needs root")
class AppendOnlyFolder(FolderTest):
    """A folder that takes new names and gives none up: the temporary name
    cannot be removed, and the message says where it is."""

    def setUp(self):
        super().setUp()
        self.folder = self.path("d")
        os.mkdir(self.folder)
        self.source = self.path("in.txt", ARTICLE.encode())
        self.existing = self.path("d/f.txt", ARTICLE.encode())
        if subprocess.run(["chattr", "+a", self.folder], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("this file system has no append-only folders")
        self.addCleanup(subprocess.run, ["chattr", "-a", self.folder])

    def test_the_temporary_name_left_behind_is_named_from_the_users_folder(self):
        cases = [  # (options, the message, the file and what it holds afterwards)
            (["-o", "d/new.txt", "in.txt"], "d/new.txt: written, but its temporary name d/.pennwick-",
             "d/new.txt", QQZONE.encode()),
            (["-i", "d/f.txt"], "d/f.txt: cannot replace: Operation not permitted; the result is left in d/.pennwick-",
             "d/f.txt", ARTICLE.encode()),
        ]
        for args, message, name, content in cases:
            with self.subTest(args=args):
                r = subprocess.run([BINARY, "--layout", "qqzone", *args], cwd=self.dir.name,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(r.returncode, 2)
                self.assertIn(message, r.stderr.decode())
                left = r.stderr.decode().split("d/.pennwick-")[1][:8]
                self.assertTrue(os.path.exists(os.path.join(self.folder, ".pennwick-" + left)))
                self.assertEqual(self.read(os.path.join(self.dir.name, name)), content)


class WriteFailures(unittest.TestCase):
    def test_full_disk(self):
        with open("/dev/full", "wb") as full:
            r = run(["--layout", "qqzone"], ARTICLE.encode(), stdout=full)
        self.assertEqual(r.returncode, 2)
        self.assertIn("No space left", r.stderr.decode())
        r = run(["--layout", "qqzone", "-o", "/dev/full"], ARTICLE.encode())
        self.assertEqual(r.returncode, 2)
        self.assertIn("/dev/full: ", r.stderr.decode())

    def test_closed_pipe(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            r = run(["--layout", "qqzone"], ARTICLE.encode(), stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual(r.returncode, 2)
        self.assertIn("Broken pipe", r.stderr.decode())


if __name__ == "__main__":
    unittest.main(verbosity=2)
