#!/usr/bin/env python3
"""Remakes the seed corpora of the fuzz harnesses (tests/fuzz/seeds) from an empty base made by
mkbase, a demonstration base made by mkdemo, and damaged copies of their files like those the
table tests craft. Kept small: the fuzzers find the rest.

    tests/fuzz/make_seeds.py BUILD_DIR
"""
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
SEEDS = HERE / "seeds"
MAX_TABLE = 6000  # bytes of a table file kept in a seed: a few dozen records


def joined(table: bytes, memo: bytes) -> bytes:
    return struct.pack("<I", len(table)) + table + memo


def trimmed(table: bytes) -> bytes:
    """The file with as many whole records as fit in MAX_TABLE, the count and end mark made to agree."""
    header_length, record_length = struct.unpack_from("<HH", table, 8)
    count = struct.unpack_from("<I", table, 4)[0]
    keep = max(0, min(count, (MAX_TABLE - header_length) // max(record_length, 1)))
    body = table[: header_length + keep * record_length]
    return body[:4] + struct.pack("<I", keep) + body[8:] + b"\x1a"


def damaged(table: bytes):
    """Copies broken the way other programs and crashes break them."""
    header_length = struct.unpack_from("<H", table, 8)[0]
    yield "header-longer-than-file", table[:8] + struct.pack("<H", 4000) + table[10:]
    yield "count-beyond-end", table[:4] + struct.pack("<I", 0x7FFFFFFF) + table[8:]
    yield "cut-in-header", table[: header_length // 2]
    yield "cut-in-record", table[: header_length + 7]
    yield "no-field-terminator", table[: header_length - 1] + b"\x00" + table[header_length:]
    yield "decimals-beyond-width", table[:32 + 17] + b"\x05" + table[32 + 18:]
    yield "record-length-zero", table[:10] + struct.pack("<H", 0) + table[12:]


def make_tables(build: pathlib.Path):
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        subprocess.run([build / "tools/mkbase/mkbase", scratch / "empty"], check=True, capture_output=True)
        subprocess.run([build / "tools/mkdemo/mkdemo", scratch / "demo", "--end", "2024-06-30"], check=True, capture_output=True)
        out = SEEDS / "table"
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir(parents=True)
        for base in ("empty", "demo"):
            for dbf in sorted((scratch / base).glob("*.dbf")):
                table = trimmed(dbf.read_bytes())
                dbt = dbf.with_suffix(".dbt")
                memo = dbt.read_bytes()[:2048] if dbt.exists() else b""
                (out / f"{base}-{dbf.stem}").write_bytes(joined(table, memo))
                if base == "demo" and dbf.stem in ("pay", "fuel"):
                    for name, broken in damaged(table):
                        (out / f"{base}-{dbf.stem}-{name}").write_bytes(joined(broken, memo))
                    if memo:
                        (out / f"{base}-{dbf.stem}-memo-cut").write_bytes(joined(table, memo[:600]))


TEXTS = [
    "select top 1 date1, name from pay where (0=0) order by date1",
    "select * from (select top 3 id from run order by date1 desc) x",
    "delete * from pay where id <> 0",
    "update keytable set id = 1 ",
    "select sum(value1) from pay where date1 >= 20080101and date1 <= 20081231 and (0=0)",
    "SELECT `fuel`.`ID`, `place`.`NAME` AS `_place` FROM (( `fuel` LEFT OUTER JOIN `place` ON `fuel`.`PID` = `place`.`ID`))",
    "insert into fuel (id, volume) values (5, '40,5') -- note\n/* block */",
    "(TRID = 3 or TRID=0 ) and (DATE1 >= 20080101) and not NAME = 'It''s'",
    "ID <> 0 and VOLUME > 2 or ISONE = 1 and DATE2 <= 20240630",
    "40,55", "-12.50", "1e308", "15.03.2008", "2008-03-15T10:20:30", "True", "   ", "99999999999999999999",
]

SETTINGS = {
    "rulmo.ini": "[Main]\nCopyDSNFroStart=1\n[Filter]\nWorkID=3\nTransID=5\nDateBegin=01.05.2024\nDateEnd=30.06.2024\n",
    "hive.ini": '[Software\\ODBC\\ODBC.INI\\ODBC File DSN]\nDefaultDSNDir=/tmp/dsn\n@="default"\n'
                '; comment\n[Software\\rulmo]\n"name=with"="value\\twith\\x41 escapes"\n',
    "bom.ini": "\ufeff[ODBC]\r\nDefaultDir = base \r\n",
}


def make_texts_and_settings():
    for folder, items in (("texts", {f"t{i:02d}": t for i, t in enumerate(TEXTS)}), ("settings", SETTINGS)):
        out = SEEDS / folder
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir(parents=True)
        for name, text in items.items():
            (out / name).write_bytes(text.encode("utf-8"))
    shutil.copy(HERE.parent.parent / "assets/rulmo.dsn", SEEDS / "settings/rulmo.dsn")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    make_tables(pathlib.Path(sys.argv[1]).resolve())
    make_texts_and_settings()
