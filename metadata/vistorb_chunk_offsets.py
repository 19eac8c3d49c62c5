# SPDX-License-Identifier: GPL-3.0-or-later
"""Chunk offset tables ('stco' with u32 entries, 'co64' with u64 entries): the
absolute file offsets of every track's media data, kept right when the 'moov'
box changes size or place."""

import struct

from vistorb_mp4_boxes import CorruptMp4Error, type_name

_MAX_U32 = 0xFFFFFFFF
_MAX_U64 = 0xFFFFFFFFFFFFFFFF
_ENTRY_FORMATS = {b"stco": ">{}I", b"co64": ">{}Q"}
_ENTRY_SIZES = {b"stco": 4, b"co64": 8}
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
        if len(content) < _FIXED_FIELDS.size + count * _ENTRY_SIZES[box.type]:
            raise CorruptMp4Error(
                f"'{type_name(box.type)}' box announces {count} entries but holds fewer"
            )
        entry_format = struct.Struct(_ENTRY_FORMATS[box.type].format(count))
        offsets = entry_format.unpack_from(content, _FIXED_FIELDS.size)
        return offsets, content[_FIXED_FIELDS.size + entry_format.size :]

    def rewrite(self, new_offset):
        """Writes the original offsets mapped through new_offset; a stco table
        whose offsets no longer fit in 32 bits becomes co64."""
        offsets = [new_offset(offset) for offset in self.original_offsets]
        if offsets and max(offsets) > _MAX_U64:
            raise CorruptMp4Error(
                f"a chunk offset of a '{type_name(self.box.type)}' box lies beyond any file"
            )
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


def relocate_media(moov, old_moov, new_place):
    """Rewrites the chunk offsets for the moov's new form and place.

    old_moov: where the moov lay in the source file (its header); new_place: the
    source offset before which the new moov is written, old_moov.offset when it
    stays where it was, or an earlier offset when it moves in front of the media.
    Bytes from new_place up to the old moov then move by the whole new moov, and
    bytes after the old moov by the change in its size. Growing a table to co64
    grows the moov again, so this repeats until the size holds; returns it."""
    if new_place > old_moov.offset:
        raise ValueError("the moov moves only toward the start of the file")
    tables = chunk_offset_tables(moov)
    new_size = old_moov.size

    def new_offset(offset):
        if new_place <= offset < old_moov.offset:
            return offset + new_size
        if offset >= old_moov.end:
            return offset + new_size - old_moov.size
        return offset

    while True:
        for table in tables:
            table.rewrite(new_offset)
        size = len(moov.to_bytes())
        if size == new_size:
            return size
        new_size = size


def _open_path(box, path):
    for box_type in path:
        box = box.child(box_type)
        if box is None:
            return None
        box.open()
    return box
