"""Drives the Windows pennwick-format.exe under Wine where it differs from
the Linux build: wildcards, the temporary file of a killed rewrite, console
and redirected output, a closed pipe.

Environment: PENNWICK_FORMAT_EXE (the program), WINEPREFIX (a prefix made
beforehand), WINE (the loader; /usr/lib/wine/wine64 by default)."""
import glob
import os
import subprocess
import tempfile
import time
import unittest

EXE = os.path.abspath(os.environ["PENNWICK_FORMAT_EXE"])
WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
ENV = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
if "UTF-8" not in ENV.get("LANG", "").upper().replace("UTF8", "UTF-8"):
    ENV["LANG"] = "C.UTF-8"  # the terminal the console test reads is UTF-8

ARTICLE = "标题\r\n\r\n正文 一段"
BLOG = " " * 48 + "标题\r\n    正文一段"


def run(args, cwd, stdin=b"", stdout=subprocess.PIPE):
    return subprocess.run([WINE, EXE, *args], input=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          cwd=cwd, env=ENV, timeout=120)


class WindowsCommandLine(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, content):
        with open(os.path.join(self.dir.name, name), "wb") as f:
            f.write(content)

    def read(self, name):
        with open(os.path.join(self.dir.name, name), "rb") as f:
            return f.read()

    def test_wildcards_are_expanded_and_a_pattern_matching_nothing_is_named(self):
        self.write("b.txt", ARTICLE.encode())
        self.write("a.txt", BLOG.encode())
        self.write("notes.md", ARTICLE.encode())
        r = run(["--layout", "blog", "--check", "*.txt", "?.md"], self.dir.name)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, b"b.txt\n")
        self.assertIn("?.md: matches no file", r.stderr.decode())
        r = run(["--layout", "blog", "-i", "*.txt"], self.dir.name)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual((self.read("a.txt"), self.read("b.txt")), (BLOG.encode(), BLOG.encode()))
        self.assertEqual(self.read("notes.md"), ARTICLE.encode())

    def test_a_killed_rewrite_leaves_no_temporary_file(self):
        content = (ARTICLE * 2000000).encode()
        self.write("big.txt", content)
        process = subprocess.Popen([WINE, EXE, "--layout", "blog", "-i", "big.txt"], cwd=self.dir.name, env=ENV)
        deadline = time.monotonic() + 120
        def filling():  # the temporary file, once bytes go in
            for found in glob.glob(os.path.join(glob.escape(self.dir.name), ".pennwick-*")):
                try:
                    return os.path.getsize(found) > 0
                except OSError:
                    pass
            return False

        while not filling():
            self.assertIsNone(process.poll(), "finished before it could be killed")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.005)
        process.kill()
        process.wait()
        time.sleep(1)  # Wine closes a killed process's handles from its server
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["big.txt"])
        self.assertEqual(self.read("big.txt"), content)

    def test_console_gets_wide_characters_and_redirection_gets_utf8(self):
        self.write("文章.txt", ARTICLE.encode())
        redirected = run(["--layout", "blog", "文章.txt", "缺少.txt"], self.dir.name)
        self.assertEqual(redirected.stdout, BLOG.encode())
        self.assertEqual(redirected.stderr.decode(),
                         "pennwick-format: 缺少.txt: cannot read: No such file or directory\n")
        # Through a terminal, Wine gives the program a console whose code page
        # is not UTF-8: bytes written to it as they are would come out garbled.
        command = " ".join([WINE, EXE, "--layout", "blog", "文章.txt", "缺少.txt"])
        console = subprocess.run(["script", "-qec", command, "/dev/null"], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, cwd=self.dir.name, env=ENV, timeout=120)
        shown = console.stdout.decode()
        self.assertIn("正文一段", shown)
        self.assertIn("缺少.txt: cannot read", shown)

    def test_closed_pipe_is_reported_as_such(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            r = run(["--layout", "blog"], self.dir.name, ARTICLE.encode(), stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual(r.returncode, 2)
        self.assertIn("(standard output): write failed: Broken pipe", r.stderr.decode())


if __name__ == "__main__":
    unittest.main(verbosity=2)
