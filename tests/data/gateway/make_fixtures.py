#!/usr/bin/python3
"""Writes the .xls workbooks of the gateway import tests.

The workbooks come from an outside writer (python3-xlwt), so the import is
tested against files this project did not produce. Run from this folder:

    /usr/bin/python3 make_fixtures.py   (the Debian python3 with python3-xlwt)
"""
import xlwt


def book(sheets, name):
    wb = xlwt.Workbook()
    for sheet_name, lines in sheets:
        ws = wb.add_sheet(sheet_name)
        for r, line in enumerate(lines):
            for c, value in enumerate(line):
                if value is None:
                    continue  # an empty cell
                ws.write(r, c, value)
    wb.save(name)


RPDO_TITLES = ["cobid", "id_dev_orig", "en_bypass", "posind", "n_tpdo"]

# Upper-case sheet name: the sheet is found by its lower-case name.
# Numbers are real number cells, empty cells are left out.
book([("Notes", [["x"]]),
      ("RPDODEF", [RPDO_TITLES,
                   ["0x181", 5, "01", 1, 2],
                   [385, 6, 10, None, 3],
                   ["0x200", "7", 0, "", "4"],
                   ["0x300", 8, 11, 2.5, 5]])],
     "rpdodef.xls")

# The third record's en_bypass is not a number: the import stops there.
book([("rpdodef", [RPDO_TITLES,
                   ["0x181", 1, 1, 1, 1],
                   ["0x182", 2, 10, 2, 2],
                   ["0x183", 3, "x", 3, 3],
                   ["0x184", 4, 0, 4, 4]])],
     "rpdodef_badrow.xls")

book([("other", [RPDO_TITLES, ["0x181", 1, 1, 1, 1]])], "nosheet.xls")

EMCY_TITLES = ["id_dev", "mask_eq_ec", "mask_eq_er", "mask_eq_m1", "mask_eq_m2", "mask_eq_m3",
               "enmask_eq_ec", "enmask_eq_er", "enmask_eq_m1", "enmask_eq_m2", "enmask_eq_m3",
               "bypass_set"]
book([("emcydef", [EMCY_TITLES,
                   [10, 65535, 255, 1, 2, 3, 4, 5, 6, 7, 8, 11],
                   [12, None, 1, 1, 1, 1, 1, 1, 1, 1, 1, 43],
                   [9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]])],
     "emcydef.xls")

WORD_TITLES = ["index_addrm", "subindex", "extdata", "devid"]
for n in range(16):
    WORD_TITLES += ["bit%d_b0" % n, "bit%d_b1" % n, "bit%d_poscomp" % n]


def word(index, sub, ext, devid, first_poscomp):
    line = [index, sub, ext, devid]
    for n in range(16):
        line += [n, 255 - n, first_poscomp + n]
    return line


book([("emcyword", [WORD_TITLES,
                    word("0x2000", 1, 0, 5, 37),
                    word("0x2001", 2, 2, 5, 0),
                    word("0x3000", 0, 1, 3, 16)])],
     "emcyword.xls")

book([("sdopdo", [["index", "subindex", "nrpdo", "poscomp"],
                  ["0x2000", 1, 1, 37],
                  ["0x2000", 2, 2, 18],
                  ["0x2100", 0, 129, 0],
                  ["0x2200", 0, 5, 0]])],
     "sdopdo.xls")

# Not a workbook at all.
with open("damaged.xls", "wb") as f:
    f.write(open("rpdodef.xls", "rb").read()[:700])
