#!/usr/bin/env python3
"""Checks of the release packages.

  check_release.py zip ZIP FILE...            the zip holds exactly these files, in one folder
  check_release.py notices NOTICES MAP...     every library that the linker's maps show in a
                                              program has its section in the notices
"""
import os
import re
import sys
import zipfile


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def check_zip(archive, expected):
    names = [n for n in zipfile.ZipFile(archive).namelist() if not n.endswith("/")]
    folders = {n.split("/")[0] for n in names}
    if len(folders) != 1 or any(n.count("/") != 1 for n in names):
        fail(f"{archive}: not one folder of files: {names}")
    files = sorted(n.split("/", 1)[1] for n in names)
    if files != sorted(expected):
        fail(f"{archive} holds {files}, not {sorted(expected)}")
    print(f"PASS: {os.path.basename(archive)} holds {', '.join(files)}")


# Where a linked file comes from, by its real path: the component whose notices cover it, or
# None for the project's own objects. Anything else is unknown and fails the check.
def component_of(path):
    real = os.path.realpath(path)
    name = os.path.basename(real)
    if name == "libjpeg.a":
        return "libjpeg-turbo"
    if re.fullmatch(r"libpng[0-9]*\.a", name):
        return "libpng"
    if name == "libz.a":
        return "zlib"
    if name == "liblcms2.a":
        return "LittleCMS 2"
    image_libraries = {"libtiff.a": "libtiff", "libwebp.a": "libwebp", "libwebpdemux.a": "libwebp",
                       "libwebpmux.a": "libwebp", "libheif.a": "libheif", "libde265.a": "libde265",
                       "libdav1d.a": "dav1d"}
    if name in image_libraries:
        return image_libraries[name]
    if re.match(r"/usr/lib/gcc/[^/]+-mingw32/", real):
        return "GCC runtime libraries"
    if re.match(r"/usr/[^/]+-mingw32/lib/", real):
        if re.fullmatch(r"lib(win)?pthread\.a", name):
            return "winpthreads"
        return "MinGW-w64 runtime"
    if not os.path.isabs(path) or re.fullmatch(r"libselkora_\w+\.a", name):
        return None
    return "unknown: " + real


# The linked inputs of a GNU ld map: archive members that went in, and object files loaded.
def linked_inputs(map_file):
    text = open(map_file, encoding="utf-8", errors="replace").read()
    inputs = set(re.findall(r"^(\S+\.a)\(", text, re.M))
    inputs |= set(re.findall(r"^LOAD (\S+\.o(?:bj)?)$", text, re.M))
    return inputs


def check_notices(notices, maps):
    text = open(notices, encoding="utf-8").read()
    sections = set(re.findall(r"^-{79}\n(.+)\n-{79}$", text, re.M))
    for map_file in maps:
        program = os.path.basename(map_file).rsplit(".", 1)[0]
        found = {component_of(p) for p in linked_inputs(map_file)} - {None}
        if not found:
            fail(f"{map_file}: no libraries found in the map")
        missing = sorted(c for c in found if c not in sections)
        if missing:
            fail(f"{program} links {', '.join(missing)}, which the notices do not cover")
        print(f"PASS: {program} links {', '.join(sorted(found))}: all in the notices")


if __name__ == "__main__":
    command, target, *rest = sys.argv[1:]
    if command == "zip":
        check_zip(target, rest)
    elif command == "notices":
        check_notices(target, rest)
    else:
        fail("unknown check " + command)
