# SPDX-License-Identifier: GPL-3.0-or-later
"""Test helpers: clips made with ffmpeg, a small MP4 box reader of the tests'
own (independent of the module under test), and hand-built MP4 structures."""

import atexit
import hashlib
import json
import shutil
import struct
import subprocess
import tempfile
from pathlib import Path

FFMPEG = shutil.which("ffmpeg")
FFPROBE = shutil.which("ffprobe")
if FFMPEG is None or FFPROBE is None:
    raise RuntimeError("these tests need ffmpeg and ffprobe (Debian package 'ffmpeg')")

MAX_U32 = 0xFFFFFFFF
SPHERICAL_USER_TYPE = bytes.fromhex("ffcc8263f8554a938814587a02521fdd")

_work_folder = Path(tempfile.mkdtemp(prefix="vistorb-metadata-tests-"))
atexit.register(shutil.rmtree, _work_folder, True)


def new_folder():
    """A fresh, empty folder that is removed when the tests end."""
    return Path(tempfile.mkdtemp(dir=_work_folder))


# ---- Clips made with ffmpeg -------------------------------------------------

_VIDEO_INPUT = ["-f", "lavfi", "-i", "testsrc=size=128x64:rate=10"]
_AUDIO_INPUT = ["-f", "lavfi", "-i", "sine=frequency=440"]
_H264 = ["-c:v", "libx264"]
_HEVC_HEV1 = ["-c:v", "libx265", "-x265-params", "log-level=error"]
_HEVC = _HEVC_HEV1 + ["-tag:v", "hvc1"]
# Two video tracks, a small lens picture and a larger panorama, in either order;
# the panorama carries the handler name the conversion gives its track.
PANORAMA_HANDLER_NAME = "Vistorb 360 video"
_LENS_INPUT = ["-f", "lavfi", "-i", "testsrc2=size=64x64:rate=10"]


def _two_videos(panorama_index, named, container=()):
    """named: whether the panorama and the lens picture carry the name."""
    inputs = _LENS_INPUT + _VIDEO_INPUT if panorama_index == 1 else _VIDEO_INPUT + _LENS_INPUT
    names = []
    for index, is_named in ((panorama_index, named[0]), (1 - panorama_index, named[1])):
        if is_named:
            names += [f"-metadata:s:v:{index}", f"handler_name={PANORAMA_HANDLER_NAME}"]
    return inputs + ["-map", "0", "-map", "1"] + _H264 + names + list(container)


# Clip name: ffmpeg arguments between the inputs and the output file.
_CLIPS = {
    "moov_last": _VIDEO_INPUT + _AUDIO_INPUT + _H264 + ["-c:a", "aac"],
    "moov_first": _VIDEO_INPUT + _AUDIO_INPUT + _H264 + ["-c:a", "aac", "-movflags", "+faststart"],
    "hevc_moov_first": _VIDEO_INPUT + _AUDIO_INPUT + _HEVC
    + ["-c:a", "aac", "-movflags", "+faststart"],
    "hevc_hev1_moov_last": _VIDEO_INPUT + _HEVC_HEV1,
    "panorama_first": _two_videos(0, named=(True, False)),
    "panorama_second": _two_videos(1, named=(True, False)),
    "panorama_second_quicktime": _two_videos(1, named=(True, False), container=["-f", "mov"]),
    "two_videos_unnamed": _two_videos(1, named=(False, False)),
    # A copy of an earlier conversion's track keeps its name; ours comes last.
    "both_named": _two_videos(1, named=(True, True)),
    "audio_only": _AUDIO_INPUT + ["-c:a", "aac"],
    "fragmented": _VIDEO_INPUT + _H264 + ["-movflags", "frag_keyframe+empty_moov"],
}
_clip_cache = {}


def clip(name):
    """The path of a one-second test clip (made once), one of the names above or
    'moov_first_co64' (its chunk offsets in co64 tables). Treat it as read-only."""
    if name not in _clip_cache:
        path = _work_folder / f"{name}.mp4"
        if name == "moov_first_co64":
            path.write_bytes(with_co64_tables(clip("moov_first").read_bytes()))
        else:
            run([FFMPEG, "-v", "error", *_CLIPS[name], "-t", "1", str(path)])
        _clip_cache[name] = path
    return _clip_cache[name]


def run(arguments):
    """Runs a program; returns (stdout, stderr) as text, failing on a non-zero exit."""
    result = subprocess.run(arguments, capture_output=True, text=True, check=False)
    if result.returncode != 0:
        raise AssertionError(f"{arguments[0]} failed ({result.returncode}): {result.stderr}")
    return result.stdout, result.stderr


def probe_streams(path):
    stdout, _ = run([FFPROBE, "-v", "error", "-show_streams", "-of", "json", str(path)])
    return json.loads(stdout)["streams"]


def probe_warnings(path):
    """What ffprobe prints at warning level while reading the file."""
    return run([FFPROBE, "-v", "warning", "-show_streams", "-of", "json", str(path)])[1]


def decode_errors(path):
    return run([FFMPEG, "-v", "error", "-i", str(path), "-f", "null", "-"])[1]


def packet_checksums(path):
    """ffmpeg's per-packet timing, size and checksum for every stream, read
    without decoding (side data, which carries the spherical metadata, left out)."""
    arguments = ["-v", "error", "-i", str(path), "-map", "0", "-c", "copy", "-f", "framemd5", "-"]
    listing = run([FFMPEG, *arguments])[0]
    return [line.split(", S=")[0] for line in listing.splitlines() if not line.startswith("#")]


def file_digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


# ---- Reading and editing boxes ---------------------------------------------

# Box type: bytes of fixed fields before its children.
_CONTAINERS = {
    b"moov": 0, b"trak": 0, b"mdia": 0, b"minf": 0, b"stbl": 0, b"stsd": 8,
    b"avc1": 78, b"hvc1": 78, b"hev1": 78, b"sv3d": 0, b"proj": 0,
}


class Node:
    """A box as read: type, offset, sizes, and for containers prefix and children."""

    def __init__(self, box_type, offset, header, content):
        self.type = box_type
        self.offset = offset
        self.header = header
        self.content = content
        self.children = []
        self.prefix = b""
        if box_type in _CONTAINERS:
            self.prefix = content[: _CONTAINERS[box_type]]
            content_offset = offset + len(header)
            self.children = read_boxes(content, len(self.prefix), content_offset)

    @property
    def size(self):
        return len(self.header) + len(self.content)

    def find(self, path):
        """The descendants at a '/'-separated path of types, e.g. 'mdia/hdlr'."""
        nodes = [self]
        for box_type in path.encode().split(b"/"):
            nodes = [child for node in nodes for child in node.children if child.type == box_type]
        return nodes

    def child_types(self):
        return [child.type for child in self.children]

    def to_bytes(self):
        """The box written back, with its size recomputed from its children."""
        if self.type not in _CONTAINERS:
            return self.header + self.content
        body = self.prefix + b"".join(child.to_bytes() for child in self.children)
        extra = self.header[8:] if self.type == b"uuid" else b""
        return struct.pack(">I4s", 8 + len(extra) + len(body), self.type) + extra + body


def read_boxes(data, start=0, base_offset=0):
    nodes = []
    position = start
    while position + 8 <= len(data):
        size, box_type = struct.unpack_from(">I4s", data, position)
        header_size = 8
        if size == 1:
            (size,) = struct.unpack_from(">Q", data, position + 8)
            header_size = 16
        elif size == 0:
            size = len(data) - position
        if box_type == b"uuid":
            header_size += 16
        header = data[position : position + header_size]
        content = data[position + header_size : position + size]
        nodes.append(Node(box_type, base_offset + position, header, content))
        position += size
    return nodes


def read_file_boxes(path):
    return read_boxes(Path(path).read_bytes())


def the_box(nodes, box_type):
    matches = [node for node in nodes if node.type == box_type]
    assert len(matches) == 1, f"{len(matches)} '{box_type.decode()}' boxes"
    return matches[0]


def handler_type(trak):
    return trak.find("mdia/hdlr")[0].content[8:12]


def video_tracks(moov):
    return [trak for trak in moov.find("trak") if handler_type(trak) == b"vide"]


def video_track(moov):
    return video_tracks(moov)[0]


def chunk_offsets(stbl):
    """(table type, offsets) of the stco/co64 box of an stbl node."""
    table = next(child for child in stbl.children if child.type in (b"stco", b"co64"))
    count = struct.unpack_from(">I", table.content, 4)[0]
    width = "I" if table.type == b"stco" else "Q"
    return table.type, list(struct.unpack_from(f">{count}{width}", table.content, 8))


def all_chunk_offsets(moov):
    return [chunk_offsets(stbl) for stbl in moov.find("trak/mdia/minf/stbl")]


def with_co64_tables(data):
    """An MP4 file whose moov precedes its media, rewritten with every stco
    table turned into co64 (and the offsets moved by the moov's growth)."""
    boxes = read_boxes(data)
    moov = the_box(boxes, b"moov")
    stbls = moov.find("trak/mdia/minf/stbl")
    growth = 4 * sum(len(chunk_offsets(stbl)[1]) for stbl in stbls)
    for stbl in stbls:
        _, offsets = chunk_offsets(stbl)
        table = next(child for child in stbl.children if child.type == b"stco")
        table.type = b"co64"
        table.header = struct.pack(">I4s", 8 + 8 + 8 * len(offsets), b"co64")
        moved = [offset + growth for offset in offsets]
        table.content = table.content[:8] + struct.pack(f">{len(moved)}Q", *moved)
    return b"".join(box.to_bytes() if box is moov else box.header + box.content for box in boxes)


def without_sample_entry_spherical_boxes(data):
    """The file with st3d and sv3d taken out of every sample entry; its moov
    must precede its media, whose chunk offsets then move by the moov's shrinking."""
    boxes = read_boxes(data)
    moov = the_box(boxes, b"moov")
    old_size = moov.size
    for entry in moov.find("trak/mdia/minf/stbl/stsd/avc1"):
        entry.children = [child for child in entry.children if child.type not in (b"st3d", b"sv3d")]
    shrink = old_size - len(moov.to_bytes())
    for stbl in moov.find("trak/mdia/minf/stbl"):
        kind, offsets = chunk_offsets(stbl)
        table = next(child for child in stbl.children if child.type == kind)
        width = "I" if kind == b"stco" else "Q"
        moved = [offset - shrink for offset in offsets]
        table.content = table.content[:8] + struct.pack(f">{len(moved)}{width}", *moved)
    return b"".join(box.to_bytes() if box is moov else box.header + box.content for box in boxes)


# ---- Hand-built MP4 structures ---------------------------------------------


def box(box_type, *parts, large=False):
    """A box; large: with a 64-bit size field."""
    payload = b"".join(parts)
    if large:
        return struct.pack(">I4sQ", 1, box_type, 16 + len(payload)) + payload
    return struct.pack(">I4s", 8 + len(payload), box_type) + payload


def full_box(box_type, *parts):
    return box(box_type, bytes(4), *parts)


def chunk_offset_box(table_type, offsets):
    width = "I" if table_type == b"stco" else "Q"
    return full_box(table_type, struct.pack(f">I{len(offsets)}{width}", len(offsets), *offsets))


def _track(handler, sample_entry, table_type, offsets, large):
    stsd = full_box(b"stsd", struct.pack(">I", 1), sample_entry)
    stbl = box(b"stbl", stsd, chunk_offset_box(table_type, offsets), large=large)
    hdlr = full_box(b"hdlr", bytes(4), handler, bytes(12), b"\0")
    return box(b"trak", box(b"mdia", hdlr, box(b"minf", stbl)), large=large)


def synthetic_mp4(
    video_offsets, audio_offsets, video_table=b"stco", layout="moov_first", large=False
):
    """A small MP4 structure (not decodable) with a video and an audio track whose
    chunk offset tables hold the given offsets. layout: 'moov_first',
    'moov_last' or 'moov_between' (media boxes on both sides of the moov);
    large: the moov, the video trak, its stbl and its sample entry with 64-bit sizes."""
    avc1 = box(
        b"avc1",
        bytes(78),
        box(b"avcC", bytes(7)),
        box(b"pasp", struct.pack(">II", 1, 1)),
        large=large,
    )
    mp4a = box(b"mp4a", bytes(28))
    moov = box(
        b"moov",
        full_box(b"mvhd", bytes(96)),
        _track(b"vide", avc1, video_table, video_offsets, large),
        _track(b"soun", mp4a, b"stco", audio_offsets, False),
        large=large,
    )
    ftyp = box(b"ftyp", b"isom", struct.pack(">I", 512), b"isomavc1")
    mdat = box(b"mdat", bytes(64))
    parts = {
        "moov_first": [ftyp, moov, mdat],
        "moov_last": [ftyp, mdat, moov],
        "moov_between": [ftyp, mdat, moov, mdat],
    }[layout]
    return b"".join(parts)
