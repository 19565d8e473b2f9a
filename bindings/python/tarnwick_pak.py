"""Reads Tarnwick .pak packages through the C interface of the reader library.

    import tarnwick_pak
    with tarnwick_pak.Package("data.pak") as pak:
        data = pak.read("ui/button.png")

The shared library (libtarnwick_reader.so, tarnwick_reader.dll) is looked for
beside this file (on Windows in x64/ or x86/ beside it, by the interpreter's
bitness), in .. (lib/python/ in the Linux tarball), ../lib and ../../lib from
it, then by the system; TARNWICK_READER_LIBRARY names it outright.

    with tarnwick_pak.Mounts() as mounts:
        for path in ("base.pak", "patch1.pak", "loose"):
            mounts.mount(path)              # the one mounted last wins
        data = mounts.read("ui/button.png")

A Package or Mounts may be shared by threads: calls run concurrently, close()
waits for the calls in flight, and every call after it raises PackageError.
"""
import ctypes
import operator
import os
import struct
import sys
import threading
import weakref

__all__ = ["Mounts", "Package", "PackageError", "extract_refusal", "load_library"]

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
    lib.tarnwick_pak_check_extract_name.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.tarnwick_pak_check_extract_name.restype = ctypes.c_int
    lib.tarnwick_mounts_create.argtypes = []
    lib.tarnwick_mounts_create.restype = handle
    lib.tarnwick_mounts_destroy.argtypes = [handle]
    lib.tarnwick_mounts_destroy.restype = None
    lib.tarnwick_mounts_add.argtypes = [handle, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p,
                                        ctypes.c_size_t]
    lib.tarnwick_mounts_add.restype = ctypes.c_int
    lib.tarnwick_mounts_remove.argtypes = [handle, ctypes.c_char_p]
    lib.tarnwick_mounts_remove.restype = ctypes.c_int
    lib.tarnwick_mounts_count.argtypes = [handle]
    lib.tarnwick_mounts_count.restype = ctypes.c_int32
    lib.tarnwick_mounts_find.argtypes = [handle, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t,
                                         ctypes.POINTER(ctypes.c_int32)]
    lib.tarnwick_mounts_find.restype = ctypes.c_int
    lib.tarnwick_mounts_size.argtypes = [handle, ctypes.c_char_p, ctypes.c_int]
    lib.tarnwick_mounts_size.restype = ctypes.c_int64
    lib.tarnwick_mounts_read.argtypes = [handle, ctypes.c_char_p, ctypes.c_int, ctypes.c_uint64, ctypes.c_void_p,
                                         ctypes.c_size_t]
    lib.tarnwick_mounts_read.restype = ctypes.c_int
    lib.tarnwick_mounts_read_all.argtypes = [handle, ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t]
    lib.tarnwick_mounts_read_all.restype = ctypes.c_int64
    lib.tarnwick_mounts_exists.argtypes = [handle, ctypes.c_char_p, ctypes.c_int]
    lib.tarnwick_mounts_exists.restype = ctypes.c_int
    lib.tarnwick_mounts_list.argtypes = [handle, ctypes.c_char_p, ctypes.c_int, _LIST_FN, ctypes.c_void_p]
    lib.tarnwick_mounts_list.restype = ctypes.c_int32
    return lib


# Every export is __cdecl, the callback too.
_LIST_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int)


def _name_bytes(name):
    if isinstance(name, str):
        raw = name.encode("utf-8", "surrogatepass")
    elif isinstance(name, (bytes, bytearray)):
        raw = bytes(name)
    else:
        raise TypeError("a name is a str or bytes, not %s" % type(name).__name__)
    # ctypes would stop at a NUL and look up what comes before it.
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


def _utf8_path_argument(path):
    # The mounts take only UTF-8 paths: on Windows a name with a lone
    # surrogate has none, and raises UnicodeEncodeError (a ValueError).
    path = _path_argument(path)
    return path.encode("utf-8") if _WINDOWS else path


def _utf8_path_result(raw):
    return raw.decode("utf-8", "replace") if _WINDOWS else os.fsdecode(raw)


def extract_refusal(name):
    """Why name may not be written as a file below a folder (an absolute path,
    a drive, a ".." part, a name Windows refuses), or None when it may: the
    rules tarnwick-cli extract applies. A package that opens may still hold
    such names."""
    if isinstance(name, os.PathLike):
        name = os.fspath(name)
    if isinstance(name, str):
        try:
            raw = name.encode("utf-8")
        except UnicodeEncodeError:
            return "it is not valid Unicode"
    elif isinstance(name, (bytes, bytearray, memoryview)):
        raw = bytes(name)
    else:
        # bytes(5) would be five NULs, and a reason that is not the caller's.
        raise TypeError("a name is a str or bytes, not %s" % type(name).__name__)
    if b"\0" in raw:
        return "it holds a character that Windows file names cannot have"
    reason = ctypes.create_string_buffer(256)
    if load_library().tarnwick_pak_check_extract_name(raw, reason, len(reason)) == 0:
        return None
    return reason.value.decode("utf-8", "replace")


class _Handle:
    """The C handle and the calls in flight on it: close waits for those to
    finish, so no thread is ever inside the library with a freed package."""

    def __init__(self, lib, pointer, free, what):
        self.lib = lib
        self.pointer = pointer
        self.free = free
        self.what = what
        self.calls = 0
        self.idle = threading.Condition(threading.Lock())

    def enter(self):
        with self.idle:
            if not self.pointer:
                raise PackageError(self.what + " closed")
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
            self.free(pointer)


class _Owner:
    """What Package and Mounts share: the handle, freed by close(), at the end
    of a with block, or when the object is collected."""

    def _adopt(self, lib, pointer, free, what):
        self._handle = _Handle(lib, pointer, free, what)
        self._close = weakref.finalize(self, self._handle.close)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        """Waits for calls in flight on other threads, then frees what is held."""
        self._close()

    def _call(self, function, *args):
        pointer = self._handle.enter()
        try:
            return function(pointer, *args)
        finally:
            self._handle.leave()


class Package(_Owner):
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
        self._adopt(lib, pointer, lib.tarnwick_pak_close, "the package is")
        # Both are fixed once open, and bound every index checked below.
        self._count = lib.tarnwick_pak_count(pointer)
        self._key = lib.tarnwick_pak_key(pointer)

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
        if isinstance(index, bool):
            # True would read entry 1: a test's result passed by mistake.
            raise TypeError("an entry is an index or a name, not a bool")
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


class Mounts(_Owner):
    """Packages and folders seen as one tree, the one mounted last winning
    where two provide a name. Use it in a with block, or call close(); one
    dropped without either is freed when it is collected. Mounting and
    unmounting may run on one thread while others read: a read sees the
    mounts before or after the change."""

    def __init__(self):
        lib = load_library()
        pointer = lib.tarnwick_mounts_create()
        if not pointer:
            raise MemoryError("no memory for a set of mounts")
        self._adopt(lib, pointer, lib.tarnwick_mounts_destroy, "the mounts are")

    def mount(self, path, point=None, lowest=False):
        """Mounts a package (verified whole) or a folder, its names below the
        folder point when given, above every mount so far or with lowest below
        them all. True when mounted, False when that path is mounted already;
        PackageError with the reason when it cannot be."""
        argument = _utf8_path_argument(path)
        point = None if point is None else _name_bytes(point)
        error = ctypes.create_string_buffer(1024)
        outcome = self._call(self._handle.lib.tarnwick_mounts_add, argument, point, 1 if lowest else 0, error,
                             len(error))
        if outcome < 0:
            raise PackageError(error.value.decode("utf-8", "replace"))
        return outcome == 0

    def unmount(self, path):
        """Unmounts by the path given to mount(); KeyError when none was."""
        if self._call(self._handle.lib.tarnwick_mounts_remove, _utf8_path_argument(path)) != 0:
            raise KeyError(path)

    def __len__(self):
        return self._call(self._handle.lib.tarnwick_mounts_count)

    def find(self, name, ignore_case=False):
        """(the path the winning mount came from, the entry's index in that
        package or None for a folder's file), or None when no mount has it."""
        raw = _name_bytes(name)
        size = 1024
        while True:
            mount_path = ctypes.create_string_buffer(size)
            entry = ctypes.c_int32(-1)
            if self._call(self._handle.lib.tarnwick_mounts_find, raw, 1 if ignore_case else 0, mount_path, size,
                          ctypes.byref(entry)) != 0:
                return None
            # Cut to fit: ask again with room to spare.
            if len(mount_path.value) < size - 8:
                return _utf8_path_result(mount_path.value), (entry.value if entry.value >= 0 else None)
            size *= 4

    def size(self, name, ignore_case=False):
        """The size of the file that wins for name; KeyError when none does."""
        size = self._call(self._handle.lib.tarnwick_mounts_size, _name_bytes(name), 1 if ignore_case else 0)
        if size < 0:
            raise KeyError(name)
        return size

    def read(self, name, start=0, size=None, ignore_case=False):
        """The bytes of the file that wins for name, unscrambled: all of
        them, or size bytes from start. Each read takes one lookup, so a
        mount or unmount on another thread gives the bytes of the file that
        won before it or after it, never some of each."""
        raw = _name_bytes(name)
        flag = 1 if ignore_case else 0
        start = operator.index(start)
        wanted = None if size is None else operator.index(size)
        if start < 0 or (wanted is not None and wanted < 0):
            raise ValueError("bytes %d to %d are outside %r" % (start, start + (wanted or 0), name))
        # A failed read is asked again, in case another thread changed the
        # winner just then; a read that keeps failing is a failure.
        for attempt in range(3):
            whole = self.size(name, ignore_case)
            if wanted is None:
                room = whole
                for _ in range(8):
                    buffer = ctypes.create_string_buffer(room if room > 0 else 1)
                    got = self._call(self._handle.lib.tarnwick_mounts_read_all, raw, flag, buffer, room)
                    if got <= room:
                        break
                    # Another file won meanwhile, or a loose file grew: room
                    # to spare, or a file still being written never fits.
                    room = got + got // 2
                if 0 <= got <= room:
                    if start > got:
                        raise ValueError("byte %d is outside %r of %d bytes" % (start, name, got))
                    return buffer.raw[start:got]
            else:
                if start + wanted > whole:
                    raise ValueError("bytes %d to %d are outside %r of %d bytes" % (start, start + wanted, name, whole))
                buffer = ctypes.create_string_buffer(wanted if wanted > 0 else 1)
                if self._call(self._handle.lib.tarnwick_mounts_read, raw, flag, start, buffer, wanted) == 0:
                    return buffer.raw[:wanted]
        raise PackageError("%r cannot be read" % (name,))

    def exists(self, name, ignore_case=False):
        """"file", "folder", or None when no mount has the name."""
        kind = self._call(self._handle.lib.tarnwick_mounts_exists, _name_bytes(name), 1 if ignore_case else 0)
        return {1: "file", 2: "folder"}.get(kind)

    def list(self, folder="", ignore_case=False):
        """[(name, is_folder)] directly in folder over all mounts, each once,
        in byte order of their UTF-8; KeyError when no mount has the folder."""
        listed = []

        def add(context, name, is_folder):
            listed.append((name.decode("utf-8", "replace"), bool(is_folder)))

        count = self._call(self._handle.lib.tarnwick_mounts_list, _name_bytes(folder), 1 if ignore_case else 0,
                           _LIST_FN(add), None)
        if count < 0:
            raise KeyError(folder)
        return listed
