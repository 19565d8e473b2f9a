"""Reads Tarnwick .pak packages through the C interface of the reader library.

    import tarnwick_pak
    with tarnwick_pak.Package("data.pak") as pak:
        data = pak.read(pak.find("ui/button.png"))

The shared library (libtarnwick_reader.so, tarnwick_reader.dll) is looked for
beside this file, in .. (lib/python/ in the Linux tarball), ../lib and
../../lib from it, then by the system; TARNWICK_READER_LIBRARY names it outright.
"""
import ctypes
import os
import sys

__all__ = ["Package", "PackageError", "load_library"]


class PackageError(Exception):
    """A package that could not be opened or read; the message says why."""


def _candidates():
    named = os.environ.get("TARNWICK_READER_LIBRARY")
    if named:
        yield named
        return
    if sys.platform == "win32":
        file_name = "tarnwick_reader.dll"
    elif sys.platform == "darwin":
        file_name = "libtarnwick_reader.dylib"
    else:
        file_name = "libtarnwick_reader.so"
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (here, os.path.join(here, ".."), os.path.join(here, "..", "lib"), os.path.join(here, "..", "..", "lib")):
        path = os.path.normpath(os.path.join(folder, file_name))
        if os.path.exists(path):
            yield path
    yield file_name


_library = None


def load_library():
    """The C library with its functions typed; loaded once."""
    global _library
    if _library is not None:
        return _library
    errors = []
    for candidate in _candidates():
        try:
            lib = ctypes.CDLL(candidate)
            break
        except OSError as error:
            errors.append("%s: %s" % (candidate, error))
    else:
        raise OSError("cannot load the Tarnwick reader library (" + "; ".join(errors) + ")")
    handle = ctypes.c_void_p
    lib.tarnwick_pak_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.tarnwick_pak_open.restype = handle
    lib.tarnwick_pak_close.argtypes = [handle]
    lib.tarnwick_pak_close.restype = None
    lib.tarnwick_pak_count.argtypes = [handle]
    lib.tarnwick_pak_count.restype = ctypes.c_int32
    lib.tarnwick_pak_key.argtypes = [handle]
    lib.tarnwick_pak_key.restype = ctypes.c_int32
    lib.tarnwick_pak_find.argtypes = [handle, ctypes.c_char_p, ctypes.c_int]
    lib.tarnwick_pak_find.restype = ctypes.c_int32
    lib.tarnwick_pak_name.argtypes = [handle, ctypes.c_int32]
    lib.tarnwick_pak_name.restype = ctypes.c_char_p
    lib.tarnwick_pak_size.argtypes = [handle, ctypes.c_int32]
    lib.tarnwick_pak_size.restype = ctypes.c_int64
    lib.tarnwick_pak_read.argtypes = [handle, ctypes.c_int32, ctypes.c_uint64, ctypes.c_void_p, ctypes.c_size_t]
    lib.tarnwick_pak_read.restype = ctypes.c_int
    _library = lib
    return lib


def _utf8(text):
    return os.fsencode(text) if not isinstance(text, str) else text.encode("utf-8", "surrogatepass")


class Package:
    """An open, verified package. Use it in a with block, or call close()."""

    def __init__(self, path):
        self._lib = load_library()
        error = ctypes.create_string_buffer(1024)
        path_bytes = os.fsencode(path) if not isinstance(path, str) else path.encode("utf-8")
        self._handle = self._lib.tarnwick_pak_open(path_bytes, error, len(error))
        if not self._handle:
            raise PackageError(error.value.decode("utf-8", "replace"))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __len__(self):
        return self._lib.tarnwick_pak_count(self._handle) if self._handle else 0

    def close(self):
        if self._handle:
            self._lib.tarnwick_pak_close(self._handle)
            self._handle = None

    def _open_handle(self):
        if not self._handle:
            raise PackageError("the package is closed")
        return self._handle

    @property
    def key(self):
        return self._lib.tarnwick_pak_key(self._open_handle())

    def find(self, name, ignore_case=False):
        """The index of the first entry named name ('/' or '\\'), or None."""
        index = self._lib.tarnwick_pak_find(self._open_handle(), _utf8(name), 1 if ignore_case else 0)
        return None if index < 0 else index

    def name(self, index):
        raw = self._lib.tarnwick_pak_name(self._open_handle(), index)
        if raw is None:
            raise IndexError("no entry %r" % (index,))
        return raw.decode("utf-8")

    def names(self):
        """Every entry's name as stored, in directory order."""
        return [self.name(index) for index in range(len(self))]

    def size(self, index):
        size = self._lib.tarnwick_pak_size(self._open_handle(), index)
        if size < 0:
            raise IndexError("no entry %r" % (index,))
        return size

    def read(self, index_or_name, start=0, size=None):
        """The entry's bytes, unscrambled: all of them, or size bytes from start."""
        index = index_or_name
        if isinstance(index_or_name, (str, bytes)):
            index = self.find(index_or_name)
            if index is None:
                raise KeyError(index_or_name)
        if size is None:
            size = self.size(index) - start
        if start < 0 or size < 0:
            raise PackageError("bytes %d to %d are outside entry %d" % (start, start + size, index))
        buffer = ctypes.create_string_buffer(size if size > 0 else 1)
        if self._lib.tarnwick_pak_read(self._open_handle(), index, start, buffer, size) != 0:
            raise PackageError("bytes %d to %d of entry %d cannot be read" % (start, start + size, index))
        return buffer.raw[:size]
