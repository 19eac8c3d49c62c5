# SPDX-License-Identifier: GPL-3.0-or-later
"""Gives an MP4 video the spherical metadata that 360-degree players look for.

inject_metadata(src, dst) writes dst as a copy of src whose panorama track is
marked as a monoscopic equirectangular panorama in both forms players read: the
XML 'uuid' box in the track, and 'st3d' and 'sv3d' in its sample entries. The
panorama track is the video track whose handler is named "Vistorb 360 video"
(the name the conversion gives the track it made); in a file without one, the
first video track. Exactly one track is marked. Spherical boxes already there
are replaced, so injecting twice equals injecting once.

dst has its 'moov' box before its media, so players can start it while it
downloads. Returning normally means dst is complete. Any failure raises (a
MetadataError for a file this cannot handle, an OSError for I/O) and leaves dst
as it was; src is never changed, and src may be dst.
"""

import os

from vistorb_chunk_offsets import relocate_media
from vistorb_mp4_boxes import (
    Box,
    CorruptMp4Error,
    MetadataError,
    NotAnMp4Error,
    NoVideoTrackError,
    scan_top_level,
)
from vistorb_output_file import write_beside_then_rename
from vistorb_spherical_boxes import mark_sample_entry_spherical, mark_track_spherical

# The handler name the conversion gives the video track it made.
PANORAMA_HANDLER_NAME = b"Vistorb 360 video"

__all__ = [
    "inject_metadata",
    "MetadataError",
    "NotAnMp4Error",
    "CorruptMp4Error",
    "NoVideoTrackError",
]

_COPY_CHUNK_SIZE = 1 << 20
_STSD_FIXED_SIZE = 8  # version and flags, entry count
_VISUAL_SAMPLE_ENTRY_FIXED_SIZE = 78


def inject_metadata(src, dst):
    """Writes dst as src with spherical metadata; see the module's description."""
    src = os.fsdecode(src)
    dst = os.fsdecode(dst)
    try:
        _inject(src, dst)
    except MetadataError as error:
        raise type(error)(f"{src}: {error}") from None


def _inject(src, dst):
    with open(src, "rb") as source:
        top_level = scan_top_level(source)
        moov_header = _the_moov(top_level)
        moov = _read_moov(source, moov_header)
        _mark_video_spherical(moov)
        layout, new_place = _moov_before_media(top_level, moov_header)
        relocate_media(moov, moov_header, new_place)
        new_moov = moov.to_bytes()
        write_beside_then_rename(
            dst, lambda out: _copy_with_new_moov(source, layout, moov_header, new_moov, out)
        )


def _moov_before_media(top_level, moov_header):
    """The top-level boxes in their output order, the moov in front of the
    first media box ('mdat') when it came after it, and the source offset the
    moov is written before."""
    others = [box for box in top_level if box is not moov_header]
    first_media = next((box for box in others if box.type == b"mdat"), None)
    if first_media is None or first_media.offset > moov_header.offset:
        return top_level, moov_header.offset
    position = others.index(first_media)
    return others[:position] + [moov_header] + others[position:], first_media.offset


def _the_moov(top_level):
    # Fragments locate their media by absolute offsets of their own, which a
    # growing moov would leave pointing at the wrong bytes.
    if any(box.type == b"moof" for box in top_level):
        raise MetadataError("fragmented MP4 files ('moof' boxes) are not supported")
    moovs = [box for box in top_level if box.type == b"moov"]
    if not moovs:
        raise NotAnMp4Error("not a complete MP4 file: it has no 'moov' box")
    if len(moovs) > 1:
        raise CorruptMp4Error(f"the file has {len(moovs)} 'moov' boxes; one is expected")
    return moovs[0]


def _read_moov(source, header):
    source.seek(header.offset)
    data = source.read(header.size)
    if len(data) != header.size:
        raise CorruptMp4Error("the file ended while reading the 'moov' box")
    return Box.parse(data, header.offset).open()


def _mark_video_spherical(moov):
    trak = _panorama_track(moov)
    mark_track_spherical(trak)
    stbl = trak.child(b"mdia").child(b"minf").open().child(b"stbl")
    stsd = stbl.open().child(b"stsd") if stbl is not None else None
    if stsd is None:
        raise CorruptMp4Error("the video track has no sample description ('stsd')")
    stsd.open(_STSD_FIXED_SIZE)
    if not stsd.children:
        raise CorruptMp4Error("the video track's sample description has no entry")
    for entry in stsd.children:
        mark_sample_entry_spherical(entry.open(_VISUAL_SAMPLE_ENTRY_FIXED_SIZE))


def _panorama_track(moov):
    """The video track named as the converted one, else the first video track.
    Should a copied track carry the name too, the converted track is the last
    one: the conversion puts its own track after the video it copies."""
    tracks = _video_tracks(moov)
    if not tracks:
        raise NoVideoTrackError("the MP4 file has no video track")
    named = [trak for trak, hdlr in tracks if _is_named_panorama(hdlr)]
    return named[-1] if named else tracks[0][0]


def _video_tracks(moov):
    """(trak, hdlr) of every video track of the opened moov, in file order."""
    tracks = []
    for trak in moov.children_of_type(b"trak"):
        mdia = trak.open().child(b"mdia")
        if mdia is None:
            continue
        hdlr = mdia.open().child(b"hdlr")
        # hdlr: version and flags, pre_defined, then the handler type.
        if hdlr is not None and hdlr.content[8:12] == b"vide" and mdia.child(b"minf"):
            tracks.append((trak, hdlr))
    return tracks


def _is_named_panorama(hdlr):
    """Whether the hdlr box names its track as the converted one. The name
    follows version and flags, pre_defined, the handler type and 12 reserved
    bytes: a NUL-terminated string in MP4, one led by its length in QuickTime."""
    name = hdlr.content[24:]
    as_c_string = name.split(b"\0", 1)[0]
    as_counted_string = name[1 : 1 + name[0]] if name else b""
    return PANORAMA_HANDLER_NAME in (as_c_string, as_counted_string)


def _copy_with_new_moov(source, top_level, moov_header, new_moov, out):
    for box in top_level:
        if box is moov_header:
            out.write(new_moov)
        else:
            _copy_range(source, box.offset, box.size, out)


def _copy_range(source, offset, length, out):
    source.seek(offset)
    remaining = length
    while remaining:
        chunk = source.read(min(_COPY_CHUNK_SIZE, remaining))
        if not chunk:
            raise CorruptMp4Error("the input file became shorter while it was copied")
        out.write(chunk)
        remaining -= len(chunk)
