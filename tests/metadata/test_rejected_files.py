# SPDX-License-Identifier: GPL-3.0-or-later
"""Files inject_metadata cannot handle: a clear error, the source unchanged, and
the destination as it was (absent or with its old content), no temporary left."""

import errno
import os
import resource
import signal
import struct
import unittest

import metadata_utils
from metadata_utils import CorruptMp4Error, MetadataError, NotAnMp4Error, NoVideoTrackError
from mp4_test_support import box, clip, new_folder, read_boxes, synthetic_mp4, the_box


def truncated(name, keep):
    def make():
        data = clip(name).read_bytes()
        return data[: keep(len(data))]

    return make


def with_moov_child_size(size):
    """A synthetic file whose first child of the moov claims the given size."""

    def make():
        data = bytearray(synthetic_mp4([100], [200]))
        moov = the_box(read_boxes(bytes(data)), b"moov")
        struct.pack_into(">I", data, moov.offset + 8, size)
        return bytes(data)

    return make


def with_top_level_size(size):
    def make():
        data = bytearray(synthetic_mp4([100], [200]))
        ftyp_size = read_boxes(bytes(data))[0].size
        struct.pack_into(">I", data, ftyp_size, size)
        return bytes(data)

    return make


# Case, source bytes, expected error.
CASES = [
    ("empty file", lambda: b"", NotAnMp4Error),
    ("text file", lambda: b"Just some words, not a video at all.\n" * 20, NotAnMp4Error),
    ("ftyp without moov", lambda: box(b"ftyp", b"isom", bytes(4)) + box(b"free"), NotAnMp4Error),
    ("audio only", lambda: clip("audio_only").read_bytes(), NoVideoTrackError),
    ("fragmented", lambda: clip("fragmented").read_bytes(), MetadataError),
    ("moov first, cut in the media", truncated("moov_first", lambda size: size // 2),
     CorruptMp4Error),
    ("moov last, cut in the moov", truncated("moov_last", lambda size: size - 10), CorruptMp4Error),
    ("cut inside a box header", truncated("moov_last", lambda size: 32 + 3), CorruptMp4Error),
    ("moov child larger than the moov", with_moov_child_size(0x10000), CorruptMp4Error),
    ("moov child smaller than a header", with_moov_child_size(4), CorruptMp4Error),
    ("top-level box smaller than a header", with_top_level_size(7), CorruptMp4Error),
    ("two moov boxes", lambda: synthetic_mp4([100], [200]) * 2, CorruptMp4Error),
    # Moved by the growth of the moov in front of it, the offset passes 64 bits.
    ("chunk offset at the 64-bit limit",
     lambda: synthetic_mp4([(1 << 64) - 1], [200], video_table=b"co64"), CorruptMp4Error),
]


class RejectedFilesTest(unittest.TestCase):
    def test_raises_and_leaves_the_destination_as_it_was(self):
        for case, make_source, error in CASES:
            for old_destination in (None, b"an older file"):
                with self.subTest(case, destination_existed=old_destination is not None):
                    folder = new_folder()
                    source = folder / "source.mp4"
                    destination = folder / "out.mp4"
                    source_bytes = make_source()
                    source.write_bytes(source_bytes)
                    if old_destination is not None:
                        destination.write_bytes(old_destination)
                    with self.assertRaises(error) as raised:
                        metadata_utils.inject_metadata(str(source), str(destination))
                    self.assertIsInstance(raised.exception, ValueError)
                    self.assertIn(str(source), str(raised.exception))
                    self.assertEqual(source.read_bytes(), source_bytes)
                    if old_destination is None:
                        self.assertFalse(destination.exists())
                    else:
                        self.assertEqual(destination.read_bytes(), old_destination)
                    expected = ["out.mp4", "source.mp4"] if old_destination else ["source.mp4"]
                    self.assertEqual(sorted(os.listdir(folder)), expected)

    def test_file_system_failures_raise_and_leave_nothing(self):
        folder = new_folder()
        source = clip("moov_last")
        (folder / "a folder").mkdir()
        # Case, source, destination, error, and the path the error names: the
        # caller's, never the temporary beside the destination.
        cases = [
            ("missing source", folder / "missing.mp4", folder / "out.mp4", FileNotFoundError,
             folder / "missing.mp4"),
            ("no destination folder", source, folder / "missing" / "out.mp4", FileNotFoundError,
             folder / "missing" / "out.mp4"),
            ("destination is a folder", source, folder / "a folder", IsADirectoryError,
             folder / "a folder"),
        ]
        for case, source_path, destination, error, named in cases:
            with self.subTest(case):
                with self.assertRaises(error) as raised:
                    metadata_utils.inject_metadata(str(source_path), str(destination))
                self.assertEqual(raised.exception.filename, str(named))
                self.assertIsNone(raised.exception.filename2)
                self.assertEqual(os.listdir(folder), ["a folder"])
                self.assertEqual(os.listdir(folder / "a folder"), [])

    def test_a_refused_write_names_the_destination(self):
        # A write past the file size limit fails as one on a full disk does.
        folder = new_folder()
        destination = folder / "out.mp4"
        # Made before the limit, which would stop ffmpeg writing it.
        source = str(clip("moov_last"))
        previous_handler = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        previous_limit = resource.getrlimit(resource.RLIMIT_FSIZE)
        resource.setrlimit(resource.RLIMIT_FSIZE, (1000, previous_limit[1]))
        try:
            with self.assertRaises(OSError) as raised:
                metadata_utils.inject_metadata(source, str(destination))
        finally:
            resource.setrlimit(resource.RLIMIT_FSIZE, previous_limit)
            signal.signal(signal.SIGXFSZ, previous_handler)
        self.assertEqual(raised.exception.errno, errno.EFBIG)
        self.assertEqual(raised.exception.filename, str(destination))
        self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main()
