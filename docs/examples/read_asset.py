"""read_asset.py PAK NAME: the same from Python, through tarnwick_pak."""
import sys

import tarnwick_pak

if len(sys.argv) != 3:
    sys.exit("usage: read_asset.py PAK NAME")
try:
    with tarnwick_pak.Package(sys.argv[1]) as pak:
        index = pak.find(sys.argv[2])  # None for a miss; pak.find(name, ignore_case=True) ignores ASCII case
        data = pak.read(index)         # KeyError when index is None
        print("%s %d %s" % (pak.name(index), len(data), data.decode("utf-8", "replace")))
except tarnwick_pak.PackageError as error:
    sys.exit("read_asset.py: %s" % error)
except KeyError:
    sys.exit("read_asset.py: %s holds no %s" % (sys.argv[1], sys.argv[2]))
