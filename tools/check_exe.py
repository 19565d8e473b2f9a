#!/usr/bin/env python3
"""Checks the resources of the 32-bit Tarnwick.exe, read from the PE file.

The resource half of scripts/check-exe, which runs it after the header and
import checks. Read straight from the PE file, since windres -O res drops the
language of each resource:

- dialogs 102 and 131, control by control (class, id, caption, position,
  size, style, extended style, font);
- icon group 130 with a 256x256 PNG and 48x48 and 32x32 32-bit DIB images,
  and no other;
- manifest type 24 id 1 in language 0x0409, well-formed, for x86, with
  Common Controls 6.0.0.0, asInvoker and dpiAware;
- version block 1 in language 0x0804 with version 1.1.0.0.

Prints one line per check in the form of scripts/lib/report.sh ("ok" or
"FAILED", padded to eight columns, then what was checked). Exits 0 when every
check passed, 1 otherwise, 2 on wrong usage.

Standard library only. Usage: check_exe.py path/to/Tarnwick.exe
"""

import struct
import sys
import xml.etree.ElementTree as ET

if len(sys.argv) != 2:
    sys.stderr.write("usage: check_exe.py path/to/Tarnwick.exe\n")
    sys.exit(2)

data = open(sys.argv[1], "rb").read()
failed = 0


def report(good, what, detail=""):
    global failed
    if good:
        print("ok      " + what)
    else:
        failed += 1
        print("FAILED  " + what + (": " + detail if detail else ""))


# --- PE resource tree: {(type, name): {lang: bytes}} -------------------------
pe = struct.unpack_from("<I", data, 0x3C)[0]
nsections, opt_size = struct.unpack_from("<H12xH", data, pe + 6)
opt = pe + 24
magic = struct.unpack_from("<H", data, opt)[0]
directories = opt + (112 if magic == 0x20B else 96)             # PE32+ or PE32
rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
sections = []
for i in range(nsections):
    s = pe + 24 + opt_size + 40 * i
    vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", data, s + 8)
    sections.append((va, max(vsize, rawsize), rawptr))


def at(rva):
    for va, size, rawptr in sections:
        if va <= rva < va + size:
            return rawptr + rva - va
    raise ValueError("RVA %#x outside every section" % rva)


base = at(rsrc_rva)


def entries(offset):
    named, ids = struct.unpack_from("<HH", data, base + offset + 12)
    for i in range(named + ids):
        key, value = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
        if key & 0x80000000:
            n = base + (key & 0x7FFFFFFF)
            length = struct.unpack_from("<H", data, n)[0]
            key = data[n + 2:n + 2 + 2 * length].decode("utf-16-le")
        yield key, value


resources = {}
for rtype, v1 in entries(0):
    for name, v2 in entries(v1 & 0x7FFFFFFF):
        for lang, v3 in entries(v2 & 0x7FFFFFFF):
            rva, size = struct.unpack_from("<II", data, base + v3)
            resources.setdefault((rtype, name), {})[lang] = data[at(rva):at(rva) + size]


def resource(rtype, name, lang, what):
    langs = resources.get((rtype, name), {})
    report(list(langs) == [lang], what,
           "languages found: %s" % ", ".join("%#06x" % l for l in langs) if langs else "missing")
    return langs.get(lang)


RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 5, 14, 16, 24
ZH_CN, EN_US = 0x0804, 0x0409


# --- dialogs ------------------------------------------------------------------
def sz(b, o):
    """A DLGTEMPLATEEX string field: 0 (none), 0xFFFF + ordinal, or a string."""
    first = struct.unpack_from("<H", b, o)[0]
    if first == 0xFFFF:
        return struct.unpack_from("<H", b, o + 2)[0], o + 4
    end = o
    while struct.unpack_from("<H", b, end)[0]:
        end += 2
    return b[o:end].decode("utf-16-le"), end + 2


def parse_dialog(b):
    ver, sig, _help, exstyle, style, count, x, y, cx, cy = struct.unpack_from("<HHIIIHhhhh", b, 0)
    if (ver, sig) != (1, 0xFFFF):
        raise ValueError("not a DIALOGEX template")
    o = 26
    menu, o = sz(b, o)
    cls, o = sz(b, o)
    caption, o = sz(b, o)
    font = None
    if style & 0x40:                                   # DS_SETFONT
        pt, weight, italic, charset = struct.unpack_from("<HHBB", b, o)
        face, o = sz(b, o + 6)
        font = (pt, weight, italic, charset, face)
    controls = []
    for _ in range(count):
        o = (o + 3) & ~3
        _help, cex, cstyle, x2, y2, w2, h2, cid = struct.unpack_from("<IIIhhhhI", b, o)
        ccls, o = sz(b, o + 24)
        text, o = sz(b, o)
        extra = struct.unpack_from("<H", b, o)[0]
        o += 2 + extra
        controls.append((ccls, cid if cid != 0xFFFFFFFF else -1, text, (x2, y2, w2, h2), cstyle, cex))
    return dict(style=style, exstyle=exstyle, rect=(x, y, cx, cy), menu=menu, cls=cls,
                caption=caption, font=font, controls=controls)


BUTTON, EDIT, STATIC, LISTBOX = 0x80, 0x81, 0x82, 0x83
CHILD_VISIBLE, TABSTOP, GROUP, BORDER, VSCROLL = 0x50000000, 0x10000, 0x20000, 0x800000, 0x200000
PUSH = CHILD_VISIBLE | TABSTOP                          # BS_PUSHBUTTON is 0
EDIT_FIELD = CHILD_VISIBLE | TABSTOP | BORDER | 0x80    # ES_AUTOHSCROLL
LABEL = CHILD_VISIBLE | GROUP                           # SS_LEFT is 0

DIALOGS = {
    102: dict(
        style=0x90CC0048,  # WS_POPUP|WS_VISIBLE|WS_CAPTION|WS_SYSMENU|WS_THICKFRAME|DS_SETFONT|DS_FIXEDSYS
        exstyle=0x40000,   # WS_EX_APPWINDOW
        rect=(0, 0, 320, 263), caption="Tarnwick (ver 1.1)", font=(9, 0, 0, 1, "MS Shell Dlg"),
        controls=[
            (BUTTON, 1000, "添加文件夹", (89, 39, 68, 19), PUSH),
            (BUTTON, 1002, "退出", (232, 230, 70, 19), PUSH),
            (STATIC, -1, "请输入包名:", (18, 235, 38, 8), LABEL),
            (EDIT, 1003, "", (63, 234, 84, 12), EDIT_FIELD),
            (BUTTON, 1, "打包", (157, 230, 69, 19), PUSH),
            (LISTBOX, 1006, "", (17, 65, 285, 151),
             CHILD_VISIBLE | TABSTOP | BORDER | VSCROLL | 0x14B),  # NOTIFY|SORT|MULTIPLESEL|HASSTRINGS|NOINTEGRALHEIGHT
            (BUTTON, 1007, "添加文件", (16, 39, 68, 19), PUSH),
            (BUTTON, 1008, "删除文件", (162, 39, 68, 19), PUSH),
            (BUTTON, 1009, "浏览...", (257, 12, 46, 15), PUSH),
            (EDIT, 1010, "", (78, 13, 175, 13), EDIT_FIELD),
            (STATIC, -1, "请选择游戏根目录:", (18, 15, 58, 8), LABEL),
            (BUTTON, 1004, "清空列表", (235, 39, 68, 19), PUSH),
        ]),
    131: dict(
        style=0x80C800C8,  # WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME|DS_SETFONT|DS_FIXEDSYS
        exstyle=0,
        rect=(0, 0, 239, 63), caption="密码", font=(8, 400, 0, 1, "MS Shell Dlg"),
        controls=[
            (BUTTON, 1, "确认", (44, 37, 50, 14), PUSH | 0x1),             # BS_DEFPUSHBUTTON
            (BUTTON, 2, "取消", (145, 37, 50, 14), PUSH),
            (EDIT, 1012, "", (91, 12, 123, 13), EDIT_FIELD | 0x20),        # ES_PASSWORD
            (STATIC, -1, "请输入打包密码:", (26, 15, 63, 10), LABEL),
        ]),
}

for number, want in DIALOGS.items():
    raw = resource(RT_DIALOG, number, ZH_CN, "dialog %d present in language 0x0804" % number)
    if raw is None:
        continue
    try:
        got = parse_dialog(raw)
    except (ValueError, struct.error, UnicodeDecodeError) as e:
        report(False, "dialog %d parses" % number, str(e))
        continue
    problems = []
    for key in ("style", "exstyle", "rect", "caption", "font"):
        if got[key] != want[key]:
            problems.append("%s is %r, expected %r" % (key, got[key], want[key]))
    if got["menu"] != "" or got["cls"] != "":
        problems.append("has a menu or window class")
    if len(got["controls"]) != len(want["controls"]):
        problems.append("%d controls, expected %d" % (len(got["controls"]), len(want["controls"])))
    def show(c):
        cls, cid, text, rect, style, ex = c
        cls = "%#x" % cls if isinstance(cls, int) else repr(cls)
        return "class %s id %d %r at %r style %#x exstyle %#x" % (cls, cid, text, rect, style, ex)
    for i, (g, w) in enumerate(zip(got["controls"], want["controls"]), 1):
        if g != w + (0,):
            problems.append("control %d is %s, expected %s" % (i, show(g), show(w + (0,))))
    report(not problems, "dialog %d template (%d controls in order)" % (number, len(want["controls"])),
           "; ".join(problems))

# --- icon 130 -----------------------------------------------------------------
group = resource(RT_GROUP_ICON, 130, ZH_CN, "icon group 130 present in language 0x0804")
if group is not None:
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    problems, sizes = [], []
    for i in range(count):
        w, h, colours, _r, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        w, h = w or 256, h or 256
        sizes.append(w)
        image = resources.get((RT_ICON, icon_id), {}).get(ZH_CN)
        if image is None:
            problems.append("icon %d (%dx%d) missing" % (icon_id, w, h))
            continue
        if bits != 32 or w != h or len(image) != size:
            problems.append("%dx%d entry: %d bits, %d bytes for %d" % (w, h, bits, len(image), size))
        if w == 256:
            if image[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack_from(">II", image, 16) != (256, 256):
                problems.append("256x256 image is not a 256x256 PNG")
        else:
            hsize, dw, dh, _planes, dbits = struct.unpack_from("<IiiHH", image, 0)
            if (hsize, dw, dh, dbits) != (40, w, 2 * h, 32):
                problems.append("%dx%d image is not a 32-bit DIB of that size" % (w, h))
    if kind != 1 or sorted(sizes) != [32, 48, 256]:
        problems.append("sizes %s, expected 256, 48 and 32 only" % sizes)
    report(not problems, "icon 130: 256x256 PNG, 48x48 and 32x32 32-bit DIBs", "; ".join(problems))

# --- manifest -----------------------------------------------------------------
manifest = resource(RT_MANIFEST, 1, EN_US, "manifest (type 24, id 1) present in language 0x0409")
if manifest is not None:
    ASM1, ASM3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
    WS = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
    try:
        root = ET.fromstring(manifest)
        report(True, "manifest is well-formed XML")
    except ET.ParseError as e:
        root = None
        report(False, "manifest is well-formed XML", str(e))
    if root is not None:
        ids = root.findall("%sdependency/%sdependentAssembly/%sassemblyIdentity" % (ASM1, ASM1, ASM1))
        cc = [i.attrib for i in ids if i.get("name") == "Microsoft.Windows.Common-Controls"]
        want = {"type": "win32", "version": "6.0.0.0", "processorArchitecture": "x86",
                "publicKeyToken": "6595b64144ccf1df", "language": "*"}
        report(len(cc) == 1 and all(cc[0].get(k) == v for k, v in want.items()),
               "manifest: Common Controls 6.0.0.0 for x86", "found %r" % cc)
        levels = [e.attrib for e in root.iter(ASM3 + "requestedExecutionLevel")]
        report(levels == [{"level": "asInvoker", "uiAccess": "false"}],
               "manifest: asInvoker, uiAccess false", "found %r" % levels)
        dpi = [(e.text or "").strip() for e in root.iter(WS + "dpiAware")]
        report(dpi == ["true"], "manifest: dpiAware true", "found %r" % dpi)

# --- version block ------------------------------------------------------------
version = resource(RT_VERSION, 1, ZH_CN, "version block 1 present in language 0x0804")


def version_nodes(b, o, end):
    """Yields (key, value bytes, children offset, node end) of VS_VERSIONINFO-style nodes."""
    while o + 6 <= end:
        length, vlen, vtype = struct.unpack_from("<HHH", b, o)
        if length == 0:
            break
        key, p = sz(b, o + 6)
        p = (p + 3) & ~3
        vbytes = vlen * 2 if vtype == 1 else vlen
        yield key, b[p:p + vbytes], (p + vbytes + 3) & ~3, o + length
        o = (o + length + 3) & ~3


if version is not None:
    problems = []
    top = next(version_nodes(version, 0, len(version)), None)
    if top is None or top[0] != "VS_VERSION_INFO" or len(top[1]) != 52:
        problems.append("no VS_VERSION_INFO with a fixed part")
    else:
        _key, fixed, kids, end = top
        sig, _sv, fvm, fvl, pvm, pvl, mask, flags, fos, ftype, fsub = struct.unpack_from("<11I", fixed, 0)
        want = (0xFEEF04BD, 0x00010001, 0, 0x00010001, 0, 0x3F, 0, 0x40004, 1, 0)
        got = (sig, fvm, fvl, pvm, pvl, mask, flags, fos, ftype, fsub)
        if got != want:
            problems.append("fixed part %s, expected %s" % (
                " ".join("%#x" % v for v in got), " ".join("%#x" % v for v in want)))
        strings, translation = {}, None
        for block, _value, c, e in version_nodes(version, kids, end):
            for name, value, tc, te in version_nodes(version, c, e):
                if block == "StringFileInfo":
                    strings[name] = {n: v.decode("utf-16-le").rstrip("\0")
                                     for n, v, _c, _e in version_nodes(version, tc, te)}
                elif block == "VarFileInfo" and name == "Translation":
                    translation = struct.unpack("<%dH" % (len(value) // 2), value)
        if list(strings) != ["080404b0"]:
            problems.append("string tables %s, expected 080404b0" % list(strings))
        table = strings.get("080404b0", {})
        for name, value in (("FileVersion", "1.1.0.0"), ("ProductVersion", "1.1.0.0"),
                            ("ProductName", "Tarnwick"), ("InternalName", "Tarnwick.exe"),
                            ("OriginalFilename", "Tarnwick.exe")):
            if table.get(name) != value:
                problems.append("%s is %r" % (name, table.get(name)))
        for name in ("FileDescription", "CompanyName", "LegalCopyright"):
            if not table.get(name):
                problems.append("%s is empty" % name)
        if translation != (0x0804, 1200):
            problems.append("Translation is %r" % (translation,))
    report(not problems, "version block: 1.1.0.0, 080404b0 strings, translation 0x0804/1200",
           "; ".join(problems))

sys.exit(1 if failed else 0)
