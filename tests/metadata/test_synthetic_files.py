# SPDX-License-Identifier: GPL-3.0-or-later
"""Hand-built files: which chunk offsets move, by how much (the moov goes in
front of the media), and when a stco table must become co64 (offsets near the
32-bit limit need no real media); box sizes kept in their 32- or 64-bit fields."""

import struct

import unittest

import metadata_utils
from mp4_test_support import (
    MAX_U32,
    all_chunk_offsets,
    new_folder,
    read_boxes,
    synthetic_mp4,
    the_box,
)


def inject(data):
    """(source boxes, output boxes) of injecting into the given file bytes."""
    folder = new_folder()
    (folder / "in.mp4").write_bytes(data)
    metadata_utils.inject_metadata(str(folder / "in.mp4"), str(folder / "out.mp4"))
    return read_boxes(data), read_boxes((folder / "out.mp4").read_bytes())


def moov_growth(source_boxes, output_boxes):
    return the_box(output_boxes, b"moov").size - the_box(source_boxes, b"moov").size


class ChunkOffsetsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # What the spherical boxes add to a moov whose tables all stay as they are.
        cls.added = moov_growth(*inject(synthetic_mp4([100], [200])))

    def test_offsets_after_the_moov_move_and_tables_widen_when_needed(self):
        added = self.added
        # Offsets here lie past the moov, which comes first. Case, video offsets,
        # video table, audio offsets, expected (type, offsets) of both tracks.
        cases = [
            ("far from the limit", [1000, 5000], b"stco", [2000],
             [(b"stco", [1000 + added, 5000 + added]), (b"stco", [2000 + added])]),
            ("exactly at the limit", [MAX_U32 - added], b"stco", [2000],
             [(b"stco", [MAX_U32]), (b"stco", [2000 + added])]),
            ("one past the limit", [MAX_U32 - added + 1], b"stco", [2000],
             [(b"co64", [MAX_U32 + 1 + 4]), (b"stco", [2000 + added + 4])]),
            ("one table's widening pushes the next past the limit",
             [MAX_U32 - added + 1, 3000], b"stco", [MAX_U32 - added - 2],
             [(b"co64", [MAX_U32 + 1 + 12, 3000 + added + 12]), (b"co64", [MAX_U32 - 2 + 12])]),
            ("co64 beyond 32 bits", [1 << 40], b"co64", [2000],
             [(b"co64", [(1 << 40) + added]), (b"stco", [2000 + added])]),
        ]
        for case, video_offsets, video_table, audio_offsets, expected in cases:
            with self.subTest(case):
                source, output = inject(synthetic_mp4(video_offsets, audio_offsets, video_table))
                self.assertEqual(all_chunk_offsets(the_box(output, b"moov")), expected)
                old_tables = all_chunk_offsets(the_box(source, b"moov"))
                widened_entries = sum(
                    len(offsets)
                    for (kind, offsets), (old_kind, _) in zip(expected, old_tables)
                    if kind != old_kind
                )
                self.assertEqual(moov_growth(source, output), added + 4 * widened_entries)

    def test_media_in_front_of_the_moov_moves_behind_it(self):
        for layout in ("moov_last", "moov_between"):
            with self.subTest(layout):
                placement = read_boxes(synthetic_mp4([0], [0], layout=layout))
                # The first payload byte of each mdat: the one in front of the
                # moov moves behind the whole new moov, the one after it by its growth.
                payloads = [box.offset + 8 for box in placement if box.type == b"mdat"]
                source, output = inject(synthetic_mp4(payloads, [payloads[0] + 16], layout=layout))
                new_size = the_box(output, b"moov").size
                moved = [payloads[0] + new_size] + [offset + self.added for offset in payloads[1:]]
                self.assertEqual(
                    all_chunk_offsets(the_box(output, b"moov")),
                    [(b"stco", moved), (b"stco", [payloads[0] + 16 + new_size])],
                )
                self.assertEqual([box.type for box in output][:2], [b"ftyp", b"moov"])
                self.assertEqual(
                    [box.to_bytes() for box in output if box.type != b"moov"],
                    [box.to_bytes() for box in source if box.type != b"moov"],
                )


class BoxSizesTest(unittest.TestCase):
    def test_64_bit_sizes_stay_64_bit_and_grow(self):
        added = moov_growth(*inject(synthetic_mp4([1000], [2000])))
        source, output = inject(synthetic_mp4([1000], [2000], large=True))
        self.assertEqual(moov_growth(source, output), added)
        moov = the_box(output, b"moov")
        trak = moov.find("trak")[0]
        stbl = trak.find("mdia/minf/stbl")[0]
        (entry,) = stbl.find("stsd")[0].children
        for node in (moov, trak, stbl, entry):
            with self.subTest(node.type.decode()):
                self.assertEqual(struct.unpack(">I4sQ", node.header), (1, node.type, node.size))
        self.assertEqual(entry.child_types(), [b"avcC", b"st3d", b"sv3d", b"pasp"])


if __name__ == "__main__":
    unittest.main()
