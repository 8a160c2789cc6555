#!/usr/bin/env python3
"""Writes tests/support/data/lzma_member.zip: one LZMA member, for the archive
tests (libarchive's writer makes only stored and deflate members). Run once;
the result is checked in."""
import pathlib
import zipfile

out = pathlib.Path(__file__).resolve().parent.parent / "tests/support/data/lzma_member.zip"
out.parent.mkdir(parents=True, exist_ok=True)
with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_LZMA) as z:
    info = zipfile.ZipInfo("lzma/readme.txt", date_time=(2024, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_LZMA
    z.writestr(info, "An LZMA member of the skins archive tests.\n")
