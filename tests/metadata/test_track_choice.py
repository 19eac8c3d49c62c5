# SPDX-License-Identifier: GPL-3.0-or-later
"""Which track inject_metadata marks in a file with two video tracks: the one
whose handler carries the conversion's name, whatever the order (the last of
them when several do); the first video track when none does. Exactly one track
is marked."""

import unittest

import metadata_utils
from mp4_test_support import (
    SPHERICAL_USER_TYPE,
    clip,
    decode_errors,
    new_folder,
    packet_checksums,
    probe_streams,
    probe_warnings,
    read_file_boxes,
    the_box,
    video_tracks,
)

# Clip, index of the video track (and stream) that must be marked.
CASES = [
    ("panorama_first", 0),
    ("panorama_second", 1),
    ("panorama_second_quicktime", 1),
    ("two_videos_unnamed", 0),
    ("both_named", 1),
]


def marks(trak):
    """(generation-1 boxes, st3d boxes, sv3d boxes) a video track carries."""
    uuids = [node for node in trak.find("uuid") if node.header[8:] == SPHERICAL_USER_TYPE]
    entries = trak.find("mdia/minf/stbl/stsd")[0].children
    return (
        len(uuids),
        sum(len(entry.find("st3d")) for entry in entries),
        sum(len(entry.find("sv3d")) for entry in entries),
    )


class TrackChoiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = new_folder()
        cls.outputs = {}
        for name, _ in CASES:
            cls.outputs[name] = folder / f"{name}.mp4"
            metadata_utils.inject_metadata(str(clip(name)), str(cls.outputs[name]))

    def test_only_the_named_track_carries_the_boxes(self):
        for name, marked in CASES:
            with self.subTest(name):
                tracks = video_tracks(the_box(read_file_boxes(self.outputs[name]), b"moov"))
                self.assertEqual(len(tracks), 2)
                expected = [(1, 1, 1) if index == marked else (0, 0, 0) for index in range(2)]
                self.assertEqual([marks(trak) for trak in tracks], expected)

    def test_players_see_one_spherical_stream_and_both_play(self):
        for name, marked in CASES:
            with self.subTest(name):
                spherical = [
                    stream["index"]
                    for stream in probe_streams(self.outputs[name])
                    if any(entry["side_data_type"] == "Spherical Mapping"
                           for entry in stream.get("side_data_list", []))
                ]
                self.assertEqual(spherical, [marked])
                self.assertEqual(probe_warnings(self.outputs[name]), "")
                self.assertEqual(decode_errors(self.outputs[name]), "")
                self.assertEqual(packet_checksums(self.outputs[name]), packet_checksums(clip(name)))


if __name__ == "__main__":
    unittest.main()
