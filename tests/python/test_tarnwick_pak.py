"""The Python wrapper over the C interface, against packages that
tarnwick-cli packs and against damaged ones.

    TARNWICK_CLI=... TARNWICK_READER_LIBRARY=... python3 -m unittest tests/python/test_tarnwick_pak.py
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import textwrap
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
BINDINGS = os.path.join(REPO, "bindings", "python")
sys.path.insert(0, BINDINGS)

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
            for start, size in ((len(whole), 1), (1, len(whole)), (2 ** 63, 1), (-1, 1), (0, -1)):
                with self.subTest(start=start, size=size):
                    with self.assertRaises(ValueError):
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

    def run_python(self, script, *args):
        """Runs script in a fresh interpreter that imports the wrapper; a crash is its exit status."""
        prelude = "import sys\nsys.path.insert(0, %r)\nimport tarnwick_pak\n" % BINDINGS
        return subprocess.run([sys.executable, "-c", prelude + textwrap.dedent(script)] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)

    def test_misuse_raises_and_never_crashes(self):
        with tarnwick_pak.Package(self.package) as pak:
            first = pak.find("ui/button.png")
            rows = [
                ("name beyond 32 bits", lambda: pak.name(2 ** 32), IndexError),
                ("read beyond 32 bits", lambda: pak.read(2 ** 32), IndexError),
                ("size below -2**31", lambda: pak.size(-2 ** 32 + 1), IndexError),
                ("negative index", lambda: pak.read(-1), IndexError),
                ("offset beyond 64 bits", lambda: pak.read(first, 2 ** 64, 5), ValueError),
                ("size beyond 64 bits", lambda: pak.read(first, 0, 2 ** 64), ValueError),
                ("NUL in a name to read", lambda: pak.read("ui/button.png\0junk"), ValueError),
                ("NUL in a name to find", lambda: pak.find(b"ui/button.png\0"), ValueError),
                ("NUL in a path", lambda: tarnwick_pak.Package(self.package + "\0junk"), ValueError),
                ("NUL in a bytes path", lambda: tarnwick_pak.Package(os.fsencode(self.package) + b"\0"), ValueError),
                ("missing name", lambda: pak.read("ui/nope.png"), KeyError),
                ("index of a missing name", lambda: pak.read(pak.find("UI/Nope.png", ignore_case=True)), KeyError),
                ("size of a missing name", lambda: pak.size(pak.find("nope")), KeyError),
                ("a float as a name", lambda: pak.find(1.5), TypeError),
                ("None as a name", lambda: pak.find(None), TypeError),
                ("a bool as an index", lambda: pak.read(True), TypeError),
            ]
            for label, action, expected in rows:
                with self.subTest(label):
                    with self.assertRaises(expected):
                        action()
        # Each in its own interpreter: the old faults were a crash and
        # running out of descriptors.
        scripts = [
            ("closed while another thread reads", """
                import threading
                path, want = sys.argv[1], open(sys.argv[2], "rb").read()
                for round in range(300):
                    pak = tarnwick_pak.Package(path)
                    index = pak.find("音效/爆炸.wav")
                    outcome = []
                    def reader():
                        try:
                            while True:
                                if pak.read(index) != want or pak.name(index) != "音效\\爆炸.wav":
                                    outcome.append("wrong bytes")
                                    return
                        except tarnwick_pak.PackageError:
                            outcome.append("closed")
                    threads = [threading.Thread(target=reader) for _ in range(2)]
                    for thread in threads:
                        thread.start()
                    pak.close()
                    for thread in threads:
                        thread.join()
                    assert outcome == ["closed", "closed"], outcome
                print("ok")
            """),
            ("2000 packages never closed, 64 descriptors", """
                import resource
                soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
                resource.setrlimit(resource.RLIMIT_NOFILE, (64, hard))
                want = open(sys.argv[2], "rb").read()
                for _ in range(2000):
                    assert tarnwick_pak.Package(sys.argv[1]).read("音效/爆炸.wav") == want
                print("ok")
            """),
        ]
        expected_path = os.path.join(self.work, "boom.wav")
        with open(expected_path, "wb") as out:
            out.write(FILES["音效/爆炸.wav"])
        for label, script in scripts:
            with self.subTest(label):
                done = self.run_python(script, self.package, expected_path)
                self.assertEqual((done.returncode, done.stdout.decode("utf-8", "replace").strip()), (0, "ok"))

    @unittest.skipUnless(sys.platform.startswith("linux"), "names any bytes but NUL and '/'")
    def test_paths_as_the_system_names_them(self):
        # Bytes that are not UTF-8 come back from os.listdir() as surrogates.
        folder = os.path.join(self.work, "paths")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(self.package, os.path.join(os.fsencode(folder), b"caf\xe9.pak"))
        (listed,) = os.listdir(folder)
        for path in (os.path.join(folder, listed), pathlib.Path(folder, listed), os.fsencode(os.path.join(folder, listed))):
            with self.subTest(path=repr(path)):
                with tarnwick_pak.Package(path) as pak:
                    self.assertEqual(pak.read("ui/button.png"), FILES["ui/button.png"])

    def test_every_cut_of_the_package_is_refused_with_a_reason(self):
        cut_path = os.path.join(self.work, "cut.pak")
        for length in sorted(set(range(0, len(self.bytes), 7)) | {len(self.bytes) - 1}):
            with open(cut_path, "wb") as out:
                out.write(self.bytes[:length])
            with self.subTest(length=length):
                with self.assertRaises(tarnwick_pak.PackageError) as caught:
                    tarnwick_pak.Package(cut_path)
                self.assertIn(cut_path, str(caught.exception))


class MountedTree(unittest.TestCase):
    """A base package, a patch over it and a loose folder over both."""

    LAYERS = {
        "base": {"ui/button.png": b"base button", "ui/icon.png": b"base icon", "only/base.txt": b"base only"},
        "patch": {"ui/button.png": b"patch button", "ui/new.png": b"patch new"},
        "loose": {"ui/icon.png": b"loose icon"},
    }

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tarnwick-mounts-")
        cls.paths = {}
        for layer, files in cls.LAYERS.items():
            folder = os.path.join(cls.work, layer)
            for name, data in files.items():
                path = os.path.join(folder, *name.split("/"))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as out:
                    out.write(data)
            cls.paths[layer] = folder
            if layer != "loose":
                cls.paths[layer] = os.path.join(cls.work, layer + ".pak")
                subprocess.run([os.environ["TARNWICK_CLI"], "pack", folder, "-o", cls.paths[layer],
                                "--password-stdin"], input=b"k\n", check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def mounted(self, *layers):
        mounts = tarnwick_pak.Mounts()
        self.addCleanup(mounts.close)
        for layer in layers:
            self.assertTrue(mounts.mount(pathlib.Path(self.paths[layer])))
        return mounts

    def test_the_newest_mount_wins_and_unmounting_uncovers(self):
        mounts = self.mounted("base", "patch", "loose")
        self.assertEqual(len(mounts), 3)
        rows = [
            ("ui/button.png", b"patch button", "patch"),
            ("ui\\icon.png", b"loose icon", "loose"),
            ("ONLY/Base.TXT", b"base only", "base"),
            ("ui/new.png", b"patch new", "patch"),
        ]
        for name, data, layer in rows:
            with self.subTest(name=name):
                self.assertEqual(mounts.read(name, ignore_case=True), data)
                self.assertEqual(mounts.size(name, ignore_case=True), len(data))
                self.assertEqual(mounts.read(name, 1, 3, ignore_case=True), data[1:4])
                path, entry = mounts.find(name, ignore_case=True)
                self.assertEqual(os.path.normpath(path), os.path.normpath(self.paths[layer]))
                self.assertEqual(entry is None, layer == "loose")
        self.assertEqual(mounts.list("ui"), [("button.png", False), ("icon.png", False), ("new.png", False)])
        self.assertEqual(mounts.list(), [("only", True), ("ui", True)])
        self.assertEqual([mounts.exists(n) for n in ("ui", "ui/icon.png", "ui/nope")], ["folder", "file", None])
        mounts.unmount(self.paths["loose"])
        self.assertEqual(mounts.read("ui/icon.png"), b"base icon")
        mounts.unmount(self.paths["patch"])
        self.assertEqual((mounts.read("ui/button.png"), mounts.exists("ui/new.png")), (b"base button", None))

    def test_lowest_already_mounted_and_mount_points(self):
        mounts = self.mounted("patch")
        self.assertTrue(mounts.mount(self.paths["base"], lowest=True))
        self.assertFalse(mounts.mount(self.paths["base"]))
        self.assertEqual(mounts.read("ui/button.png"), b"patch button")
        self.assertEqual(mounts.read("only/base.txt"), b"base only")
        self.assertTrue(mounts.mount(self.paths["loose"], point="mods/hats"))
        self.assertEqual(mounts.read("mods/hats/ui/icon.png"), b"loose icon")
        self.assertEqual(mounts.read("ui/icon.png"), b"base icon")

    def test_misuse_raises_and_never_crashes(self):
        mounts = self.mounted("base", "patch")
        rows = [
            ("NUL in a name", lambda: mounts.read("ui/button.png\0junk"), ValueError),
            ("NUL in a folder to list", lambda: mounts.list(b"ui\0"), ValueError),
            ("NUL in a mount point", lambda: mounts.mount(self.paths["loose"], point="a\0b"), ValueError),
            ("NUL in a path", lambda: mounts.mount(self.paths["loose"] + "\0junk"), ValueError),
            ("missing name to read", lambda: mounts.read("ui/nope.png"), KeyError),
            ("missing name's size", lambda: mounts.size("ui/nope.png"), KeyError),
            ("missing folder to list", lambda: mounts.list("nope"), KeyError),
            ("a file is no folder", lambda: mounts.list("ui/button.png"), KeyError),
            ("unmounting what is not mounted", lambda: mounts.unmount(self.paths["loose"]), KeyError),
            ("range past the end", lambda: mounts.read("ui/button.png", 5, 100), ValueError),
            ("offset beyond 64 bits", lambda: mounts.read("ui/button.png", 2 ** 64, 1), ValueError),
            ("negative size", lambda: mounts.read("ui/button.png", 0, -1), ValueError),
            ("a package that is not there", lambda: mounts.mount(os.path.join(self.work, "nope.pak")),
             tarnwick_pak.PackageError),
            ("an int as a name", lambda: mounts.read(5), TypeError),
            ("None as a folder", lambda: mounts.list(None), TypeError),
            ("an int as a mount point", lambda: mounts.mount(self.paths["loose"], point=5), TypeError),
        ]
        for label, action, expected in rows:
            with self.subTest(label):
                with self.assertRaises(expected):
                    action()
        self.assertEqual(len(mounts), 2)
        mounts.close()
        for call in (lambda: mounts.read("ui/button.png"), lambda: len(mounts), lambda: mounts.list(),
                     lambda: mounts.mount(self.paths["loose"])):
            with self.assertRaises(tarnwick_pak.PackageError):
                call()

    def test_reads_give_one_file_whole_while_another_thread_mounts(self):
        # The patch's file is one byte longer than the base's: a size taken
        # from one and bytes from the other would be cut or mixed.
        mounts = self.mounted("base")
        allowed = {b"base button", b"patch button"}
        seen, wrong = set(), []
        stop = threading.Event()

        def reader():
            while not stop.is_set():
                whole = mounts.read("ui/button.png")
                tail = mounts.read("ui/button.png", 5)
                seen.add(whole)
                if whole not in allowed or tail not in (b"button", b" button"):
                    wrong.append((whole, tail))

        threads = [threading.Thread(target=reader) for _ in range(2)]
        for thread in threads:
            thread.start()
        try:
            for _ in range(1500):
                mounts.mount(self.paths["patch"])
                mounts.unmount(self.paths["patch"])
        finally:
            stop.set()
            for thread in threads:
                thread.join()
        self.assertEqual(wrong[:3], [])
        self.assertEqual(seen, allowed)

    def test_a_loose_file_written_while_read_whole(self):
        # Between the C calls the file grows (a log being written) or shrinks:
        # each read gives what one call saw, in a bounded number of calls.
        folder = tempfile.mkdtemp(dir=self.work)
        path = os.path.join(folder, "log.txt")
        for name, data in (("log.txt", b"0123456789"), ("empty.txt", b"")):
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
        mounts = tarnwick_pak.Mounts()
        self.addCleanup(mounts.close)
        mounts.mount(folder)
        real, calls, growing = mounts._handle.lib, [], [True]

        class Writing:
            def __getattr__(self, name):
                return getattr(real, name)

            def tarnwick_mounts_read_all(self, *args):
                calls.append(args[-1])
                if growing and len(calls) < 100:
                    with open(path, "ab") as out:
                        out.write(b"+")
                return real.tarnwick_mounts_read_all(*args)

        mounts._handle.lib = Writing()
        data = mounts.read("log.txt")
        self.assertEqual(data, b"0123456789" + b"+" * len(calls))
        self.assertLessEqual(len(calls), 3)
        # Shrunk below the first guess: the bytes as the read found them.
        del growing[:]
        real_size = mounts.size
        mounts.size = lambda *args: real_size(*args) + 100
        with open(path, "wb") as out:
            out.write(b"short")
        self.assertEqual((mounts.read("log.txt"), mounts.read("log.txt", 2)), (b"short", b"ort"))
        self.assertEqual((mounts.read("empty.txt"), mounts.read("empty.txt", 0, 0)), (b"", b""))
        with self.assertRaises(ValueError):
            mounts.read("empty.txt", 1)

    def test_closed_while_other_threads_read_and_mount(self):
        script = """
            import threading
            base, patch, loose = sys.argv[1:4]
            for round in range(200):
                mounts = tarnwick_pak.Mounts()
                mounts.mount(base)
                mounts.mount(patch)
                outcome = []
                def reader():
                    try:
                        while True:
                            if mounts.read("ui/button.png") != b"patch button":
                                outcome.append("wrong bytes")
                                return
                    except tarnwick_pak.PackageError as error:
                        outcome.append("closed" if "closed" in str(error) else str(error))
                def mounter():
                    try:
                        while True:
                            mounts.mount(loose)
                            mounts.unmount(loose)
                    except tarnwick_pak.PackageError:
                        outcome.append("closed")
                threads = [threading.Thread(target=f) for f in (reader, reader, mounter)]
                for thread in threads:
                    thread.start()
                mounts.close()
                for thread in threads:
                    thread.join()
                assert outcome.count("closed") == 3, outcome
            print("ok")
        """
        prelude = "import sys\nsys.path.insert(0, %r)\nimport tarnwick_pak\n" % BINDINGS
        done = subprocess.run([sys.executable, "-c", prelude + textwrap.dedent(script), self.paths["base"],
                               self.paths["patch"], self.paths["loose"]], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        self.assertEqual((done.returncode, done.stdout.decode("utf-8", "replace").strip()), (0, "ok"))


@unittest.skipUnless(os.environ.get("TARNWICK_READER_PREFIX"), "TARNWICK_READER_PREFIX names no installed reader")
class InstalledWrapper(unittest.TestCase):
    """The wrapper as cmake --install lays it out, read through the docs' Python example."""

    def test_reads_from_pythonpath_and_once_installed_by_pip(self):
        prefix = os.environ["TARNWICK_READER_PREFIX"]
        work = tempfile.mkdtemp(prefix="tarnwick-pip-")
        self.addCleanup(shutil.rmtree, work)
        game = os.path.join(work, "game", "ui")
        os.makedirs(game)
        with open(os.path.join(game, "button.png"), "wb") as out:
            out.write(b"button")
        package = os.path.join(work, "data.pak")
        subprocess.run([os.environ["TARNWICK_CLI"], "pack", os.path.dirname(game), "-o", package, "--password-stdin"],
                       input=b"secret\n", check=True, stdout=subprocess.DEVNULL)
        python = wheel_building_python()
        if python is None:
            self.skipTest("no Python here whose pip and setuptools build wheels offline (scripts/setup installs them)")
        site = os.path.join(work, "site")
        subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-index",
                        "--target", site, os.path.join(prefix, "lib", "python")],
                       env=dict(os.environ, PIP_ROOT_USER_ACTION="ignore"), check=True)
        env = {key: value for key, value in os.environ.items()
               if key not in ("TARNWICK_READER_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
        example = os.path.join(REPO, "docs", "examples", "read_asset.py")
        runs = (("PYTHONPATH", sys.executable, os.path.join(prefix, "lib", "python")), ("pip --target", python, site))
        for label, interpreter, path in runs:
            with self.subTest(label):
                # From elsewhere, so that nothing of the prefix is found by accident.
                done = subprocess.run([interpreter, example, package, "ui/button.png"], cwd=work,
                                      env=dict(env, PYTHONPATH=path), stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT)
                self.assertEqual(done.stdout.decode("utf-8", "replace").strip(), "ui\\button.png 6 button")
        with self.subTest("the library is in the pip package"):
            self.assertTrue(os.path.isfile(os.path.join(site, "tarnwick_pak", "libtarnwick_reader.so")))


def wheel_building_python():
    """This interpreter, else the system's, when its setuptools can build a
    wheel with no network (older setuptools need the wheel package for it)."""
    probe = ("import importlib.util as u, sys\n"
             "sys.exit(0 if u.find_spec('pip') and u.find_spec('setuptools') and\n"
             "        (u.find_spec('wheel') or u.find_spec('setuptools.command.bdist_wheel')) else 1)")
    for python in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(python) and subprocess.run([python, "-c", probe], stderr=subprocess.DEVNULL).returncode == 0:
            return python
    return None


class ExtractNames(unittest.TestCase):
    def test_names_that_would_leave_the_folder_are_refused(self):
        refused = ["", "/abs.txt", "..\\..\\evil.txt", "C:\\Windows\\x.txt", "sub/nul.txt", "a\0b",
                   "trail.", "x\ud800", b"\xc0\xaf"]
        for name in refused:
            with self.subTest(name=name):
                self.assertIsInstance(tarnwick_pak.extract_refusal(name), str)
        for name in ["ui/button.png", "音效\\爆炸.wav", b"plain.txt", ".hidden", "a..b"]:
            with self.subTest(name=name):
                self.assertIsNone(tarnwick_pak.extract_refusal(name))
        self.assertIn("..", tarnwick_pak.extract_refusal("../x"))
        self.assertIsNone(tarnwick_pak.extract_refusal(pathlib.PurePosixPath("ui/button.png")))
        # bytes(5) is five NULs: no reason about the caller's name.
        for not_a_name in (5, True, None, [0]):
            with self.subTest(not_a_name=not_a_name):
                with self.assertRaises(TypeError):
                    tarnwick_pak.extract_refusal(not_a_name)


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
