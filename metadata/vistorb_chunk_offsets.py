"""Chunk offset tables ('stco' with u32 entries, 'co64' with u64 entries): the
absolute file offsets of every track's media data, kept right when the 'moov'
box changes size."""

import struct

from vistorb_mp4_boxes import CorruptMp4Error, type_name

_MAX_U32 = 0xFFFFFFFF
_ENTRY_FORMATS = {b"stco": ">{}I", b"co64": ">{}Q"}
_FIXED_FIELDS = struct.Struct(">4sI")  # version and flags, entry count


class ChunkOffsetTable:
    """One stco/co64 box and the offsets it held when read."""

    def __init__(self, box):
        self.box = box
        self.original_offsets, self.extra = self._read(box)

    @staticmethod
    def _read(box):
        content = box.content
        if len(content) < _FIXED_FIELDS.size:
            raise CorruptMp4Error(f"'{type_name(box.type)}' box is too short")
        version_and_flags, count = _FIXED_FIELDS.unpack_from(content)
        entry_format = struct.Struct(_ENTRY_FORMATS[box.type].format(count))
        if len(content) < _FIXED_FIELDS.size + entry_format.size:
            raise CorruptMp4Error(
                f"'{type_name(box.type)}' box announces {count} entries but holds fewer"
            )
        offsets = entry_format.unpack_from(content, _FIXED_FIELDS.size)
        return offsets, content[_FIXED_FIELDS.size + entry_format.size :]

    def shift(self, moved_from, delta):
        """Writes the original offsets, those at or past moved_from moved by delta;
        a stco table whose offsets no longer fit in 32 bits becomes co64."""
        offsets = [
            offset + delta if offset >= moved_from else offset for offset in self.original_offsets
        ]
        if self.box.type == b"stco" and offsets and max(offsets) > _MAX_U32:
            self.box.type = b"co64"
        entry_format = _ENTRY_FORMATS[self.box.type].format(len(offsets))
        self.box.content = b"".join(
            [
                self.box.content[:4],
                struct.pack(">I", len(offsets)),
                struct.pack(entry_format, *offsets),
                self.extra,
            ]
        )


def chunk_offset_tables(moov):
    """The chunk offset tables of every track of the opened moov (opening the
    boxes on the way)."""
    tables = []
    for trak in moov.children_of_type(b"trak"):
        stbl = _open_path(trak.open(), [b"mdia", b"minf", b"stbl"])
        if stbl is None:
            continue
        tables.extend(
            ChunkOffsetTable(box) for box in stbl.children if box.type in _ENTRY_FORMATS
        )
    return tables


def relocate_media(moov, old_moov_size, old_moov_end):
    """Rewrites the chunk offsets after moov, which was old_moov_size bytes long
    and ended at old_moov_end in the source file, took its new form: media data
    after the moov moves by the change in its size. Growing a table to co64
    grows the moov again, so this repeats until the size holds; returns it."""
    tables = chunk_offset_tables(moov)
    delta = 0
    while True:
        for table in tables:
            table.shift(old_moov_end, delta)
        new_size = len(moov.to_bytes())
        if new_size - old_moov_size == delta:
            return new_size
        delta = new_size - old_moov_size


def _open_path(box, path):
    for box_type in path:
        box = box.child(box_type)
        if box is None:
            return None
        box.open()
    return box
