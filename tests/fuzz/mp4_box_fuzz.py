#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A bounded random-mutation run of metadata_utils' box rewriter.

Starting from small MP4 files (hand-built structures and ffmpeg clips), each
case mutates the boxes (sizes 0, 1, huge, past the end and short; 64-bit sizes;
truncation; duplicated, dropped and renamed boxes; wild table and entry
counts; stray bytes) and injects into the result. Every case must end within
its time limit and either
- raise one of the module's own errors (MetadataError) and leave no output and
  no temporary file, or
- return with a complete output: boxes that tile the file, the moov before the
  media, exactly one track marked once, the other top-level boxes unchanged,
  and every chunk offset pointing at the same media bytes as before.
Anything else is a finding: the case is kept (with --keep) and the run fails.

The test command runs a short, fixed-seed run; a longer one by hand:
  PYTHONPATH=metadata:tests/metadata python3 tests/fuzz/mp4_box_fuzz.py \
      --seconds 600 --seed $RANDOM --keep /tmp/mp4-findings
"""

import argparse
import os
import random
import signal
import struct
import sys
import tempfile
import time
from pathlib import Path

import metadata_utils
from mp4_test_support import MAX_U32, SPHERICAL_USER_TYPE, clip, read_boxes, synthetic_mp4

# Box types opened as containers for mutation, with the bytes of fixed fields
# before their children.
_CONTAINERS = {
    b"moov": 0, b"trak": 0, b"mdia": 0, b"minf": 0, b"stbl": 0, b"stsd": 8, b"avc1": 78,
    b"hvc1": 78, b"hev1": 78, b"sv3d": 0, b"proj": 0, b"udta": 0, b"edts": 0, b"dinf": 0,
}
_RENAMES = [b"moov", b"trak", b"mdia", b"minf", b"stbl", b"stsd", b"stco", b"co64", b"hdlr",
            b"mdat", b"free", b"uuid", b"avc1", b"hvc1", b"avcC", b"st3d", b"sv3d", b"moof",
            b"ftyp", b"\0\0\0\0", b"\xff\xff\xff\xff"]
_WILD_COUNTS = [0, 1, 2, 0x7FFFFFFF, 0xFFFFFFFF, 0x10000]
_CASE_SECONDS = 10


class Finding(Exception):
    """The module did something it must not."""


class CaseTimeout(BaseException):
    """A case ran past its time limit: a hang."""


# ---- Boxes as an editable tree ---------------------------------------------


class Node:
    def __init__(self, box_type, prefix=b"", children=None, content=b"", user_type=b""):
        self.type = box_type
        self.prefix = prefix
        self.children = children
        self.content = content
        self.user_type = user_type
        self.large = False

    def to_bytes(self):
        body = self.content if self.children is None else self.prefix + b"".join(
            child.to_bytes() for child in self.children)
        body = self.user_type + body
        if self.large:
            return struct.pack(">I4sQ", 1, self.type, 16 + len(body)) + body
        return struct.pack(">I4s", 8 + len(body), self.type) + body


class Malformed(ValueError):
    """Box sizes that do not add up."""


def check_well_formed(data, start=0, end=None, depth=0):
    """Raises Malformed unless every box, nested ones included, fits its parent
    (the tests' reader trusts the sizes it reads)."""
    end = len(data) if end is None else end
    position = start
    while position + 8 <= end:
        size, box_type = struct.unpack_from(">I4s", data, position)
        header = 8
        if size == 1:
            if position + 16 > end:
                raise Malformed("truncated 64-bit size")
            (size,) = struct.unpack_from(">Q", data, position + 8)
            header = 16
        elif size == 0:
            size = end - position
        if box_type == b"uuid":
            header += 16
        if size < header or position + size > end:
            raise Malformed(f"box at {position} of size {size}")
        skip = _CONTAINERS.get(box_type)
        if skip is not None and depth < 16:
            if size - header < skip:
                raise Malformed(f"container at {position} shorter than its fixed fields")
            check_well_formed(data, position + header + skip, position + size, depth + 1)
        position += size


def parse(data):
    """The boxes of well-formed data as a tree."""
    check_well_formed(data)
    return [_node(box) for box in read_boxes(data)]


def _node(box):
    user_type = box.header[8:] if box.type == b"uuid" and len(box.header) == 24 else b""
    if box.type in _CONTAINERS and len(box.content) >= _CONTAINERS[box.type]:
        prefix = box.content[: _CONTAINERS[box.type]]
        children = [_node(child) for child in read_boxes(box.content, len(prefix))]
        node = Node(box.type, prefix, children, user_type=user_type)
    else:
        node = Node(box.type, content=box.content, user_type=user_type)
    node.large = len(box.header) >= 16 and box.type != b"uuid"
    return node


def all_nodes(nodes, parent=None):
    for node in nodes:
        yield node, parent
        if node.children is not None:
            yield from all_nodes(node.children, node)


# ---- Mutations --------------------------------------------------------------


def structural_mutation(rng, nodes):
    """Changes the tree; sizes stay consistent when it is written back."""
    candidates = list(all_nodes(nodes))
    tables = [pair for pair in candidates if pair[0].type in (b"stco", b"co64")]
    if tables and rng.random() < 0.25:
        # The tables whose values the rewriter computes with.
        node, parent = rng.choice(tables)
        kind = rng.choice([4, 5, 5])
    else:
        node, parent = rng.choice(candidates)
        kind = rng.randrange(7)
    siblings = parent.children if parent is not None else nodes
    if kind == 0:
        node.large = not node.large
    elif kind == 1:
        siblings.insert(siblings.index(node), _copy(node))
    elif kind == 2 and len(siblings) > 1:
        siblings.remove(node)
    elif kind == 3:
        node.type = rng.choice(_RENAMES)
    elif kind == 4 and node.type in (b"stco", b"co64", b"stsc", b"stsz", b"stts", b"hdlr"):
        content = bytearray(node.content.ljust(8, b"\0"))
        struct.pack_into(">I", content, 4, rng.choice(_WILD_COUNTS))
        node.content = bytes(content)
    elif kind == 5 and node.type in (b"stco", b"co64") and len(node.content) >= 16:
        content = bytearray(node.content)
        width = 4 if node.type == b"stco" else 8
        position = 8 + width * rng.randrange((len(content) - 8) // width)
        value = rng.choice([0, MAX_U32, MAX_U32 - 1, (1 << 64) - 1, rng.getrandbits(width * 8)])
        content[position : position + width] = value.to_bytes(8, "big")[-width:]
        node.content = bytes(content)
    elif node.children is not None and node.prefix:
        prefix = bytearray(node.prefix)
        if node.type == b"stsd":
            struct.pack_into(">I", prefix, 4, rng.choice(_WILD_COUNTS))
        else:
            prefix[rng.randrange(len(prefix))] = rng.randrange(256)
        node.prefix = bytes(prefix)
    else:
        node.content = node.content[: rng.randrange(len(node.content) + 1)]


def _copy(node):
    twin = Node(node.type, node.prefix, None, node.content, node.user_type)
    twin.large = node.large
    if node.children is not None:
        twin.children = [_copy(child) for child in node.children]
    return twin


def raw_mutation(rng, data):
    """Changes bytes of the file; sizes may stop adding up."""
    data = bytearray(data)
    boxes = [box for box in _raw_boxes(data)]
    kind = rng.randrange(6)
    if kind <= 2 and boxes:
        offset, size = rng.choice(boxes)
        if kind == 0:
            value = rng.choice([0, 1, 2, 7, 8, 9, MAX_U32, size - 1, size + 1, size + 1000,
                                len(data) - offset + 1])
            struct.pack_into(">I", data, offset, value & MAX_U32)
        elif kind == 1:
            # A 64-bit size in place of the type's first payload bytes.
            struct.pack_into(">I", data, offset, 1)
            if offset + 16 <= len(data):
                value = rng.choice([0, 8, 15, 16, size, size + 8, (1 << 64) - 1, 1 << 40])
                struct.pack_into(">Q", data, offset + 8, value)
        else:
            data[offset + 4 : offset + 8] = rng.choice(_RENAMES)
    elif kind == 3:
        del data[rng.randrange(len(data) + 1) :]
    elif kind == 4 and data:
        for _ in range(rng.randint(1, 8)):
            data[rng.randrange(len(data))] = rng.randrange(256)
    else:
        position = rng.randrange(len(data) + 1)
        data[position:position] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 24)))
    return bytes(data)


def _raw_boxes(data):
    """(offset, size) of every box a lenient walk finds, nested ones included."""
    found = []
    stack = [(0, len(data), 0)]
    while stack and len(found) < 4000:
        start, end, depth = stack.pop()
        position = start
        while position + 8 <= end:
            size, box_type = struct.unpack_from(">I4s", data, position)
            if size < 8 or position + size > end:
                break
            found.append((position, size))
            skip = _CONTAINERS.get(bytes(box_type))
            if skip is not None and depth < 12:
                stack.append((position + 8 + skip, position + size, depth + 1))
            position += size
    return found


def mutate(rng, data):
    for _ in range(rng.randint(1, 3)):
        if rng.random() < 0.5:
            try:
                nodes = parse(data)
            except Malformed:
                nodes = None
            if nodes:
                structural_mutation(rng, nodes)
                data = b"".join(node.to_bytes() for node in nodes)
                continue
        data = raw_mutation(rng, data)
    return data


# ---- What a case must end in -----------------------------------------------


class Box:
    """A box read strictly: type, where its content lies, and its bytes."""

    def __init__(self, data, box_type, offset, header_size, size):
        self.type = box_type
        self.offset = offset
        self.size = size
        self.start = offset + header_size
        self.end = offset + size
        self.data = data
        self.user_type = data[self.start - 16 : self.start] if box_type == b"uuid" else b""

    def bytes(self):
        return self.data[self.offset : self.end]

    def content(self):
        return self.data[self.start : self.end]

    def children(self, skip=0):
        return boxes_in(self.data, self.start + skip, self.end)

    def child(self, box_type, skip=0):
        return next((box for box in self.children(skip) if box.type == box_type), None)


def boxes_in(data, start, end, exact=False):
    """The boxes in data[start:end]; raises Malformed when a size does not fit.
    exact: no stray bytes may follow the last box (the top level)."""
    boxes = []
    position = start
    while end - position >= 8:
        size, box_type = struct.unpack_from(">I4s", data, position)
        header = 8
        if size == 1:
            if end - position < 16:
                raise Malformed(f"truncated 64-bit size at {position}")
            (size,) = struct.unpack_from(">Q", data, position + 8)
            header = 16
        elif size == 0:
            size = end - position
        if box_type == b"uuid":
            header += 16
        if size < header or size > end - position:
            raise Malformed(f"box at {position} of size {size}")
        boxes.append(Box(data, box_type, position, header, size))
        position += size
    if exact and position != end:
        raise Malformed(f"{end - position} stray bytes at the end")
    return boxes


class Track:
    """What the rewriter reads of a trak: its first mdia, minf and stbl."""

    def __init__(self, trak):
        self.trak = trak
        self.children = trak.children()
        mdia = trak.child(b"mdia")
        minf = mdia.child(b"minf") if mdia else None
        self.stbl = minf.child(b"stbl") if minf else None
        hdlr = mdia.child(b"hdlr") if mdia else None
        self.video = hdlr is not None and hdlr.content()[8:12] == b"vide" and minf is not None
        self.stsd = self.stbl.child(b"stsd") if self.stbl else None

    def marked(self):
        return [box for box in self.children
                if box.type == b"uuid" and box.user_type == SPHERICAL_USER_TYPE]

    def chunk_offsets(self):
        tables = []
        for table in self.stbl.children() if self.stbl else []:
            if table.type in (b"stco", b"co64"):
                content = table.content()
                count = struct.unpack_from(">I", content, 4)[0]
                letter = "I" if table.type == b"stco" else "Q"
                tables.append(list(struct.unpack_from(f">{count}{letter}", content, 8)))
        return tables


def tracks(data):
    """(top-level boxes, moov, tracks) of a file the rewriter accepted or wrote."""
    top = boxes_in(data, 0, len(data), exact=True)
    moov = next(box for box in top if box.type == b"moov")
    return top, moov, [Track(box) for box in moov.children() if box.type == b"trak"]


def check_output(source, output):
    """Raises Finding unless output is a complete, marked rewrite of source."""
    try:
        top, moov, new_tracks = tracks(output)
    except (Malformed, StopIteration) as error:
        raise Finding(f"the output's boxes are malformed: {error!r}") from None
    types = [box.type for box in top]
    if types.count(b"moov") != 1:
        raise Finding(f"the output has {types.count(b'moov')} moov boxes")
    if b"mdat" in types and types.index(b"moov") > types.index(b"mdat"):
        raise Finding("the output's moov follows its media")
    source_top, _, old_tracks = tracks(source)
    if [box.bytes() for box in top if box.type != b"moov"] != [
            box.bytes() for box in source_top if box.type != b"moov"]:
        raise Finding("top-level boxes other than the moov changed")
    if len(old_tracks) != len(new_tracks):
        raise Finding("tracks came or went")
    marked = [track for track in new_tracks if track.marked()]
    if len(marked) != 1:
        raise Finding(f"{len(marked)} tracks are marked")
    (track,) = marked
    if len(track.marked()) != 1 or not track.video or track.stsd is None:
        raise Finding("the marked track is no video track or is marked twice")
    try:
        entries = track.stsd.children(8)
        if not entries:
            raise Finding("the marked track has no sample entry")
        for entry in entries:
            types = [box.type for box in entry.children(78)]
            if types.count(b"st3d") != 1 or types.count(b"sv3d") != 1:
                raise Finding("a sample entry of the marked track lacks st3d/sv3d")
    except Malformed as error:
        raise Finding(f"the marked track's sample entries are malformed: {error!r}") from None
    # A box written back may state a size it left to the end of its parent (0).
    for old, new in zip(old_tracks, new_tracks):
        if new is not track and (old.stsd and old.stsd.content()) != (
                new.stsd and new.stsd.content()):
            raise Finding("the sample description of a track that is not marked changed")
    _check_chunk_offsets(source, source_top, old_tracks, output, new_tracks)


def _check_chunk_offsets(source, source_top, old_tracks, output, new_tracks):
    """Each chunk offset that pointed into a top-level media box of the source
    points at the same bytes in the output."""
    media = [(box.offset, box.end) for box in source_top if box.type != b"moov"]
    for old_track, new_track in zip(old_tracks, new_tracks):
        old_tables, new_tables = old_track.chunk_offsets(), new_track.chunk_offsets()
        if [len(table) for table in old_tables] != [len(table) for table in new_tables]:
            raise Finding("chunk offset tables came, went or changed their length")
        for old, new in zip(old_tables, new_tables):
            for old_offset, new_offset in zip(old, new):
                inside = [end for start, end in media if start <= old_offset < end]
                if not inside:
                    continue
                length = min(16, inside[0] - old_offset)
                if source[old_offset : old_offset + length] != output[
                        new_offset : new_offset + length]:
                    raise Finding(f"chunk offset {old_offset} -> {new_offset} points elsewhere")


def run_case(folder, data):
    """Injects into data; raises Finding (or lets an unexpected error through)."""
    source = folder / "in.mp4"
    destination = folder / "out.mp4"
    source.write_bytes(data)
    if destination.exists():
        destination.unlink()
    try:
        metadata_utils.inject_metadata(str(source), str(destination))
    except metadata_utils.MetadataError:
        left = sorted(name for name in os.listdir(folder) if name != "in.mp4")
        if left:
            raise Finding(f"a failed injection left {left}") from None
        return "rejected"
    left = sorted(name for name in os.listdir(folder) if name not in ("in.mp4", "out.mp4"))
    if left:
        raise Finding(f"the injection left {left}")
    try:
        check_output(data, destination.read_bytes())
    except Finding:
        raise
    except Exception as error:  # the checker's own reader choked: the output is broken
        raise Finding(f"the output cannot be read back: {error!r}") from error
    return "marked"


def _on_alarm(signum, frame):
    raise CaseTimeout()


def seeds():
    """The files the cases start from."""
    files = [
        synthetic_mp4([100], [200]),
        synthetic_mp4([1000, 5000], [2000], layout="moov_last"),
        synthetic_mp4([40, 90], [60], layout="moov_between", large=True),
        synthetic_mp4([1 << 40], [MAX_U32 - 20], video_table=b"co64"),
    ]
    for name in ("moov_last", "moov_first", "moov_first_co64", "panorama_second",
                 "hevc_hev1_moov_last"):
        files.append(clip(name).read_bytes())
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cases", type=int, default=0, help="stop after this many cases")
    parser.add_argument("--seconds", type=float, default=0, help="stop after this long")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", type=Path, help="folder for the cases that found something")
    arguments = parser.parse_args()
    if not arguments.cases and not arguments.seconds:
        arguments.cases = 500

    signal.signal(signal.SIGALRM, _on_alarm)
    rng = random.Random(arguments.seed)
    starts = seeds()
    counts = {"marked": 0, "rejected": 0}
    findings = []
    began = time.monotonic()
    case = 0
    with tempfile.TemporaryDirectory(prefix="vistorb-mp4-fuzz-") as work:
        folder = Path(work)
        while True:
            if arguments.cases and case >= arguments.cases:
                break
            if arguments.seconds and time.monotonic() - began >= arguments.seconds:
                break
            data = mutate(rng, rng.choice(starts))
            signal.setitimer(signal.ITIMER_REAL, _CASE_SECONDS)
            try:
                counts[run_case(folder, data)] += 1
            except (Finding, CaseTimeout, Exception) as error:
                problem = "timed out" if isinstance(error, CaseTimeout) else repr(error)
                findings.append(problem)
                print(f"case {case}: {problem}", file=sys.stderr)
                if arguments.keep:
                    arguments.keep.mkdir(parents=True, exist_ok=True)
                    (arguments.keep / f"case-{arguments.seed}-{case}.mp4").write_bytes(data)
                for name in os.listdir(folder):
                    os.unlink(folder / name)
            finally:
                signal.setitimer(signal.ITIMER_REAL, 0)
            case += 1
    elapsed = time.monotonic() - began
    print(f"seed {arguments.seed}: {case} cases in {elapsed:.1f} s, {counts['marked']} marked, "
          f"{counts['rejected']} rejected, {len(findings)} findings")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
