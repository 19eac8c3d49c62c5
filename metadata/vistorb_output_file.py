# SPDX-License-Identifier: GPL-3.0-or-later
"""Output files that appear complete or not at all: written under a unique
temporary name in the destination's folder, then renamed into place."""

import os
import stat


def write_beside_then_rename(path, write):
    """Runs write(file) on a new file in path's folder and renames it to path
    once complete; on any failure the new file is removed and path untouched.
    An OSError in making, writing or renaming the file names path, not the temporary."""
    try:
        descriptor, temporary = _create_unique_file(path)
    except OSError as error:
        raise _naming(error, path) from error
    try:
        try:
            with os.fdopen(descriptor, "wb") as out:
                write(out)
                out.flush()
                _keep_mode_and_owner(out.fileno(), path)
                os.fsync(out.fileno())
        except OSError as error:
            # A write that fails (a full disk) names no file of its own.
            if error.filename is None:
                raise _naming(error, path) from error
            raise
        try:
            os.replace(temporary, path)
        except OSError as error:
            raise _naming(error, path) from error
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def _naming(error, path):
    """The same error about path, for a user who never saw the temporary."""
    if error.errno is None:
        return error
    return type(error)(error.errno, error.strerror, path)


def _keep_mode_and_owner(descriptor, path):
    """A file that is replaced keeps its permission bits, and its owner and group
    where the process may set them (root may; others keep their own)."""
    try:
        replaced = os.stat(path)
    except FileNotFoundError:
        return
    try:
        os.fchown(descriptor, replaced.st_uid, replaced.st_gid)
    except PermissionError:
        pass
    # After the owner: a change of owner clears the set-id bits.
    os.fchmod(descriptor, stat.S_IMODE(replaced.st_mode))


def _create_unique_file(path):
    """A new, empty file beside path, open for writing, with the permissions
    any new file gets (mode 666 less the umask): its descriptor and path."""
    folder, name = os.path.split(os.path.abspath(path))
    while True:
        candidate = os.path.join(folder, f".{name[:50]}.{os.urandom(6).hex()}.tmp")
        try:
            flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC
            return os.open(candidate, flags, 0o666), candidate
        except FileExistsError:
            continue
