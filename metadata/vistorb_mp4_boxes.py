# SPDX-License-Identifier: GPL-3.0-or-later
"""MP4 (ISO base media file) boxes: the top level of a file read from disk, and
boxes held in memory that can be opened, edited and written back.

A box is u32 size, a four-byte type and its content; size 1 means a u64 size
follows the type, size 0 means the box runs to the end of what encloses it, and
a 'uuid' box carries a 16-byte user type after that header.
"""

import struct

_SIZE_AND_TYPE = struct.Struct(">I4s")
_LARGE_SIZE = struct.Struct(">Q")
_MAX_U32 = 0xFFFFFFFF
_USER_TYPE_SIZE = 16
_LONGEST_HEADER = 8 + 8 + _USER_TYPE_SIZE


class MetadataError(ValueError):
    """The file cannot be given spherical metadata; the message says why."""


class NotAnMp4Error(MetadataError):
    """The file is not an MP4 file at all."""


class CorruptMp4Error(MetadataError):
    """The file looks like an MP4 file but its boxes are truncated or inconsistent."""


class NoVideoTrackError(MetadataError):
    """The MP4 file has no video track to mark as spherical."""


def type_name(box_type):
    return box_type.decode("ascii", "backslashreplace")


class BoxHeader:
    """Where a box lies: its type, offset, whole size and header size."""

    def __init__(self, box_type, offset, size, header_size, large, user_type):
        self.type = box_type
        self.offset = offset
        self.size = size
        self.header_size = header_size
        self.large = large
        self.user_type = user_type

    @property
    def end(self):
        return self.offset + self.size


def parse_header(data, position, available, offset):
    """Reads the header of the box at data[position:].

    available: bytes from the box's start to the end of what encloses it (the
    file or the parent box); offset: the box's offset in the file, for messages.
    """
    if available < 8:
        raise CorruptMp4Error(
            f"truncated box header at offset {offset}: {available} bytes left, 8 needed"
        )
    size, box_type = _SIZE_AND_TYPE.unpack_from(data, position)
    header_size = 8
    large = size == 1
    if large:
        if available < 16:
            raise CorruptMp4Error(
                f"truncated 64-bit size of box '{type_name(box_type)}' at offset {offset}"
            )
        (size,) = _LARGE_SIZE.unpack_from(data, position + 8)
        header_size = 16
    elif size == 0:
        size = available
    user_type = None
    if box_type == b"uuid":
        header_size += _USER_TYPE_SIZE
        user_type = bytes(data[position + header_size - _USER_TYPE_SIZE : position + header_size])
    if size < header_size:
        raise CorruptMp4Error(
            f"box '{type_name(box_type)}' at offset {offset} has an impossible size {size}"
        )
    if size > available:
        raise CorruptMp4Error(
            f"box '{type_name(box_type)}' at offset {offset} needs {size} bytes but only "
            f"{available} are left (truncated or corrupt file)"
        )
    return BoxHeader(box_type, offset, size, header_size, large, user_type)


def scan_top_level(source):
    """The top-level boxes of an open binary file, in file order.

    Raises NotAnMp4Error unless the file starts with an 'ftyp' box, and
    CorruptMp4Error when the boxes do not tile the file exactly.
    """
    file_size = source.seek(0, 2)
    source.seek(0)
    if source.read(8)[4:8] != b"ftyp":
        raise NotAnMp4Error("not an MP4 file: it does not start with an 'ftyp' box")
    boxes = []
    offset = 0
    while offset < file_size:
        source.seek(offset)
        head = source.read(_LONGEST_HEADER)
        header = parse_header(head, 0, file_size - offset, offset)
        boxes.append(header)
        offset = header.end
    return boxes


class Box:
    """A box in memory: a leaf holding its content as bytes, or, once opened, a
    container with fixed fields (prefix), child boxes and any stray bytes after
    the last child (trailer)."""

    def __init__(self, box_type, content=b"", children=None, prefix=b"", user_type=None):
        self.type = box_type
        self.user_type = user_type
        self.content = content
        self.children = children
        self.prefix = prefix
        self.trailer = b""
        self.large = False
        self.content_offset = 0

    @classmethod
    def parse(cls, data, offset=0):
        """The single box that data holds; offset is where data lies in the file."""
        boxes, trailer = parse_boxes(data, 0, len(data), offset)
        if len(boxes) != 1 or trailer:
            raise CorruptMp4Error(f"the box at offset {offset} does not match its size")
        return boxes[0]

    def open(self, prefix_size=0):
        """Parses the content into children after prefix_size bytes of fixed fields."""
        if self.children is not None:
            return self
        if len(self.content) < prefix_size:
            raise CorruptMp4Error(
                f"box '{type_name(self.type)}' near offset {self.content_offset} holds "
                f"{len(self.content)} bytes, fewer than its {prefix_size} fixed ones"
            )
        self.prefix = self.content[:prefix_size]
        self.children, self.trailer = parse_boxes(
            self.content, prefix_size, len(self.content), self.content_offset
        )
        self.content = b""
        return self

    def child(self, box_type):
        """The first child of that type, or None."""
        return next((box for box in self.children if box.type == box_type), None)

    def children_of_type(self, box_type):
        return [box for box in self.children if box.type == box_type]

    def to_bytes(self):
        if self.children is None:
            body = self.content
        else:
            body = b"".join([self.prefix, *(box.to_bytes() for box in self.children), self.trailer])
        user_type = self.user_type or b""
        size = 8 + len(user_type) + len(body)
        if self.large or size > _MAX_U32:
            return b"".join(
                [_SIZE_AND_TYPE.pack(1, self.type), _LARGE_SIZE.pack(size + 8), user_type, body]
            )
        return b"".join([_SIZE_AND_TYPE.pack(size, self.type), user_type, body])


def parse_boxes(data, start, end, base_offset):
    """The boxes in data[start:end] and the stray bytes (fewer than a header)
    after them; base_offset is where data[0] lies in the file."""
    boxes = []
    position = start
    while end - position >= 8:
        header = parse_header(data, position, end - position, base_offset + position)
        box = Box(
            header.type,
            bytes(data[position + header.header_size : position + header.size]),
            user_type=header.user_type,
        )
        box.large = header.large
        box.content_offset = header.offset + header.header_size
        boxes.append(box)
        position += header.size
    return boxes, bytes(data[position:end])
