"""ZAG5 pictures (.Z5) for Pillow. Importing this package registers the format:

    import zag5_pillow
    from PIL import Image
    im = Image.open("picture.Z5")      # im.info: artist, subtitle, title, saver, comment,
                                       # number, timestamp, depth, aspect, block_type
    im.save("copy.Z5", format="ZAG5", zag5_format="Z5SF", depth=15, artist="...", title="...")

Save options: zag5_format ("Z5SS" or "Z5SF", default "Z5SS"; "block_type" and "coding" are
the same),
depth (15 or 24, default 24), artist (at most 18 bytes in Shift-JIS), title (30 bytes),
comment, number (0-65535), aspect ((x, y); default the picture's info["aspect"], else
(1, 1)) and subtitle (8 bytes; default
the file name's base name). Texts are str and stored in Shift-JIS (code page 932).
"""
import ctypes
import os

from PIL import Image, ImageFile

from ._library import (FLAG_SYNCHRONOUS, RESULT_OK, DibInfo, HeaderRecord, LoadInfo, MemoryHandle, SaveInfo,
                       block_bytes, lib)

__all__ = ["Zag5ImageFile"]

_MAGIC = b"Z5DT"
_PREFIX = 128
_ENTRY = 8


def _has_magic(start):
    return start[:4] == _MAGIC or start[_PREFIX:_PREFIX + 4] == _MAGIC


def _accept(prefix):
    # Pillow shows only the first 16 bytes; a header after the prefix is looked for in _open.
    return _has_magic(prefix) or len(prefix) < _PREFIX + 4


def _text(raw):
    return raw.decode("cp932", errors="replace").rstrip(" ")


def _header_info(data):
    """The header fields of a file image as info entries; OSError when it is not whole."""
    handle = lib.ReadHeaderRecordFromMemory(data, len(data))
    if not handle:
        raise OSError("not a ZAG5 file, or its header or comment is cut short")
    try:
        address = lib.BlockLock(handle)
        record = HeaderRecord.from_address(address)
        entries = (type(record.blocks[0]) * (record.blockCount + 1)).from_address(
            address + HeaderRecord.blocks.offset)
        for number, entry in enumerate(entries[:record.blockCount], 1):
            if entry.position + entry.length > len(data):
                raise OSError("the ZAG5 file is truncated: block %d ends past the end of the file" % number)
        if entries[record.blockCount].position + _ENTRY > len(data):
            raise OSError("the ZAG5 file is truncated: its block directory has no end")
        if record.width == 0 or record.height == 0:
            raise OSError("the ZAG5 picture is empty (%d x %d)" % (record.width, record.height))
        comment = block_bytes(record.comment).split(b"\0", 1)[0] if record.comment else b""
        info = {
            "artist": _text(record.artist), "subtitle": _text(record.subtitle), "title": _text(record.title),
            "saver": _text(record.saver), "comment": comment.decode("cp932", errors="replace"),
            "number": record.number, "timestamp": record.timeStamp, "depth": record.depth,
            "aspect": (record.aspectX, record.aspectY),
            "block_type": entries[0].blockType.decode("latin-1") if record.blockCount else "",
        }
        return (record.width, record.height), info
    finally:
        lib.BlockUnlock(handle)
        lib.FreeHeaderRecord(handle)


def _load_failure(result):
    reasons = {4: "not enough memory for the picture", 5: "not a ZAG5 file", 7: "a depth or block type that cannot be decoded"}
    message = lib.LoadMessage(result).decode("utf-8")
    return OSError("cannot load the ZAG5 picture: %s (result %d, %s)" % (reasons.get(result, "the library failed"), result, message))


def _picture_rows(picture):
    """The rows of a 24-bit packed picture, top row first, as BGR bytes."""
    dib = DibInfo()
    lib.GetDibInfo(picture, ctypes.byref(dib))
    raw = block_bytes(picture)
    width = dib.width * 3
    return b"".join(raw[dib.bitsOffset + y * dib.bytesPerRow:dib.bitsOffset + y * dib.bytesPerRow + width]
                    for y in reversed(range(dib.height)))


class Zag5Decoder(ImageFile.PyDecoder):
    _pulls_fd = True

    def decode(self, buffer):
        self.fd.seek(0)
        data = self.fd.read()
        info = LoadInfo()
        result = lib.LoadPictureFromMemory(data, len(data), ctypes.byref(info), FLAG_SYNCHRONOUS, None)
        if result != RESULT_OK:
            raise _load_failure(result)
        try:
            self.set_as_raw(_picture_rows(info.picture), "BGR")
        finally:
            lib.FreeGlobalBlock(info.picture)
            lib.FreeGlobalBlock(info.comment)
        return -1, 0


class Zag5ImageFile(ImageFile.ImageFile):
    format = "ZAG5"
    format_description = "ZAG5 picture"

    def _open(self):
        if not _has_magic(self.fp.read(_PREFIX + 4)):
            raise SyntaxError("not a ZAG5 file")
        self.fp.seek(0)
        size, info = _header_info(self.fp.read())
        self._size = size
        self.mode = "RGB"
        self.info.update(info)
        self.tile = [("ZAG5", (0, 0) + size, 0, None)]


def _encoded(text, limit, name):
    raw = text.encode("cp932") if isinstance(text, str) else bytes(text)
    if len(raw) > limit:
        raise ValueError("%s is %d bytes in Shift-JIS; at most %d fit" % (name, len(raw), limit))
    return raw


def _subtitle_of(filename):
    """The base name in Shift-JIS, a character it cannot hold as "_", up to 8 bytes."""
    base = os.path.splitext(os.path.basename(os.fsdecode(filename)))[0] if filename else ""
    out = b""
    for character in base:
        try:
            code = character.encode("cp932")
        except UnicodeEncodeError:
            code = b"_"
        if len(out) + len(code) > 8:
            break
        out += code
    return out


def _option(options, *names, default=None):
    for name in names:
        if name in options:
            return options[name]
    return default


def _save(im, fp, filename):
    options = im.encoderinfo
    coding = str(_option(options, "zag5_format", "block_type", "coding", default="Z5SS")).upper()
    if coding not in ("Z5SS", "Z5SF"):
        raise ValueError("the ZAG5 block format is Z5SS or Z5SF, not %r" % coding)
    depth = int(_option(options, "depth", default=24))
    if depth not in (15, 24):
        raise ValueError("the ZAG5 depth is 15 or 24, not %r" % depth)
    # A picture opened from a ZAG5 file keeps its pixel aspect unless told otherwise.
    aspect = tuple(_option(options, "aspect", default=im.info.get("aspect", (1, 1))))
    number = int(_option(options, "number", default=0))
    if len(aspect) != 2 or not all(1 <= int(part) <= 65535 for part in aspect) or not 0 <= number <= 65535:
        raise ValueError("aspect takes two numbers from 1 to 65535 and number one from 0 to 65535")
    if "subtitle" in options:
        subtitle = _encoded(options["subtitle"], 8, "subtitle")
    else:
        subtitle = _subtitle_of(filename)
    if 0 in subtitle:
        raise ValueError("the subtitle holds a NUL")
    info = SaveInfo()
    info.artist = _encoded(_option(options, "artist", default=""), 18, "artist")
    info.title = _encoded(_option(options, "title", default=""), 30, "title")
    comment = _encoded(_option(options, "comment", default=""), 1 << 30, "comment")
    info.comment = comment if comment else None
    info.number = number
    info.depth = depth
    info.aspectX, info.aspectY = int(aspect[0]), int(aspect[1])
    info.blockType = coding.encode("ascii")

    rgb = im if im.mode == "RGB" else im.convert("RGB")
    width, height = rgb.size
    picture = lib.CreateDib(width, height, 24)
    if not picture:
        raise MemoryError("no memory for a %d x %d picture" % (width, height))
    image = MemoryHandle()
    length = ctypes.c_size_t()
    try:
        dib = DibInfo()
        lib.GetDibInfo(picture, ctypes.byref(dib))
        rows = rgb.tobytes("raw", "BGR")
        address = lib.BlockLock(picture)
        for y in range(height):
            ctypes.memmove(address + dib.bitsOffset + (height - 1 - y) * dib.bytesPerRow, rows[y * width * 3:], width * 3)
        lib.BlockUnlock(picture)
        info.picture = picture
        result = lib.SavePictureToMemory(subtitle, ctypes.byref(info), FLAG_SYNCHRONOUS, None, ctypes.byref(image),
                                         ctypes.byref(length))
        if result != RESULT_OK:
            raise OSError("cannot save the ZAG5 picture (result %d, %s)" % (result, lib.SaveMessage(result).decode("utf-8")))
        fp.write(block_bytes(image, length.value))
    finally:
        lib.FreeGlobalBlock(image)
        lib.FreeGlobalBlock(picture)


Image.register_decoder("ZAG5", Zag5Decoder)
Image.register_open(Zag5ImageFile.format, Zag5ImageFile, _accept)
# Four exact bytes at 0 or 128 are a surer sign than the loose checks of some formats (a
# prefix can look like a TGA header), so ZAG5 is tried first.
Image.ID.remove(Zag5ImageFile.format)
Image.ID.insert(0, Zag5ImageFile.format)
Image.register_save(Zag5ImageFile.format, _save)
Image.register_extension(Zag5ImageFile.format, ".z5")
Image.register_mime(Zag5ImageFile.format, "image/x-zag5")
