"""The shared library through ctypes: its records and the entry points the plugin calls."""
import ctypes
import os

from . import _location

MemoryHandle = ctypes.c_void_p

RESULT_OK = 1
FLAG_SYNCHRONOUS = 0x8000


class LoadInfo(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("size", ctypes.c_uint32), ("result", ctypes.c_int16), ("picture", MemoryHandle),
        ("reserved1", ctypes.c_uint32), ("reserved2", ctypes.c_uint32),
        ("artist", ctypes.c_char * 19), ("subtitle", ctypes.c_char * 9), ("title", ctypes.c_char * 31),
        ("saver", ctypes.c_char * 31), ("number", ctypes.c_uint16), ("timeStamp", ctypes.c_uint32),
        ("depth", ctypes.c_uint16), ("aspectX", ctypes.c_uint16), ("aspectY", ctypes.c_uint16),
        ("width", ctypes.c_uint16), ("height", ctypes.c_uint16), ("comment", MemoryHandle),
    ]


class SaveInfo(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("reserved", ctypes.c_uint32), ("picture", MemoryHandle),
        ("artist", ctypes.c_char * 19), ("title", ctypes.c_char * 31), ("number", ctypes.c_uint16),
        ("depth", ctypes.c_uint16), ("aspectX", ctypes.c_uint16), ("aspectY", ctypes.c_uint16),
        ("comment", ctypes.c_char_p), ("blockType", ctypes.c_char * 5), ("blockX", ctypes.c_uint16),
        ("blockY", ctypes.c_uint16), ("blockFlag", ctypes.c_uint32), ("blockValue", ctypes.c_uint32),
    ]


class BlockEntry(ctypes.Structure):
    _fields_ = [
        ("position", ctypes.c_uint32), ("blockType", ctypes.c_char * 5), ("length", ctypes.c_uint32),
        ("blockFlag", ctypes.c_uint16), ("blockWidth", ctypes.c_uint16), ("blockHeight", ctypes.c_uint16),
        ("blockX", ctypes.c_uint16), ("blockY", ctypes.c_uint16), ("blockValue", ctypes.c_uint32),
        ("reserved", ctypes.c_uint32),
    ]


class HeaderRecord(ctypes.Structure):
    _fields_ = [
        ("headerOffset", ctypes.c_uint32), ("magic", ctypes.c_char * 5), ("artist", ctypes.c_char * 19),
        ("subtitle", ctypes.c_char * 9), ("title", ctypes.c_char * 31), ("saver", ctypes.c_char * 31),
        ("headerByte", ctypes.c_uint8), ("headerFlags", ctypes.c_uint16), ("number", ctypes.c_uint16),
        ("timeStamp", ctypes.c_uint32), ("depth", ctypes.c_uint16), ("aspectX", ctypes.c_uint16),
        ("aspectY", ctypes.c_uint16), ("width", ctypes.c_uint16), ("height", ctypes.c_uint16),
        ("headerWord", ctypes.c_uint32), ("palette", MemoryHandle), ("comment", MemoryHandle),
        ("directoryCut", ctypes.c_uint8), ("blockCount", ctypes.c_int16), ("blocks", BlockEntry * 1),
    ]


class DibInfo(ctypes.Structure):
    _fields_ = [
        ("handle", MemoryHandle), ("width", ctypes.c_int32), ("height", ctypes.c_int32),
        ("bitCount", ctypes.c_uint16), ("bitsOffset", ctypes.c_uint32), ("bytesPerRow", ctypes.c_uint32),
    ]


def _candidates():
    named = os.environ.get("ZAG5_LIBRARY")
    if named:
        return [named]
    if not _location.LIBRARY_FROM_PACKAGE:
        return ["libzag5.so.0"]
    here = os.path.dirname(os.path.abspath(__file__))
    return [os.path.normpath(os.path.join(here, _location.LIBRARY_FROM_PACKAGE)), "libzag5.so.0"]


def _open():
    failures = []
    for candidate in _candidates():
        try:
            return ctypes.CDLL(candidate)
        except OSError as error:
            failures.append(str(error))
    raise ImportError("the ZAG5 library cannot be loaded (set ZAG5_LIBRARY to libzag5.so.0): " + "; ".join(failures))


lib = _open()
_signatures = {
    "LoadPictureFromMemory": (ctypes.c_int16, [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(LoadInfo),
                                               ctypes.c_uint16, ctypes.c_void_p]),
    "SavePictureToMemory": (ctypes.c_int16, [ctypes.c_char_p, ctypes.POINTER(SaveInfo), ctypes.c_uint16,
                                             ctypes.c_void_p, ctypes.POINTER(MemoryHandle),
                                             ctypes.POINTER(ctypes.c_size_t)]),
    "LoadMessage": (ctypes.c_char_p, [ctypes.c_int]),
    "SaveMessage": (ctypes.c_char_p, [ctypes.c_int]),
    "ReadHeaderRecordFromMemory": (MemoryHandle, [ctypes.c_void_p, ctypes.c_size_t]),
    "FreeHeaderRecord": (None, [MemoryHandle]),
    "BlockLock": (ctypes.c_void_p, [MemoryHandle]),
    "BlockUnlock": (ctypes.c_uint, [MemoryHandle]),
    "BlockSize": (ctypes.c_size_t, [MemoryHandle]),
    "FreeGlobalBlock": (None, [MemoryHandle]),
    "GetDibInfo": (None, [MemoryHandle, ctypes.POINTER(DibInfo)]),
    "CreateDib": (MemoryHandle, [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint16]),
    "LibraryVersion": (ctypes.c_int, []),
}
for _name, (_result, _arguments) in _signatures.items():
    _function = getattr(lib, _name)
    _function.restype = _result
    _function.argtypes = _arguments


def block_bytes(handle, length=None):
    """The bytes of a memory block (all of them unless `length` is given)."""
    if length is None:
        length = lib.BlockSize(handle)
    address = lib.BlockLock(handle)
    try:
        return ctypes.string_at(address, length)
    finally:
        lib.BlockUnlock(handle)
