"""Drives the real pennwick-format binary: encodings, line ends, in-place
rewriting, --check, and every kind of bad input."""
import os
import subprocess
import sys
import tempfile
import unittest

BINARY = os.environ.get("PENNWICK_FORMAT", "build/bin/pennwick-format")

S48 = " " * 48
ARTICLE = "标题\r\n\r\n\u3000\u3000第一段 text。\r\n \r\n第二段\u3000。"
QQZONE = S48 + "标题\r\n" + " " * 8 + "第一段text。\r\n" + " " * 8 + "第二段。"
BLOG = S48 + "标题\r\n" + " " * 4 + "第一段text。\r\n" + " " * 4 + "第二段。"


def run(args, stdin=b"", stdout=subprocess.PIPE):
    return subprocess.run([BINARY, *args], input=stdin, stdout=stdout, stderr=subprocess.PIPE, timeout=60)


class Layouts(unittest.TestCase):
    def test_layouts_through_pipes(self):
        for layout, expected in (("qqzone", QQZONE), ("blog", BLOG)):
            with self.subTest(layout=layout):
                r = run(["--layout", layout], ARTICLE.encode())
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout.decode(), expected)

    def test_dash_reads_standard_input_and_layout_equals_form(self):
        r = run(["--layout=blog", "-"], ARTICLE.encode())
        self.assertEqual(r.stdout.decode(), BLOG)

    def test_nul_passes_through(self):
        r = run(["--layout", "qqzone"], "a\0 b".encode())
        self.assertEqual(r.stdout, (S48 + "a\0b").encode())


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

    def test_auto_leaves_text_with_any_crlf_as_it_stands(self):
        text = "第一行\n第二行\r\n段"
        r = run(["--layout", "qqzone"], text.encode())
        self.assertEqual(r.stdout.decode(), S48 + "第一行\n第二行\r\n" + " " * 8 + "段")


class Files(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name, content=None):
        p = os.path.join(self.dir.name, name)
        if content is not None:
            with open(p, "wb") as f:
                f.write(content)
        return p

    def read(self, p):
        with open(p, "rb") as f:
            return f.read()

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
            ("invalid utf-8", b"\xe6\xa0\x87\xff\xfe", [], "invalid UTF-8 at byte offset 3"),
            ("truncated utf-8", b"ab\xe6\xa0", [], "invalid UTF-8 at byte offset 2"),
            ("invalid utf-8 after bom", b"\xef\xbb\xbfa\x80", [], "invalid UTF-8 at byte offset 4"),
            ("invalid gb18030", b"ab\x81\x20cd", ["--encoding", "gb18030"], "invalid GB18030 at byte offset 2"),
            ("odd utf-16", b"\xff\xfea\x00b", [], "odd number of bytes"),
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
        r = run(["--version"])
        self.assertEqual((r.returncode, r.stdout), (0, b"pennwick-format 1.0.0.1\n"))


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
        os.chmod(self.files, 0o555)
        r = self.run_as_user(["--layout", "qqzone", "-i", p])
        self.assertEqual(r.returncode, 2)
        self.assertIn("Permission denied", r.stderr.decode())
        with open(p, "rb") as f:
            self.assertEqual(f.read(), ARTICLE.encode())
        self.assertEqual(os.listdir(self.files), ["article.txt"])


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
