# SPDX-License-Identifier: GPL-3.0-or-later
"""The spherical-video boxes for a monoscopic, uncropped equirectangular video.

Generation 1 is an XML 'uuid' box in the video 'trak'; generation 2 is 'st3d'
(stereo mode) and 'sv3d' (projection) in the visual sample entry.
"""

from vistorb_mp4_boxes import Box

STITCHING_SOFTWARE = "Vistorb"

SPHERICAL_USER_TYPE = bytes.fromhex("ffcc8263f8554a938814587a02521fdd")

# Readers look for these literal tags, so they are written exactly so.
SPHERICAL_XML = (
    '<?xml version="1.0"?>'
    '<rdf:SphericalVideo xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"'
    ' xmlns:GSpherical="http://ns.google.com/videos/1.0/spherical/">'
    "<GSpherical:Spherical>true</GSpherical:Spherical>"
    "<GSpherical:Stitched>true</GSpherical:Stitched>"
    f"<GSpherical:StitchingSoftware>{STITCHING_SOFTWARE}</GSpherical:StitchingSoftware>"
    "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>"
    "<GSpherical:StereoMode>mono</GSpherical:StereoMode>"
    "</rdf:SphericalVideo>"
)

SAMPLE_ENTRY_SPHERICAL_TYPES = (b"st3d", b"sv3d")

# The boxes that hold a sample entry's decoder configuration; the spherical
# boxes follow them and precede the optional trailing boxes (pasp, btrt, ...).
_DECODER_CONFIGURATION_TYPES = frozenset(
    [b"avcC", b"hvcC", b"vvcC", b"av1C", b"vpcC", b"esds", b"d263", b"dvcC", b"dvvC", b"dvwC"]
)

_VERSION_0_NO_FLAGS = bytes(4)
_STEREO_MODE_MONO = 0


def is_spherical_uuid(box):
    return box.type == b"uuid" and box.user_type == SPHERICAL_USER_TYPE


def spherical_uuid_box():
    return Box(b"uuid", SPHERICAL_XML.encode("utf-8"), user_type=SPHERICAL_USER_TYPE)


def stereo_box():
    return Box(b"st3d", _VERSION_0_NO_FLAGS + bytes([_STEREO_MODE_MONO]))


def spherical_video_box():
    header = Box(b"svhd", _VERSION_0_NO_FLAGS + STITCHING_SOFTWARE.encode("utf-8") + b"\0")
    # Pose yaw, pitch and roll: 0 degrees.
    pose = Box(b"prhd", _VERSION_0_NO_FLAGS + bytes(12))
    # Bounds top, bottom, left and right: nothing cropped.
    equirectangular = Box(b"equi", _VERSION_0_NO_FLAGS + bytes(16))
    projection = Box(b"proj", children=[pose, equirectangular])
    return Box(b"sv3d", children=[header, projection])


def mark_track_spherical(trak):
    """Replaces any generation-1 box of the opened trak with ours, at its end."""
    trak.children = [box for box in trak.children if not is_spherical_uuid(box)]
    trak.children.append(spherical_uuid_box())


def mark_sample_entry_spherical(entry):
    """Replaces any st3d/sv3d of the opened visual sample entry with ours,
    right after its decoder configuration."""
    children = [box for box in entry.children if box.type not in SAMPLE_ENTRY_SPHERICAL_TYPES]
    position = 0
    for index, box in enumerate(children):
        if box.type in _DECODER_CONFIGURATION_TYPES:
            position = index + 1
    children[position:position] = [stereo_box(), spherical_video_box()]
    entry.children = children
