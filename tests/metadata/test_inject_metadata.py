# SPDX-License-Identifier: GPL-3.0-or-later
"""inject_metadata on real clips: what ffmpeg sees, the boxes written, the media
kept, and injecting again."""

import json
import os
import shutil
import unittest

import metadata_utils
from mp4_test_support import (
    FFMPEG,
    FFPROBE,
    SPHERICAL_USER_TYPE,
    all_chunk_offsets,
    box,
    clip,
    decode_errors,
    file_digest,
    new_folder,
    packet_checksums,
    probe_streams,
    probe_warnings,
    read_file_boxes,
    run,
    the_box,
    video_track,
    without_sample_entry_spherical_boxes,
)

# Clip name, whether its moov precedes its media.
LAYOUTS = [
    ("moov_last", False),
    ("moov_first", True),
    ("moov_first_co64", True),
    ("hevc_moov_first", True),
    ("hevc_hev1_moov_last", False),
]


def sample_entry(path):
    """The video track's only sample entry."""
    moov = the_box(read_file_boxes(path), b"moov")
    (entry,) = video_track(moov).find("mdia/minf/stbl/stsd")[0].children
    return entry


def spherical_side_data(path):
    video = next(stream for stream in probe_streams(path) if stream["codec_type"] == "video")
    return {entry["side_data_type"]: entry for entry in video.get("side_data_list", [])}


class InjectedClipsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = new_folder()
        cls.outputs = {}
        for name, _ in LAYOUTS:
            cls.outputs[name] = cls.folder / f"{name}.mp4"
            metadata_utils.inject_metadata(str(clip(name)), str(cls.outputs[name]))

    def test_ffprobe_reports_equirectangular_mono(self):
        for name, _ in LAYOUTS:
            with self.subTest(name):
                side_data = spherical_side_data(self.outputs[name])
                self.assertEqual(side_data["Spherical Mapping"]["projection"], "equirectangular")
                self.assertEqual(side_data["Stereo 3D"]["type"], "2D")

    def test_ffmpeg_reads_and_decodes_without_complaint(self):
        for name, _ in LAYOUTS:
            with self.subTest(name):
                self.assertEqual(probe_warnings(self.outputs[name]), "")
                self.assertEqual(decode_errors(self.outputs[name]), "")

    def test_every_packet_of_every_stream_is_kept(self):
        for name, _ in LAYOUTS:
            with self.subTest(name):
                self.assertEqual(packet_checksums(self.outputs[name]), packet_checksums(clip(name)))

    def test_hevc_sample_entries_carry_the_side_data(self):
        for name, entry_type in (("hevc_moov_first", b"hvc1"), ("hevc_hev1_moov_last", b"hev1")):
            with self.subTest(name):
                self.assertEqual(sample_entry(self.outputs[name]).type, entry_type)
                listing, warnings = run([FFPROBE, "-v", "warning", "-select_streams", "v",
                                         "-show_entries", "stream_side_data", "-of", "json",
                                         str(self.outputs[name])])
                self.assertEqual(warnings, "")
                (stream,) = json.loads(listing)["streams"]
                side_data = {entry["side_data_type"]: entry for entry in stream["side_data_list"]}
                self.assertEqual(side_data["Spherical Mapping"]["projection"], "equirectangular")
                self.assertEqual(side_data["Stereo 3D"]["type"], "2D")

    def test_generation_1_box_alone_is_recognised(self):
        stripped = self.folder / "generation_1_only.mp4"
        injected = self.outputs["moov_last"].read_bytes()
        stripped.write_bytes(without_sample_entry_spherical_boxes(injected))
        self.assertEqual(probe_warnings(stripped), "")
        side_data = spherical_side_data(stripped)
        self.assertEqual(side_data["Spherical Mapping"]["projection"], "equirectangular")
        self.assertEqual(side_data["Stereo 3D"]["type"], "2D")

    def test_boxes_sit_once_in_the_video_track(self):
        stereo_mono = box(b"st3d", bytes(4), b"\0")
        equirectangular = box(
            b"sv3d",
            box(b"svhd", bytes(4), b"Vistorb\0"),
            box(b"proj", box(b"prhd", bytes(4 + 12)), box(b"equi", bytes(4 + 16))),
        )
        for name, _ in LAYOUTS:
            with self.subTest(name):
                trak = video_track(the_box(read_file_boxes(self.outputs[name]), b"moov"))
                uuids = [n for n in trak.find("uuid") if n.header[8:] == SPHERICAL_USER_TYPE]
                self.assertEqual(len(uuids), 1)
                self.assertIn(b"<GSpherical:StitchingSoftware>Vistorb<", uuids[0].content)
                entry = sample_entry(self.outputs[name])
                old_types = sample_entry(clip(name)).child_types()
                self.assertIn(old_types[0], (b"avcC", b"hvcC"))
                expected = [old_types[0], b"st3d", b"sv3d", *old_types[1:]]
                self.assertEqual(entry.child_types(), expected)
                (st3d,) = entry.find("st3d")
                (sv3d,) = entry.find("sv3d")
                self.assertEqual(st3d.header + st3d.content, stereo_mono)
                self.assertEqual(sv3d.header + sv3d.content, equirectangular)

    def test_moov_comes_before_the_media_and_the_rest_keeps_its_order(self):
        for name, _ in LAYOUTS:
            with self.subTest(name):
                old_boxes = read_file_boxes(clip(name))
                new_boxes = read_file_boxes(self.outputs[name])
                types = [node.type for node in new_boxes]
                self.assertLess(types.index(b"moov"), types.index(b"mdat"))
                self.assertEqual(
                    [node.to_bytes() for node in new_boxes if node.type != b"moov"],
                    [node.to_bytes() for node in old_boxes if node.type != b"moov"],
                )

    def test_chunk_offsets_move_by_what_now_precedes_the_media(self):
        for name, moov_first in LAYOUTS:
            with self.subTest(name):
                old_boxes = read_file_boxes(clip(name))
                new_boxes = read_file_boxes(self.outputs[name])
                new_size = the_box(new_boxes, b"moov").size
                # Media behind the moov moves by its growth; media that was in
                # front of it moves behind the whole new moov.
                shift = new_size - the_box(old_boxes, b"moov").size if moov_first else new_size
                old_tables = all_chunk_offsets(the_box(old_boxes, b"moov"))
                expected = [
                    (kind, [offset + shift for offset in offsets]) for kind, offsets in old_tables
                ]
                self.assertEqual(all_chunk_offsets(the_box(new_boxes, b"moov")), expected)

    def test_source_is_untouched_and_no_temporary_is_left(self):
        folder = new_folder()
        source = folder / "source.mp4"
        shutil.copyfile(clip("moov_first"), source)
        digest = file_digest(source)
        metadata_utils.inject_metadata(str(source), str(folder / "out.mp4"))
        self.assertEqual(file_digest(source), digest)
        self.assertEqual(sorted(os.listdir(folder)), ["out.mp4", "source.mp4"])

    def test_output_gets_the_permissions_of_a_new_file(self):
        umask = os.umask(0o022)
        os.umask(umask)
        mode = (self.outputs["moov_last"]).stat().st_mode & 0o777
        self.assertEqual(mode, 0o666 & ~umask)


class InjectAgainTest(unittest.TestCase):
    def test_injecting_an_injected_file_changes_nothing(self):
        folder = new_folder()
        for name, _ in LAYOUTS:
            with self.subTest(name):
                once = folder / f"{name}-once.mp4"
                twice = folder / f"{name}-twice.mp4"
                metadata_utils.inject_metadata(str(clip(name)), str(once))
                metadata_utils.inject_metadata(str(once), str(twice))
                self.assertEqual(twice.read_bytes(), once.read_bytes())

    def test_replaces_the_boxes_another_muxer_wrote(self):
        folder = new_folder()
        metadata_utils.inject_metadata(str(clip("moov_first")), str(folder / "ours.mp4"))
        # FFmpeg's muxer writes its own st3d and sv3d (no uuid) from the side data.
        remuxed = folder / "remuxed.mp4"
        run([FFMPEG, "-v", "error", "-i", str(folder / "ours.mp4"), "-c", "copy",
             "-strict", "unofficial", "-movflags", "+faststart", str(remuxed)])
        self.assertIn(b"Lavf", sample_entry(remuxed).find("sv3d/svhd")[0].content)
        metadata_utils.inject_metadata(str(remuxed), str(folder / "again.mp4"))
        entry = sample_entry(folder / "again.mp4")
        self.assertEqual(entry.child_types(), sample_entry(folder / "ours.mp4").child_types())
        self.assertEqual(entry.find("sv3d/svhd")[0].content, b"\0\0\0\0Vistorb\0")
        self.assertEqual(probe_warnings(folder / "again.mp4"), "")
        self.assertEqual(packet_checksums(folder / "again.mp4"), packet_checksums(remuxed))

    def test_source_may_be_the_destination(self):
        folder = new_folder()
        in_place = folder / "in_place.mp4"
        shutil.copyfile(clip("moov_first"), in_place)
        metadata_utils.inject_metadata(str(clip("moov_first")), str(folder / "expected.mp4"))
        metadata_utils.inject_metadata(str(in_place), str(in_place))
        self.assertEqual(in_place.read_bytes(), (folder / "expected.mp4").read_bytes())
        self.assertEqual(sorted(os.listdir(folder)), ["expected.mp4", "in_place.mp4"])

    def test_paths_with_unusual_characters(self):
        folder = new_folder()
        names = ["space and 'quote\".mp4", "new\nline.mp4", "ünïcødé.mp4", os.fsdecode(b"\xff.mp4")]
        for name in names:
            with self.subTest(name):
                source = folder / f"in {name}"
                shutil.copyfile(clip("moov_last"), source)
                metadata_utils.inject_metadata(str(source), str(folder / name))
                self.assertIn("Spherical Mapping", spherical_side_data(folder / name))


if __name__ == "__main__":
    unittest.main()
