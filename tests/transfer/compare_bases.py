#!/usr/bin/env python3
"""compare_bases.py FIRST SECOND: the fill-ups, readings and purchases of two base folders, read
with python3-dbfread, must hold the same values row by row. Identifiers differ between bases, so
each link is compared by the name of the row it points at (a link to no row counts as none), and
the date key beside the date is left out; an empty check box reads as an unticked one. A purchase
stored without a day is left out: an import makes no such row anew."""
import sys
from dbfread import DBF

LINKS = {"TRID": "trans", "PID": "place", "WID": "work", "MID": "metric"}
SKIPPED = {"ID", "DATE1"}


def read(folder, table):
    return list(DBF(f"{folder}/{table}.dbf", encoding="cp1251", char_decode_errors="strict"))


def names(folder, table):
    return {row["ID"]: row["NAME"] for row in read(folder, table)}


def rows(folder, table):
    linked = {field: names(folder, other) for field, other in LINKS.items()}
    result = []
    for row in read(folder, table):
        if table == "pay" and row["DATE2"] is None:
            continue
        values = {}
        for field, value in row.items():
            if field in SKIPPED:
                continue
            if field in linked:
                value = linked[field].get(value)
            if field == "ISONE" and value is None:
                value = False
            values[field] = value
        result.append(values)
    return result


def main(first, second):
    failed = False
    for table in ("fuel", "run", "pay"):
        a, b = rows(first, table), rows(second, table)
        if len(a) != len(b):
            print(f"{table}: {len(a)} rows against {len(b)}")
            failed = True
            continue
        for number, (x, y) in enumerate(zip(a, b), start=1):
            if x != y:
                print(f"{table} row {number}: {x} against {y}")
                failed = True
        print(f"{table}: {len(a)} rows compared")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
