#!/usr/bin/python3
"""Writes the .xls workbooks of the gateway import tests.

The workbooks come from an outside writer (python3-xlwt), so the import is
tested against files this project did not produce. Run from this folder:

    /usr/bin/python3 make_fixtures.py   (the Debian python3 with python3-xlwt)
"""
import struct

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



def cache_results(name, results):
    """Stores the formula results a spreadsheet program keeps on saving.

    xlwt writes formulas without a result (Excel computes them on opening);
    Excel and LibreOffice save each formula with its last value. The FORMULA
    record of (row, col) gets that value in place: a float, or True/False.
    """
    data = bytearray(open(name, "rb").read())
    for (row, col), value in results.items():
        at = 0
        while True:
            at = data.find(b"\x06\x00", at)
            assert at >= 0, (row, col)
            length, r, c = struct.unpack_from("<3H", data, at + 2)
            if (r, c) == (row, col) and 20 <= length < 200:
                break
            at += 1
        if isinstance(value, bool):
            result = struct.pack("<BBBBBBH", 1, 0, int(value), 0, 0, 0, 0xFFFF)
        else:
            result = struct.pack("<d", value)
        data[at + 10:at + 18] = result
    open(name, "wb").write(data)


def cache_text_result(name, cell, text):
    """Stores a text result: the FORMULA record marks it, a STRING record
    after it holds the text. The Workbook stream (from sector 0, in order,
    padded to 4096 bytes) keeps its size; the sheet offsets move."""
    data = bytearray(open(name, "rb").read())
    stream = data[512:512 + 4096]
    at, records = 0, []
    while True:
        kind, length = struct.unpack_from("<2H", stream, at)
        records.append((at, kind, length))
        if kind == 0x000A and len([r for r in records if r[1] == 0x000A]) == 2:
            break
        at += 4 + length
    formula = next(a for a, k, n in records if k == 0x0006 and struct.unpack_from("<2H", stream, a + 4) == cell)
    stream[formula + 10:formula + 18] = struct.pack("<6BH", 0, 0, 0, 0, 0, 0, 0xFFFF)
    after = formula + 4 + struct.unpack_from("<H", stream, formula + 2)[0]
    body = struct.pack("<HB", len(text), 0) + text.encode("latin-1")
    extra = struct.pack("<2H", 0x0207, len(body)) + body
    for a, k, n in records:
        if k == 0x0085:
            offset = struct.unpack_from("<I", stream, a + 4)[0]
            if offset > after:
                struct.pack_into("<I", stream, a + 4, offset + len(extra))
    stream = stream[:after] + extra + stream[after:-len(extra)]
    assert not stream[-len(extra):].strip(b"\0")
    data[512:512 + 4096] = stream
    open(name, "wb").write(data)


# Formula cells: the import reads the values they were saved with.
book([("rpdodef", [RPDO_TITLES,
                   [xlwt.Formula("384+1"), "a", xlwt.Formula("5+5"), xlwt.Formula("5/2"), xlwt.Formula("1=1")],
                   ["0x181", xlwt.Formula('"b"&"c"'), 1, xlwt.Formula("1=2"), 9]])],
     "formulas.xls")
cache_results("formulas.xls", {(1, 0): 385.0, (1, 2): 10.0, (1, 3): 2.5, (1, 4): True, (2, 3): False})
cache_text_result("formulas.xls", (2, 1), "bc")



def small_compound_file(source, name):
    """Rewrites a workbook with its Workbook stream in the mini stream.

    Streams under 4096 bytes live in the compound file's mini stream; the
    spreadsheet writers pad the Workbook stream past that size, so this
    builds the rarer layout by hand from the same BIFF records.
    """
    data = open(source, "rb").read()
    # The Workbook stream of an xlwt file starts in sector 0 and is stored
    # in order; keep its records up to the end of the last sheet.
    stream = data[512:]
    at, eofs = 0, 0
    while eofs < 2:
        kind, length = struct.unpack_from("<2H", stream, at)
        at += 4 + length
        eofs += kind == 0x000A
    stream = stream[:at]
    assert len(stream) < 4096
    mini = stream + b"\0" * (-len(stream) % 64)
    minis = len(mini) // 64
    container = mini + b"\0" * (-len(mini) % 512)
    big = len(container) // 512
    end, free = 0xFFFFFFFE, 0xFFFFFFFF
    # Sectors: 0 allocation table, 1 directory, 2 mini allocation table,
    # 3.. the mini stream's container.
    fat = [0xFFFFFFFD, end, end] + [4 + i for i in range(big - 1)] + [end]
    minifat = [i + 1 for i in range(minis - 1)] + [end]
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16 +
              struct.pack("<5H6x3I", 0x3E, 3, 0xFFFE, 9, 6, 0, 1, 1) +
              struct.pack("<4I", 0, 4096, 2, 1) + struct.pack("<2I", end, 0) +
              struct.pack("<109I", 0, *([free] * 108)))

    def entry(name, kind, child, start, size):
        text = name.encode("utf-16le") + b"\0\0" if name else b""
        return (text.ljust(64, b"\0") + struct.pack("<HBB3I", len(text), kind, 1, free, free, child) +
                b"\0" * 36 + struct.pack("<2I4x", start, size))

    directory = (entry("Root Entry", 5, 1, 3, len(mini)) + entry("Workbook", 2, free, 0, len(stream)) +
                 entry("", 0, free, 0, 0) * 2)

    def sector(values):
        return struct.pack("<128I", *(values + [free] * (128 - len(values))))

    with open(name, "wb") as f:
        f.write(header + sector(fat) + directory + sector(minifat) + container)


small_compound_file("formulas.xls", "formulas_small.xls")

# Not a workbook at all.
with open("damaged.xls", "wb") as f:
    f.write(open("rpdodef.xls", "rb").read()[:700])
