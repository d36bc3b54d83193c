"""Checks both Windows builds from their files (the 32-bit one cannot run
here): headers and flags, imports, and every resource with its type, id,
language and content.

    /usr/bin/python3 tests/app/test_executables.py   (after presets win32 and win64)
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

import pefile

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
BUILDS = {"win32": (0x14C, "x86"), "win64": (0x8664, "amd64")}
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "shell32.dll", "ole32.dll",
               "msvcrt.dll", "advapi32.dll"}
RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST, RT_DLGINIT = 3, 5, 14, 16, 24, 240


def cache_value(build, name):
    with open(os.path.join(ROOT, "build", build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(rf"^{name}:\w+=(.*)$", line.rstrip("\n"))
            if m:
                return m.group(1)
    raise KeyError(name)


def resources(pe):
    """{(type, id, language): bytes}; named types by name."""
    found = {}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        kind = str(t.name) if t.name is not None else t.id
        for e in t.directory.entries:
            for lang in e.directory.entries:
                d = lang.data.struct
                found[(kind, e.id, lang.id)] = pe.get_data(d.OffsetToData, d.Size)
    return found


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.at)
        self.at += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def sz_or_ord(self):
        first = self.take("H")
        if first == 0xFFFF:
            return self.take("H")
        if first == 0:
            return ""
        chars = [first]
        while (c := self.take("H")) != 0:
            chars.append(c)
        return struct.pack(f"<{len(chars)}H", *chars).decode("utf-16-le")

    def align(self):
        self.at = (self.at + 3) & ~3


def parse_dialog(data):
    r = Reader(data)
    d = dict(zip(("version", "signature", "help_id", "ex_style", "style", "count", "x", "y", "cx", "cy"),
                 r.take("HHIIIHhhhh")))
    d["menu"], d["class"], d["caption"] = r.sz_or_ord(), r.sz_or_ord(), r.sz_or_ord()
    d["point_size"], d["weight"], d["italic"], d["charset"] = r.take("HHBB")
    d["font"] = r.sz_or_ord()
    d["controls"] = []
    for _ in range(d["count"]):
        r.align()
        c = dict(zip(("help_id", "ex_style", "style", "x", "y", "cx", "cy", "id"), r.take("IIIhhhhI")))
        c["class"], c["text"] = r.sz_or_ord(), r.sz_or_ord()
        c["extra"] = r.take("H")
        r.at += c["extra"]
        d["controls"].append(c)
    return d


class Executables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.builds = []
        for build, (machine, arch) in BUILDS.items():
            pe = pefile.PE(os.path.join(ROOT, "build", build, "Pennwick.exe"))
            cls.builds.append((build, machine, arch, pe, resources(pe)))

    def test_headers(self):
        for build, machine, _, pe, _ in self.builds:
            with self.subTest(build=build):
                self.assertEqual(pe.FILE_HEADER.Machine, machine)
                opt = pe.OPTIONAL_HEADER
                self.assertEqual(opt.Subsystem, 2)  # graphical
                self.assertEqual((opt.MajorSubsystemVersion, opt.MinorSubsystemVersion), (6, 0))
                for flag in (0x0040, 0x0100, 0x8000):  # dynamic base, NX compatible, terminal-server aware
                    self.assertTrue(opt.DllCharacteristics & flag, hex(flag))
                self.assertGreater(opt.DATA_DIRECTORY[5].Size, 0, "relocatable: has base relocations")

    def test_imports_only_system_dlls_with_a_unicode_start_up(self):
        for build, _, _, pe, _ in self.builds:
            with self.subTest(build=build):
                dlls = {e.dll.decode().lower() for e in pe.DIRECTORY_ENTRY_IMPORT}
                self.assertLessEqual(dlls, SYSTEM_DLLS)
                names = {i.name for e in pe.DIRECTORY_ENTRY_IMPORT for i in e.imports if i.name}
                self.assertIn(b"__wgetmainargs", names)  # the wide-character start-up
                self.assertNotIn(b"__getmainargs", names)

    def test_formatter_carries_no_locale_facets(self):
        # std::locale, iostreams and std::filesystem::path bring the C++
        # library's facets (some 400 KiB, time_get among them) into the
        # statically linked program; the formatter needs none of them.
        for build in BUILDS:
            with self.subTest(build=build):
                with open(os.path.join(ROOT, "build", build, "pennwick-format.exe"), "rb") as f:
                    self.assertNotIn(b"time_get", f.read())

    def test_resource_list(self):
        for build, _, _, _, res in self.builds:
            with self.subTest(build=build):
                self.assertEqual(set(res), {
                    ("AFX_DIALOG_LAYOUT", 102, 2052), (RT_ICON, 1, 2052), (RT_DIALOG, 102, 2052),
                    (RT_GROUP_ICON, 128, 2052), (RT_VERSION, 1, 2052), (RT_MANIFEST, 1, 1033),
                    (RT_DLGINIT, 102, 2052)})

    def test_dialog_template(self):
        for build, _, _, _, res in self.builds:
            with self.subTest(build=build):
                d = parse_dialog(res[(RT_DIALOG, 102, 2052)])
                self.assertEqual((d["version"], d["signature"], d["help_id"]), (1, 0xFFFF, 0))
                self.assertEqual((d["ex_style"], d["style"]), (0x00040000, 0x90CE0048))
                self.assertEqual((d["x"], d["y"], d["cx"], d["cy"], d["count"]), (0, 0, 293, 267, 4))
                self.assertEqual((d["menu"], d["class"], d["caption"]), ("", "", "软文格式化工具"))
                self.assertEqual((d["point_size"], d["weight"], d["italic"], d["charset"], d["font"]),
                                 (9, 0, 0, 1, "MS Shell Dlg"))
                caption = cache_value(build, "PENNWICK_LINK_CAPTION")
                expected = [
                    (1000, 0x0081, 0x50A11044, (7, 22, 279, 229), ""),
                    (1001, 0x0080, 0x50010000, (7, 7, 85, 14), "格式化为QQ空间格式"),
                    (1002, 0x0080, 0x50010000, (92, 7, 85, 14), "格式化为通常BLOG格式"),
                    (1004, "MfcLink", 0x50010000, (7, 252, 279, 14), caption),
                ]
                for c, (cid, cls, style, rect, text) in zip(d["controls"], expected):
                    self.assertEqual((c["id"], c["class"], c["style"], (c["x"], c["y"], c["cx"], c["cy"]), c["text"]),
                                     (cid, cls, style, rect, text))
                    self.assertEqual((c["help_id"], c["ex_style"], c["extra"]), (0, 0, 0))

    def test_link_init_record_and_layout(self):
        for build, _, _, _, res in self.builds:
            with self.subTest(build=build):
                url = cache_value(build, "PENNWICK_LINK_URL").encode()
                data = (b"<MFCLink_Url>" + url + b"</MFCLink_Url><MFCLink_UrlPrefix></MFCLink_UrlPrefix>"
                        b"<MFCLink_Tooltip></MFCLink_Tooltip><MFCLink_FullTextTooltip>FALSE</MFCLink_FullTextTooltip>")
                self.assertEqual(len(data), 157 + len(url))
                self.assertEqual(res[(RT_DLGINIT, 102, 2052)], struct.pack("<HHI", 1004, 0x037C, len(data)) + data + b"\0\0")
                self.assertEqual(res[("AFX_DIALOG_LAYOUT", 102, 2052)], b"\0\0")

    def test_icon(self):
        for build, _, _, _, res in self.builds:
            with self.subTest(build=build):
                group = res[(RT_GROUP_ICON, 128, 2052)]
                self.assertEqual(struct.unpack_from("<HHH", group), (0, 1, 1))
                width, height, colours, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6)
                self.assertEqual((width, height, colours, planes, bits, icon_id), (32, 32, 0, 1, 32, 1))
                image = res[(RT_ICON, 1, 2052)]
                self.assertEqual(len(image), size)
                header = struct.unpack_from("<IiiHHI", image)
                self.assertEqual(header, (40, 32, 64, 1, 32, 0))
                pixels, mask = image[40:40 + 32 * 32 * 4], image[40 + 32 * 32 * 4:]
                self.assertTrue(all(a == 0xFF for a in pixels[3::4]), "every pixel fully opaque")
                self.assertEqual(mask, bytes(32 * 4))
                with open(os.path.join(ROOT, "app", "pennwick.ico"), "rb") as f:
                    self.assertEqual(image, f.read()[22:], "the icon the generator drew")

    def test_generator_redraws_the_committed_icon(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "icon.ico")
            subprocess.run([sys.executable, os.path.join(ROOT, "tools", "make_icon.py"), out], check=True)
            with open(out, "rb") as drawn, open(os.path.join(ROOT, "app", "pennwick.ico"), "rb") as committed:
                self.assertEqual(drawn.read(), committed.read())

    def test_manifest(self):
        with open(os.path.join(ROOT, "app", "pennwick.manifest.in"), "rb") as f:
            template = f.read()
        for build, _, arch, _, res in self.builds:
            with self.subTest(build=build):
                manifest = res[(RT_MANIFEST, 1, 1033)]
                self.assertTrue(manifest.startswith(b"\xef\xbb\xbf"))
                self.assertEqual(manifest, template.replace(b"@PENNWICK_MANIFEST_ARCH@", arch.encode()))
                text = manifest.decode("utf-8-sig")
                self.assertIn(f'processorArchitecture="{arch}"', text)
                self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', text)
                self.assertIn('level="asInvoker" uiAccess="false"', text)
                self.assertIn('<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>', text)
                self.assertNotIn("supportedOS", text)

    def test_version_block(self):
        for build, _, _, pe, _ in self.builds:
            with self.subTest(build=build):
                fixed = pe.VS_FIXEDFILEINFO[0]
                self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010000, 0x00000001))
                self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00010000, 0x00000001))
                self.assertEqual((fixed.FileFlagsMask, fixed.FileFlags, fixed.FileOS), (0x3F, 0, 0x00040004))
                self.assertEqual((fixed.FileType, fixed.FileSubtype, fixed.FileDateMS, fixed.FileDateLS), (1, 0, 0, 0))
                tables = [t for info in pe.FileInfo[0] if info.Key == b"StringFileInfo" for t in info.StringTable]
                self.assertEqual([t.LangID for t in tables], [b"080404B0"])
                entries = [(k.decode(), v.decode()) for k, v in tables[0].entries.items()]
                self.assertEqual([k for k, _ in entries], [
                    "CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                    "OriginalFilename", "ProductName", "ProductVersion"])
                values = dict(entries)
                self.assertEqual((values["FileDescription"], values["FileVersion"], values["InternalName"],
                                  values["OriginalFilename"], values["ProductVersion"]),
                                 ("Pennwick", "1.0.0.1", "Pennwick.exe", "Pennwick.exe", "1.0.0.1"))
                self.assertTrue(values["CompanyName"] and values["LegalCopyright"] and values["ProductName"])
                translations = [v for info in pe.FileInfo[0] if info.Key == b"VarFileInfo" for v in info.Var]
                self.assertEqual(translations[0].entry, {b"Translation": "0x0804 0x04b0"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
