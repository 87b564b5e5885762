# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a folder's file system holds of the things a save relies on, as one
line of a table: a hard link, a rename that replaces nothing, a flush of the
folder, a mode of one's own, extended attributes, and whether a name is
found whatever the case of its letters.

    fs_facts.py FOLDER NAME     prints NAME and "yes"/"no (ERRNO)" per fact
"""
import ctypes
import errno
import os
import sys

RENAME_NOREPLACE = 1
AT_FDCWD = -100
libc = ctypes.CDLL(None, use_errno=True)


def fact(call):
    try:
        call()
        return "yes"
    except OSError as error:
        return "no (%s)" % errno.errorcode.get(error.errno, error.errno)


def rename_noreplace(source, target):
    if libc.renameat2(AT_FDCWD, source.encode(), AT_FDCWD, target.encode(), RENAME_NOREPLACE):
        number = ctypes.get_errno()
        raise OSError(number, os.strerror(number))


def own_mode(path):
    os.chmod(path, 0o640)
    if os.stat(path).st_mode & 0o7777 != 0o640:
        raise OSError(errno.EPERM, "the mode did not change")


def folds_case(path):
    swapped = os.path.join(os.path.dirname(path), os.path.basename(path).swapcase())
    os.stat(swapped)


def main():
    folder, name = sys.argv[1], sys.argv[2]
    probe = os.path.join(folder, ".facts")
    os.makedirs(probe)
    first, second = os.path.join(probe, "First"), os.path.join(probe, "second")
    for path in (first, second):
        with open(path, "wb") as file:
            file.write(b"x")
    descriptor = os.open(probe, os.O_RDONLY | os.O_DIRECTORY)
    facts = [
        ("link", fact(lambda: os.link(first, os.path.join(probe, "link")))),
        ("rename, no replace", fact(lambda: rename_noreplace(second, os.path.join(probe, "moved")))),
        ("folder fsync", fact(lambda: os.fsync(descriptor))),
        ("mode", fact(lambda: own_mode(first))),
        ("xattr", fact(lambda: os.setxattr(first, "user.tabrix", b"1"))),
        ("case folded", fact(lambda: folds_case(first))),
    ]
    os.close(descriptor)
    for entry in os.listdir(probe):
        os.unlink(os.path.join(probe, entry))
    os.rmdir(probe)
    print(name + "".join("\t%s: %s" % pair for pair in facts))


if __name__ == "__main__":
    main()
