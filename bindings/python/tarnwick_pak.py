"""Reads Tarnwick .pak packages through the C interface of the reader library.

    import tarnwick_pak
    with tarnwick_pak.Package("data.pak") as pak:
        data = pak.read("ui/button.png")

The shared library (libtarnwick_reader.so, tarnwick_reader.dll) is looked for
beside this file (on Windows in x64/ or x86/ beside it, by the interpreter's
bitness), in .. (lib/python/ in the Linux tarball), ../lib and ../../lib from
it, then by the system; TARNWICK_READER_LIBRARY names it outright.

A Package may be shared by threads: calls run concurrently, close() waits for
the calls in flight, and every call after it raises PackageError.
"""
import ctypes
import operator
import os
import struct
import sys
import threading
import weakref

__all__ = ["Package", "PackageError", "load_library"]

_WINDOWS = sys.platform == "win32"


class PackageError(Exception):
    """A package that could not be opened or read, or one already closed."""


def _candidates():
    named = os.environ.get("TARNWICK_READER_LIBRARY")
    if named:
        yield named
        return
    if _WINDOWS:
        file_name = "tarnwick_reader.dll"
    elif sys.platform == "darwin":
        file_name = "libtarnwick_reader.dylib"
    else:
        file_name = "libtarnwick_reader.so"
    here = os.path.dirname(os.path.abspath(__file__))
    folders = [here]
    if _WINDOWS:
        folders.insert(0, os.path.join(here, "x64" if struct.calcsize("P") == 8 else "x86"))
    folders += [os.path.join(here, ".."), os.path.join(here, "..", "lib"), os.path.join(here, "..", "..", "lib")]
    for folder in folders:
        path = os.path.normpath(os.path.join(folder, file_name))
        if os.path.exists(path):
            yield path
    yield file_name


_library = None
_library_lock = threading.Lock()


def load_library():
    """The C library with its functions typed; loaded once."""
    global _library
    with _library_lock:
        if _library is None:
            _library = _load()
        return _library


def _load():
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
    if _WINDOWS:
        lib.tarnwick_pak_open_w.argtypes = [ctypes.c_wchar_p, ctypes.c_char_p, ctypes.c_size_t]
        lib.tarnwick_pak_open_w.restype = handle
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
    return lib


def _name_bytes(name):
    # ctypes would stop at a NUL and look up what comes before it.
    raw = name if isinstance(name, bytes) else name.encode("utf-8", "surrogatepass")
    if b"\0" in raw:
        raise ValueError("embedded null character in the name %r" % (name,))
    return raw


def _path_argument(path):
    path = os.fspath(path)
    if ("\0" if isinstance(path, str) else b"\0") in path:
        raise ValueError("embedded null byte in the path %r" % (path,))
    # Windows paths go as UTF-16, lone surrogates and all; elsewhere as the
    # bytes the system names them by.
    return os.fsdecode(path) if _WINDOWS else os.fsencode(path)


class _Handle:
    """The C handle and the calls in flight on it: close waits for those to
    finish, so no thread is ever inside the library with a freed package."""

    def __init__(self, lib, pointer):
        self.lib = lib
        self.pointer = pointer
        self.calls = 0
        self.idle = threading.Condition(threading.Lock())

    def enter(self):
        with self.idle:
            if not self.pointer:
                raise PackageError("the package is closed")
            self.calls += 1
            return self.pointer

    def leave(self):
        with self.idle:
            self.calls -= 1
            if self.calls == 0:
                self.idle.notify_all()

    def close(self):
        with self.idle:
            pointer, self.pointer = self.pointer, None
            while self.calls:
                self.idle.wait()
        if pointer:
            self.lib.tarnwick_pak_close(pointer)


class Package:
    """An open, verified package. Use it in a with block, or call close();
    one dropped without either is closed when it is collected."""

    def __init__(self, path):
        argument = _path_argument(path)
        lib = load_library()
        error = ctypes.create_string_buffer(1024)
        open_call = lib.tarnwick_pak_open_w if _WINDOWS else lib.tarnwick_pak_open
        pointer = open_call(argument, error, len(error))
        if not pointer:
            raise PackageError(error.value.decode("utf-8", "replace"))
        self._handle = _Handle(lib, pointer)
        self._close = weakref.finalize(self, self._handle.close)
        # Both are fixed once open, and bound every index checked below.
        self._count = lib.tarnwick_pak_count(pointer)
        self._key = lib.tarnwick_pak_key(pointer)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        """Waits for calls in flight on other threads, then frees the package."""
        self._close()

    def _call(self, function, *args):
        pointer = self._handle.enter()
        try:
            return function(pointer, *args)
        finally:
            self._handle.leave()

    def _opened(self):
        self._handle.enter()
        self._handle.leave()

    def __len__(self):
        self._opened()
        return self._count

    @property
    def key(self):
        self._opened()
        return self._key

    def _index(self, index):
        if index is None:
            raise KeyError("no entry of that name (find gave None)")
        index = operator.index(index)
        if not 0 <= index < self._count:
            raise IndexError("no entry %d in a package of %d" % (index, self._count))
        return index

    def find(self, name, ignore_case=False):
        """The index of the first entry named name ('/' or '\\'), or None."""
        index = self._call(self._handle.lib.tarnwick_pak_find, _name_bytes(name), 1 if ignore_case else 0)
        return None if index < 0 else index

    def _entry(self, index_or_name):
        if isinstance(index_or_name, (str, bytes)):
            index = self.find(index_or_name)
            if index is None:
                raise KeyError(index_or_name)
            return index
        return self._index(index_or_name)

    def name(self, index):
        """The entry's name as stored, with '\\'."""
        index = self._index(index)
        pointer = self._handle.enter()
        try:
            # Valid only until close, which waits for this call.
            return self._handle.lib.tarnwick_pak_name(pointer, index).decode("utf-8")
        finally:
            self._handle.leave()

    def names(self):
        """Every entry's name as stored, in directory order."""
        return [self.name(index) for index in range(len(self))]

    def size(self, index_or_name):
        return self._call(self._handle.lib.tarnwick_pak_size, self._entry(index_or_name))

    def read(self, index_or_name, start=0, size=None):
        """The entry's bytes, unscrambled: all of them, or size bytes from start."""
        index = self._entry(index_or_name)
        start = operator.index(start)
        whole = self.size(index)
        size = whole - start if size is None else operator.index(size)
        if start < 0 or size < 0 or start + size > whole:
            raise ValueError("bytes %d to %d are outside entry %d of %d bytes" % (start, start + size, index, whole))
        buffer = ctypes.create_string_buffer(size if size > 0 else 1)
        if self._call(self._handle.lib.tarnwick_pak_read, index, start, buffer, size) != 0:
            raise PackageError("bytes %d to %d of entry %d cannot be read" % (start, start + size, index))
        return buffer.raw[:size]
