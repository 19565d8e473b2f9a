"""The Python wrapper over the C interface, against packages that
tarnwick-cli packs and against damaged ones.

    TARNWICK_CLI=... TARNWICK_READER_LIBRARY=... python3 -m unittest tests/python/test_tarnwick_pak.py
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "bindings", "python"))

import tarnwick_pak  # noqa: E402

FILES = {
    "ui/button.png": b"\x89PNG button",
    "ui/Button.png.bak": b"older",
    "音效/爆炸.wav": b"RIFF boom" * 100,
    "empty.txt": b"",
}
PASSWORD = "秘密"


class PackedByTheCli(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tarnwick-python-")
        game = os.path.join(cls.work, "game")
        for name, data in FILES.items():
            path = os.path.join(game, *name.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(data)
        cls.package = os.path.join(cls.work, "资源.pak")
        subprocess.run([os.environ["TARNWICK_CLI"], "pack", game, "-o", cls.package, "--password-stdin"],
                       input=(PASSWORD + "\n").encode("utf-8"), check=True, stdout=subprocess.DEVNULL)
        with open(cls.package, "rb") as package:
            cls.bytes = package.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_finds_and_reads_every_entry_by_either_separator(self):
        with tarnwick_pak.Package(self.package) as pak:
            self.assertEqual(len(pak), len(FILES))
            self.assertEqual(sorted(pak.names()), sorted(name.replace("/", "\\") for name in FILES))
            units = PASSWORD.encode("utf-16-le")
            self.assertEqual(pak.key, sum(units[i] | units[i + 1] << 8 for i in range(0, len(units), 2)))
            for name, data in FILES.items():
                with self.subTest(name=name):
                    for spelling in (name, name.replace("/", "\\")):
                        index = pak.find(spelling)
                        self.assertIsNotNone(index)
                        self.assertEqual(pak.name(index), name.replace("/", "\\"))
                        self.assertEqual(pak.read(index), data)
                        self.assertEqual(pak.read(spelling), data)

    def test_case_counts_unless_asked_otherwise(self):
        with tarnwick_pak.Package(self.package) as pak:
            self.assertIsNone(pak.find("UI/BUTTON.PNG"))
            self.assertEqual(pak.find("UI/BUTTON.PNG", ignore_case=True), pak.find("ui/button.png"))
            self.assertEqual(pak.find("音效/爆炸.WAV", ignore_case=True), pak.find("音效\\爆炸.wav"))
            self.assertIsNone(pak.find("ui/button"))

    def test_ranges_inside_an_entry_read_and_others_are_refused(self):
        with tarnwick_pak.Package(self.package) as pak:
            index = pak.find("音效/爆炸.wav")
            whole = FILES["音效/爆炸.wav"]
            for start, size in ((0, 4), (5, 9), (len(whole) - 1, 1), (len(whole), 0)):
                with self.subTest(start=start, size=size):
                    self.assertEqual(pak.read(index, start, size), whole[start:start + size])
            for start, size in ((len(whole), 1), (1, len(whole)), (2 ** 63, 1)):
                with self.subTest(start=start, size=size):
                    with self.assertRaises(tarnwick_pak.PackageError):
                        pak.read(index, start, size)
            for bad in (-1, len(pak), 2 ** 31 - 1):
                with self.assertRaises(IndexError):
                    pak.name(bad)
                with self.assertRaises(IndexError):
                    pak.size(bad)

    def test_a_closed_package_refuses_calls(self):
        with tarnwick_pak.Package(self.package) as pak:
            pass
        with self.assertRaises(tarnwick_pak.PackageError):
            pak.find("ui/button.png")
        pak.close()

    def test_every_cut_of_the_package_is_refused_with_a_reason(self):
        cut_path = os.path.join(self.work, "cut.pak")
        for length in sorted(set(range(0, len(self.bytes), 7)) | {len(self.bytes) - 1}):
            with open(cut_path, "wb") as out:
                out.write(self.bytes[:length])
            with self.subTest(length=length):
                with self.assertRaises(tarnwick_pak.PackageError) as caught:
                    tarnwick_pak.Package(cut_path)
                self.assertIn(cut_path, str(caught.exception))


class RefusedPackages(unittest.TestCase):
    def test_hostile_and_missing_packages_raise_with_the_reason(self):
        corpus = os.path.join(REPO, "tests", "fuzz", "corpus")
        cases = [
            (os.path.join(corpus, "huge-name-length.pak"), "name length"),
            (os.path.join(corpus, "missing.pak"), "cannot read"),
            (corpus, "not a regular file"),
        ]
        for path, reason in cases:
            with self.subTest(path=os.path.basename(path)):
                with self.assertRaises(tarnwick_pak.PackageError) as caught:
                    tarnwick_pak.Package(path)
                self.assertIn(reason, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
