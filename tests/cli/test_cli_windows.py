"""Drives the Windows pennwick-format.exe under Wine where it differs from
the Linux build: wildcards, the temporary file of a killed rewrite, console
and redirected output, a closed pipe, arguments that are not valid Unicode,
\\?\ and long paths, standard input and output that are files, which file a
rewrite lands on (names differing in case only, short names, symbolic links),
what it keeps of the file and what a refused one leaves.

Environment: PENNWICK_FORMAT_EXE (the program), WINEPREFIX (a prefix made
beforehand), WINE (the loader; /usr/lib/wine/wine64 by default)."""
import glob
import os
import re
import shutil
import stat
import subprocess
import tempfile
import time
import unittest

EXE = os.path.abspath(os.environ["PENNWICK_FORMAT_EXE"])
CLIPBOARD_TOOL = os.path.join(os.path.dirname(EXE), "tests", "clipboard_tool.exe")  # sets, reads and holds it
WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
ENV = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
if "UTF-8" not in ENV.get("LANG", "").upper().replace("UTF8", "UTF-8"):
    ENV["LANG"] = "C.UTF-8"  # the terminal the console test reads is UTF-8

ARTICLE = "标题\r\n\r\n正文 一段"
BLOG = " " * 48 + "标题\r\n    正文一段"

# Line breaks, spaces and ideographic spaces in both halves of the first 64
# code units, where the widest kernels classify a block in two halves, and
# the layouts of it worked out by hand.
HALVES = ("春季养生小常识\r\n\r\n\u3000\u3000春天万物复苏，气温变化大，注意 保暖 是第一要务。\r\n \r\n\r\n"
          "\u3000\u3000饮食宜清淡，多吃 新鲜蔬菜，少吃油腻。\r\n\t\r\n\u3000\u3000早睡早起，保持心情愉快。")
HALVES_PARAGRAPHS = ["春天万物复苏，气温变化大，注意保暖是第一要务。", "饮食宜清淡，多吃新鲜蔬菜，少吃油腻。",
                     "早睡早起，保持心情愉快。"]


def halves_laid_out(indent):
    return " " * 48 + "春季养生小常识" + "".join("\r\n" + " " * indent + p for p in HALVES_PARAGRAPHS)


def run(args, cwd, stdin=b"", stdout=subprocess.PIPE, command=None):
    """Runs the program, or `command` (a Wine command line that runs it). The
    32-bit Wine, emulated by qemu, now and then fails to start a program at
    all: status 1 and nothing written, which the program itself never ends
    with. Such a run is started again."""
    given = {"stdin": stdin} if not isinstance(stdin, bytes) else {"input": stdin}
    position = None if isinstance(stdin, bytes) else os.lseek(stdin.fileno(), 0, os.SEEK_CUR)
    for attempt in range(3):
        if position is not None:
            os.lseek(stdin.fileno(), position, os.SEEK_SET)
        r = subprocess.run(command or [WINE, EXE, *args], stdout=stdout, stderr=subprocess.PIPE, cwd=cwd, env=ENV,
                           timeout=120, **given)
        if not (r.returncode == 1 and not r.stdout and not r.stderr):
            break
    return r


def windows_path(path):
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def run_from_windows(args, cwd):
    """Runs the program with a command line that POSIX arguments cannot carry
    (Wine reads those as UTF-8): from Windows Script Host through cmd, which
    redirects the streams into files. Returns (status, stdout, stderr)."""
    line = " ".join(['""' + windows_path(EXE) + '"', *args, '>out.log 2>err.log"'])
    # A JScript string: ASCII as it is, every other character by its code.
    script = "+".join('"%s"' % c.replace("\\", "\\\\").replace('"', '\\"') if ord(c) < 0x80 else
                      "String.fromCharCode(%d)" % ord(c) for c in line)
    with open(os.path.join(cwd, "run.js"), "w", encoding="ascii") as f:
        f.write('WScript.Quit(WScript.CreateObject("WScript.Shell").Run("cmd /c " + %s, 0, true));\n' % script)
    status = subprocess.run([WINE, "cscript", "//nologo", "run.js"], stdin=subprocess.DEVNULL, cwd=cwd, env=ENV,
                            timeout=120).returncode
    with open(os.path.join(cwd, "out.log"), "rb") as out, open(os.path.join(cwd, "err.log"), "rb") as err:
        return status, out.read(), err.read()


def tree(folder):
    """Every file and link under `folder`: its content, or where a link leads."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            key = os.path.relpath(path, folder)
            if os.path.islink(path):
                found[key] = ("link", os.readlink(path))
            else:
                with open(path, "rb") as f:
                    found[key] = f.read()
    return found


def attributes(name, cwd):
    """The attributes Windows shows for a file, as attrib lists them."""
    return subprocess.run([WINE, "cmd", "/c", "attrib", name], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, cwd=cwd, env=ENV, timeout=120).stdout.split(b"Z:")[0].strip()


class WindowsCommandLine(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def empty(self):
        shutil.rmtree(self.dir.name)
        os.mkdir(self.dir.name)

    def lay(self, files):
        """Fills the folder: a name with bytes, or with ("link", where) a symbolic link."""
        for name, content in files.items():
            path = os.path.join(self.dir.name, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if isinstance(content, tuple):
                os.symlink(content[1], path)
            else:
                self.write(name, content)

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
        # A bare name, for -i and for -o onto an existing file.
        for args in (["-i", "notes.md"], ["-o", "a.txt", "notes.md"]):
            with self.subTest(args=args):
                self.write("notes.md", ARTICLE.encode())
                self.write("a.txt", b"old")
                r = run(["--layout", "blog", *args], self.dir.name)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(self.read(args[1]), BLOG.encode())
                self.assertEqual(sorted(os.listdir(self.dir.name)), ["a.txt", "b.txt", "notes.md"])

    def test_a_rewrite_lands_on_the_file_that_was_read_under_the_name_it_had(self):
        # Linux folders (and Windows folders marked case-sensitive) hold names
        # differing in case only; names may be typed in another case than the
        # file's; a symbolic link leads to the file, here or in another folder.
        # -o naming its own input rewrites it, as on Linux.
        article, blog, link = ARTICLE.encode(), BLOG.encode(), "link"
        twins = {"a.txt": article, "A.txt": article}
        for files, args, after in [
            (twins, ["-i", "a.txt"], {"a.txt": blog, "A.txt": article}),
            (twins, ["-i", "A.txt"], {"a.txt": article, "A.txt": blog}),
            (twins, ["-i", "*.txt"], {"a.txt": blog, "A.txt": blog}),
            ({**twins, "src.txt": article}, ["-o", "A.txt", "src.txt"],
             {"a.txt": article, "A.txt": blog, "src.txt": article}),
            ({"x.txt": article}, ["-i", "X.TXT"], {"x.txt": blog}),
            ({"f.txt": article, "s.txt": (link, "f.txt")}, ["-i", "s.txt"],
             {"f.txt": blog, "s.txt": (link, "f.txt")}),
            ({"d/f.txt": article, "s.txt": (link, "d/f.txt")}, ["-i", "s.txt"],
             {"d/f.txt": blog, "s.txt": (link, "d/f.txt")}),
            ({"f.txt": b"old", "s.txt": (link, "f.txt"), "src.txt": article}, ["-o", "s.txt", "src.txt"],
             {"f.txt": blog, "s.txt": (link, "f.txt"), "src.txt": article}),
            ({"x.txt": article}, ["-o", "x.txt", "x.txt"], {"x.txt": blog}),
            ({"x.txt": article}, ["-o", "X.TXT", "x.txt"], {"x.txt": blog}),
            ({"x.txt": article, "s.txt": (link, "x.txt")}, ["-o", "s.txt", "x.txt"],
             {"x.txt": blog, "s.txt": (link, "x.txt")}),
        ]:
            with self.subTest(files=sorted(files), args=args):
                self.empty()
                self.lay(files)
                r = run(["--layout", "blog", *args], self.dir.name)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(tree(self.dir.name), after)

    def test_a_page_never_takes_the_place_of_its_own_input(self):
        article = ARTICLE.encode()
        for files, output in [({"x.txt": article}, "x.txt"), ({"x.txt": article}, "X.TXT"),
                              ({"x.txt": article, "s.txt": ("link", "x.txt")}, "s.txt")]:
            with self.subTest(output=output):
                self.empty()
                self.lay(files)
                r = run(["--layout", "blog", "--html", "-o", output, "x.txt"], self.dir.name)
                self.assertEqual(r.returncode, 2)
                self.assertIn("x.txt: input file is output file", r.stderr.decode())
                self.assertEqual(tree(self.dir.name), files)

    def test_a_short_name_rewrites_the_file_under_its_long_name(self):
        # -i, and -o naming its own input; a page never takes its place.
        long = "a long name.txt"
        for args, status, message, after in [
            (["-i", "{}"], 0, "", BLOG.encode()),
            (["-o", "{}", long], 0, "", BLOG.encode()),
            (["--html", "-o", "{}", long], 2, long + ": input file is output file", ARTICLE.encode()),
        ]:
            with self.subTest(args=args):
                self.empty()
                self.write(long, ARTICLE.encode())
                listing = subprocess.run([WINE, "cmd", "/c", "dir", "/x", long], stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=self.dir.name,
                                         env=ENV, timeout=120).stdout
                short = [line.split()[-4] for line in listing.decode(errors="replace").splitlines()
                         if line.endswith(long) and "~" in line]
                if not short:
                    self.skipTest("this Wine gives the file no short name")
                r = run(["--layout", "blog", *[a.replace("{}", short[0]) for a in args]], self.dir.name)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(message, r.stderr.decode())
                self.assertEqual(tree(self.dir.name), {long: after})

    @unittest.skipUnless(os.geteuid() == 0, "needs a file of another user")
    def test_another_users_file_the_user_may_write_is_not_taken_from_them(self):
        # Wine gives a file of another POSIX user an owner of its own
        # (Anonymous Logon), one this user cannot give a file it creates: a
        # rewrite is refused as on Linux. With nothing to rewrite, nothing is.
        article, blog = ARTICLE.encode(), BLOG.encode()
        refused = "pennwick-format: shared.txt: belongs to another user, and a rewrite would make it this user's; " \
                  "left as it is"
        for content, args, status, message in [
            (article, ["-i", "shared.txt"], 2, refused),
            (article, ["-o", "shared.txt", "src.txt"], 2, refused),
            (blog, ["-i", "shared.txt"], 0, ""),
        ]:
            with self.subTest(args=args, laid_out_already=content == blog):
                self.empty()
                self.lay({"shared.txt": content, "src.txt": article})
                shared = os.path.join(self.dir.name, "shared.txt")
                os.chown(shared, 65534, 65534)
                os.chmod(shared, 0o666)
                r = run(["--layout", "blog", *args], self.dir.name)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(message, r.stderr.decode())
                self.assertEqual(tree(self.dir.name), {"shared.txt": content, "src.txt": article})
                after = os.stat(shared)
                self.assertEqual((after.st_uid, stat.S_IMODE(after.st_mode)), (65534, 0o666))

    def test_output_onto_a_name_that_leads_to_no_file(self):
        # A new file; a symbolic link to no file, whose target Linux and
        # Windows create as a redirection would. Wine shows such a link to no
        # call but an exclusive creation, which it refuses without following
        # the link: refused, and left as it was.
        article = ARTICLE.encode()
        for files, status, message, after in [
            ({"src.txt": article}, 0, "", {"src.txt": article, "out.txt": BLOG.encode()}),
            ({"src.txt": article, "out.txt": ("link", "nowhere.txt")}, 2,
             "out.txt: is a symbolic link to no file, which this system cannot follow; left as it is",
             {"src.txt": article, "out.txt": ("link", "nowhere.txt")}),
        ]:
            with self.subTest(files=sorted(files)):
                self.empty()
                self.lay(files)
                r = run(["--layout", "blog", "-o", "out.txt", "src.txt"], self.dir.name)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(message, r.stderr.decode())
                self.assertEqual(tree(self.dir.name), after)

    def test_a_refused_rewrite_leaves_the_file_and_its_folder_as_they_were(self):
        # Read-only (as Wine shows a file whose mode lets no one write it), and
        # held open by cmd's redirection, which lets no one replace it: known
        # only once the result is complete.
        for mode, args, held, message in [
            (0o444, ["-i", "f.txt"], False, "f.txt: cannot write: "),
            (0o444, ["-o", "f.txt", "src.txt"], False, "f.txt: cannot write: "),
            (0o644, ["-i", "f.txt"], True, "f.txt: cannot replace: "),
            (0o644, ["-o", "f.txt", "src.txt"], True, "f.txt: cannot replace: "),
        ]:
            with self.subTest(mode=oct(mode), args=args, held=held):
                self.empty()
                self.lay({"f.txt": ARTICLE.encode(), "src.txt": ARTICLE.encode()})
                os.chmod(os.path.join(self.dir.name, "f.txt"), mode)
                line = " ".join([windows_path(EXE), "--layout", "blog", *args, "< f.txt"])
                r = run(["--layout", "blog", *args], self.dir.name, command=[WINE, "cmd", "/c", line] if held else None)
                self.assertEqual(r.returncode, 2)
                self.assertIn("pennwick-format: " + message, r.stderr.decode())
                self.assertEqual(tree(self.dir.name), {"f.txt": ARTICLE.encode(), "src.txt": ARTICLE.encode()})

    def test_a_rewrite_keeps_the_attributes_and_lets_no_one_else_read_a_private_file(self):
        # Wine keeps no ACL of its own: it makes one from the file's mode and
        # the mode from an ACL, giving the owner's group access it had not,
        # but no one else.
        for mode, args in [(0o600, ["-i", "f.txt"]), (0o644, ["-i", "f.txt"]), (0o600, ["-o", "f.txt", "src.txt"])]:
            with self.subTest(mode=oct(mode), args=args):
                self.lay({"f.txt": ARTICLE.encode(), "src.txt": ARTICLE.encode()})
                path = os.path.join(self.dir.name, "f.txt")
                os.chmod(path, mode)
                r = run(["--layout", "blog", *args], self.dir.name)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(self.read("f.txt"), BLOG.encode())
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode) & 0o007 != 0, mode & 0o007 != 0)
        self.write("hidden.txt", ARTICLE.encode())
        subprocess.run([WINE, "cmd", "/c", "attrib", "+h", "hidden.txt"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.dir.name, env=ENV, timeout=120)
        before = attributes("hidden.txt", self.dir.name)
        self.assertIn(b"H", before)
        r = run(["--layout", "blog", "-i", "hidden.txt"], self.dir.name)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual((self.read("hidden.txt"), attributes("hidden.txt", self.dir.name)), (BLOG.encode(), before))

    def test_a_write_that_keeps_size_and_time_of_last_write_is_still_found(self):
        # Its time of change shows it; a change of mode would as well.
        content = (ARTICLE * 2000000).encode()
        self.write("big.txt", content)
        big = os.path.join(self.dir.name, "big.txt")
        process = subprocess.Popen([WINE, EXE, "--layout", "blog", "-i", "big.txt"], cwd=self.dir.name, env=ENV,
                                   stderr=subprocess.PIPE)
        deadline = time.monotonic() + 120
        while not any(os.path.getsize(f) > 0 for f in glob.glob(os.path.join(glob.escape(self.dir.name),
                                                                              ".pennwick-*"))
                      if os.path.exists(f)):
            self.assertIsNone(process.poll(), "finished before the file could be written to")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.005)
        before = os.stat(big)
        with open(big, "r+b") as f:
            f.write(b"##")
        os.utime(big, ns=(before.st_atime_ns, before.st_mtime_ns))
        _, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 2)
        self.assertIn("was written to while it was being formatted", err.decode())
        self.assertEqual(self.read("big.txt"), b"##" + content[2:])

    def test_a_killed_rewrite_leaves_no_temporary_file_and_it_was_as_private_as_the_file(self):
        content = (ARTICLE * 2000000).encode()
        self.write("big.txt", content)
        os.chmod(os.path.join(self.dir.name, "big.txt"), 0o600)
        modes = []
        process = subprocess.Popen([WINE, EXE, "--layout", "blog", "-i", "big.txt"], cwd=self.dir.name, env=ENV)
        deadline = time.monotonic() + 120
        def filling():  # the temporary file, once bytes go in
            for found in glob.glob(os.path.join(glob.escape(self.dir.name), ".pennwick-*")):
                try:
                    seen = os.stat(found)
                except OSError:
                    continue
                modes.append(stat.S_IMODE(seen.st_mode))
                return seen.st_size > 0
            return False

        while not filling():
            self.assertIsNone(process.poll(), "finished before it could be killed")
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.005)
        process.kill()
        process.wait()
        # No one but the owner (and, as Wine maps an ACL, the owner's group).
        self.assertEqual([mode & 0o007 for mode in modes], [0] * len(modes))
        # Wine's server closes a killed process's handles, which deletes the
        # temporary file, in its own time.
        deadline = time.monotonic() + 120
        while sorted(os.listdir(self.dir.name)) != ["big.txt"] and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["big.txt"])
        self.assertEqual(self.read("big.txt"), content)

    def test_an_argument_holding_a_lone_surrogate_is_named_and_the_others_are_done(self):
        self.write("a.txt", ARTICLE.encode())
        self.write("b.txt", ARTICLE.encode())
        status, out, err = run_from_windows(["--layout", "blog", "--check", "a.txt", "x\ud800y.txt", "b.txt"],
                                            self.dir.name)
        self.assertEqual(status, 2)
        self.assertEqual(out, b"a.txt\nb.txt\n")
        self.assertEqual(err.decode(),
                         "pennwick-format: argument 5: not valid Unicode (a lone surrogate at position 2)\n")

    def test_wildcard_matches_are_the_files_listed(self):
        # Names the system would otherwise read as others (trailing dot or
        # space) or as devices.
        listed = ["aux.txt", "con.txt", "nul.txt", "t.txt.", "u.txt "]
        for name in listed:
            self.write(name, ARTICLE.encode())
        for name in ["t.txt", "u.txt"]:
            self.write(name, BLOG.encode())
        r = run(["--layout", "blog", "--check", "*"], self.dir.name)
        self.assertEqual((r.returncode, r.stdout.decode().splitlines(), r.stderr), (1, listed, b""))
        r = run(["--layout", "blog", "-i", "*"], self.dir.name)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        for name in listed + ["t.txt", "u.txt"]:
            self.assertEqual(self.read(name), BLOG.encode(), name)

    def test_one_input_options_with_a_pattern_giving_two_inputs_are_refused(self):
        self.write("a.txt", ARTICLE.encode())
        self.write("b.txt", ARTICLE.encode())
        for option, args in (("--output", ["-o", "out.txt"]), ("--html", ["--html"])):
            with self.subTest(option):
                r = run(["--layout", "blog", *args, "*.txt"], self.dir.name)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertIn(option + " takes one input, and the patterns give 2", r.stderr.decode())
                self.assertEqual(sorted(os.listdir(self.dir.name)), ["a.txt", "b.txt"])

    def test_outputs_that_cannot_be_created_say_why(self):
        self.write("a.txt", ARTICLE.encode())
        for output, message in [
            ("nodir\\out.txt", "nodir\\out.txt: cannot open the folder nodir: No such file or directory\n"),
            ("a.txt\\out.txt", "a.txt\\out.txt: cannot open the folder a.txt: "),
            ("bad<name>.txt", "bad<name>.txt: cannot create: "),
        ]:
            with self.subTest(output=output):
                r = run(["--layout", "blog", "-o", output, "a.txt"], self.dir.name)
                self.assertEqual(r.returncode, 2)
                self.assertTrue(r.stderr.decode().startswith("pennwick-format: " + message), r.stderr)
                self.assertEqual(sorted(os.listdir(self.dir.name)), ["a.txt"])

    def test_full_and_long_paths_work(self):
        # \\?\ before a full path, and a path past 260 characters without it.
        deep = os.path.join(self.dir.name, *["d" * 50] * 6)
        os.makedirs(deep)
        for folder, prefix in [(self.dir.name, "\\\\?\\"), (deep, "")]:
            with self.subTest(prefix=prefix, length=len(windows_path(folder))):
                source = os.path.join(folder, "in.txt")
                with open(source, "wb") as f:
                    f.write(ARTICLE.encode())
                output = prefix + windows_path(os.path.join(folder, "out.txt"))
                r = run(["--layout", "blog", "-o", output, prefix + windows_path(source)], self.dir.name)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                r = run(["--layout", "qqzone", "-i", output], self.dir.name)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                r = run(["--layout", "blog", "--check", output], self.dir.name)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(sorted(os.listdir(folder))[-2:], ["in.txt", "out.txt"])

    def test_the_program_declares_itself_long_path_aware(self):
        with open(EXE, "rb") as f:
            self.assertIn(b">true</longPathAware>", f.read())

    def test_standard_input_is_read_from_where_it_stands_and_left_past_it(self):
        for skipped in [b"", b"not this line\n"]:
            with self.subTest(skipped=skipped):
                self.write("in.txt", skipped + ARTICLE.encode())
                with open(os.path.join(self.dir.name, "in.txt"), "rb") as f:
                    f.seek(len(skipped))
                    r = run(["--layout", "blog"], self.dir.name, stdin=f)
                    self.assertEqual((r.returncode, r.stdout, r.stderr), (0, BLOG.encode(), b""))
                    self.assertEqual(os.lseek(f.fileno(), 0, os.SEEK_CUR), len(skipped + ARTICLE.encode()))

    def test_an_input_appended_to_by_standard_output_is_read_once(self):
        self.write("s.txt", ARTICLE.encode())
        result = run(["--layout", "blog", "s.txt"], self.dir.name).stdout
        with open(os.path.join(self.dir.name, "s.txt"), "ab") as appended:
            r = run(["--layout", "blog", "s.txt"], self.dir.name, stdout=appended)
        # Refused where the system tells which file standard output is (not
        # under Wine, for a file a POSIX shell opened); read to the size it had
        # when opened otherwise, never on into what is written.
        if r.returncode == 2:
            self.assertIn("s.txt: input file is output file", r.stderr.decode())
            self.assertEqual(self.read("s.txt"), ARTICLE.encode())
        else:
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            self.assertEqual(self.read("s.txt"), ARTICLE.encode() + result)

    def test_console_gets_wide_characters_and_redirection_gets_utf8(self):
        self.write("文章.txt", ARTICLE.encode())
        redirected = run(["--layout", "blog", "文章.txt", "缺少.txt"], self.dir.name)
        self.assertEqual(redirected.stdout, BLOG.encode())
        self.assertEqual(redirected.stderr.decode(),
                         "pennwick-format: 缺少.txt: cannot read: No such file or directory\n")
        # Through a terminal, Wine gives the program a console whose code page
        # is not UTF-8: bytes written to it as they are would come out garbled.
        self.write("utf16.txt", ("\ufeff" + ARTICLE).encode("utf-16-le"))
        self.write("unmarked.txt", ARTICLE.encode("utf-16-be"))
        for arguments, shown in [("文章.txt 缺少.txt", ["正文一段", "缺少.txt: cannot read"]),
                                 ("utf16.txt", ["正文一段"]),
                                 ("--encoding utf-16be unmarked.txt", ["正文一段"]),
                                 ("-o CON 文章.txt", ["正文一段"]),
                                 ("-o CON 文章.txt >/dev/null", ["正文一段"]),
                                 ("-o CON utf16.txt >/dev/null", ["正文一段"]),
                                 ("-o CON 缺少.txt", ["缺少.txt: cannot read"])]:
            with self.subTest(arguments=arguments):
                command = " ".join([WINE, EXE, "--layout", "blog", arguments])
                console = subprocess.run(["script", "-qec", command, "/dev/null"], stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, cwd=self.dir.name, env=ENV, timeout=120)
                for text in shown:
                    self.assertIn(text, console.stdout.decode())

    def test_utf16_files_with_features_in_both_halves_of_a_block_give_the_worked_layouts(self):
        for layout, indent in [("qqzone", 8), ("blog", 4)]:
            for encoding in ["utf-16-le", "utf-16-be"]:
                with self.subTest(layout=layout, encoding=encoding):
                    self.write("in.txt", ("\ufeff" + HALVES).encode(encoding))
                    r = run(["--layout", layout, "-o", "out.txt", "in.txt"], self.dir.name)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(self.read("out.txt"), ("\ufeff" + halves_laid_out(indent)).encode(encoding))

    def clipboard(self, *args):
        """Runs the clipboard tool to its end; returns what it printed."""
        r = subprocess.run([WINE, CLIPBOARD_TOOL, *args], cwd=self.dir.name, env=ENV, timeout=120,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def clipboard_now(self):
        for name in ("now.txt", "now.html"):
            if os.path.exists(os.path.join(self.dir.name, name)):
                os.remove(os.path.join(self.dir.name, name))
        self.clipboard("get", "now.txt", "now.html")
        found = [os.path.join(self.dir.name, n) for n in ("now.txt", "now.html")]
        return tuple(self.read(n) if os.path.exists(os.path.join(self.dir.name, n)) else None
                     for n in ("now.txt", "now.html"))

    def test_clipboard_is_laid_out_in_place_as_text_and_html(self):
        # LF alone, as many programs put text there, and CR LF; a character
        # past the BMP in the HTML's byte offsets.
        for text, result in [(HALVES, halves_laid_out(8)),
                             (HALVES.replace("\r\n", "\n") + "😀", halves_laid_out(8).replace("\r\n", "\n") + "😀")]:
            with self.subTest(line_break="LF" if "\r" not in text else "CR LF"):
                self.write("in.txt", text.encode())
                self.clipboard("set", "in.txt")
                r = run(["--layout", "qqzone", "--clipboard"], self.dir.name)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
                plain, html = self.clipboard_now()
                self.assertEqual(plain.decode(), result)
                start = int(re.search(rb"StartFragment:(\d+)", html).group(1))
                end = int(re.search(rb"EndFragment:(\d+)", html).group(1))
                fragment = html[start:end].decode()
                lines = [line for line in result.replace("\r\n", "\n").split("\n")]
                expected = "".join('<div style="white-space:pre-wrap">' + "&nbsp;" * (len(l) - len(l.lstrip(" ")))
                                   + l.lstrip(" ") + "</div>" for l in lines)
                self.assertEqual(fragment, expected)

    def test_clipboard_without_text_is_refused_and_left_as_it_was(self):
        self.write("only.html", b"Version:0.9\r\nStartHTML:-1\r\n")
        self.clipboard("set-html", "only.html")
        r = run(["--layout", "qqzone", "--clipboard"], self.dir.name)
        self.assertEqual(r.returncode, 2)
        self.assertIn("(clipboard): holds no text", r.stderr.decode())
        self.assertEqual(self.clipboard_now(), (None, b"Version:0.9\r\nStartHTML:-1\r\n"))
        r = run(["--layout", "qqzone", "--clipboard", "in.txt"], self.dir.name)
        self.assertEqual(r.returncode, 2)
        self.assertIn("--clipboard takes no FILE", r.stderr.decode())

    def another_program(self, *args):
        """The clipboard tool as another program using the clipboard, once it
        says it holds or offers it."""
        other = subprocess.Popen([WINE, CLIPBOARD_TOOL, *args], cwd=self.dir.name, env=ENV, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE)
        def end():
            other.kill()
            other.wait(timeout=60)
            other.stdin.close()
            other.stdout.close()
        self.addCleanup(end)
        self.assertIn(other.stdout.readline().strip(), (b"held", b"ready"))
        return other

    def test_clipboard_another_program_uses_is_waited_for_and_never_overwritten(self):
        # A long text, so that the moment between the reading and the writing,
        # where the other program steps in, is long too.
        text = HALVES * 20000
        self.write("in.txt", text.encode())
        self.write("other.txt", "另一个程序的复制".encode())
        laid_out = run(["--layout", "qqzone", "-o", "laid-out.txt", "in.txt"], self.dir.name)
        self.assertEqual(laid_out.returncode, 0, laid_out.stderr)
        result = self.read("laid-out.txt").decode()

        # Held open throughout: refused as in use, and left as it was.
        self.clipboard("set", "other.txt")
        other = self.another_program("hold")
        r = run(["--layout", "qqzone", "--clipboard"], self.dir.name)
        other.stdin.write(b"\n")
        other.stdin.flush()
        self.assertEqual(other.wait(timeout=60), 0)
        self.assertEqual((r.returncode, r.stderr.decode().replace("\r", "")),
                         (2, "pennwick-format: (clipboard): cannot be opened: it is in use by another program\n"))
        self.assertEqual(self.clipboard_now()[0], "另一个程序的复制".encode())

        # Held for a moment just as the result is to be written: written once it is free.
        other = self.another_program("render", "in.txt", "hold", "300")
        r = run(["--layout", "qqzone", "--clipboard"], self.dir.name)
        self.assertEqual(other.wait(timeout=60), 0, "the other program came too late to hold the clipboard")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        plain, html = self.clipboard_now()
        self.assertEqual(plain.decode(), result)
        self.assertIn(b'<!--StartFragment--><div style="white-space:pre-wrap">', html)

        # A copy made by another program after the text was read is kept.
        other = self.another_program("render", "in.txt", "copy", "other.txt")
        r = run(["--layout", "qqzone", "--clipboard"], self.dir.name)
        self.assertEqual(other.wait(timeout=60), 0, "the other program came too late to copy")
        self.assertEqual((r.returncode, r.stderr.decode().replace("\r", "")),
                         (2, "pennwick-format: (clipboard): changed while it was being formatted; left as it is\n"))
        self.assertEqual(self.clipboard_now(), ("另一个程序的复制".encode(), None))

    def test_clipboard_whose_owner_does_not_render_its_text_is_given_up_and_released(self):
        self.write("offered.txt", "迟迟不给的文字".encode())
        owner = self.another_program("stall", "offered.txt")
        offered = self.clipboard("formats")
        r = run(["--layout", "qqzone", "--clipboard"], self.dir.name)
        self.assertEqual((r.returncode, r.stderr.decode().replace("\r", "")),
                         (2, "pennwick-format: (clipboard): its owner did not give its text within 5 seconds; "
                             "left as it is\n"))
        self.assertEqual(self.clipboard("formats"), offered)
        # Once the owner answers, its text is there as it offered it.
        owner.stdin.write(b"\n")
        owner.stdin.flush()
        self.assertEqual(owner.wait(timeout=60), 0)
        self.assertEqual(self.clipboard_now()[0], "迟迟不给的文字".encode())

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
