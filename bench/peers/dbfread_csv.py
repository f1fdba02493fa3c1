#!/usr/bin/python3
"""A table out as CSV the way a Python user writes it: dbfread's records,
streamed (load=False), through the csv module to standard output.

    dbfread_csv.py TABLE
"""

import csv
import sys

import dbfread

table = dbfread.DBF(sys.argv[1], load=False)
out = csv.writer(sys.stdout, lineterminator="\n")
out.writerow(table.field_names)
for record in table:
    out.writerow(record.values())
