"""Builds the package tarnwick_pak from tarnwick_pak.py and the reader
library shipped with it: ../libtarnwick_reader.so in lib/python/ of the
Linux tarball, x64/ and x86/tarnwick_reader.dll in reader/ of the Windows zip.
The wrapper finds the library beside itself once installed."""
import os

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = os.path.dirname(os.path.abspath(__file__))
LIBRARIES = [
    ("..", "libtarnwick_reader.so", ""),
    ("..", "libtarnwick_reader.dylib", ""),
    ("x64", "tarnwick_reader.dll", "x64"),
    ("x86", "tarnwick_reader.dll", "x86"),
]


class BuildPackage(build_py):
    def run(self):
        package = os.path.join(self.build_lib, "tarnwick_pak")
        self.mkpath(package)
        self.copy_file(os.path.join(HERE, "tarnwick_pak.py"), os.path.join(package, "__init__.py"))
        found = [(folder, name, into) for folder, name, into in LIBRARIES
                 if os.path.isfile(os.path.join(HERE, folder, name))]
        if not found:
            raise SystemExit("setup.py: no reader library beside " + HERE)
        for folder, name, into in found:
            self.mkpath(os.path.join(package, into))
            self.copy_file(os.path.join(HERE, folder, name), os.path.join(package, into, name))


class WithLibrary(Distribution):
    # Python to build, with no module listed; and a wheel that carries a
    # native library is tied to its platform.
    def has_pure_modules(self):
        return True

    def has_ext_modules(self):
        return True


setup(cmdclass={"build_py": BuildPackage}, distclass=WithLibrary)
