#!/usr/bin/python3
# Writes meters.xls, the workbook fixture of the meter list import: a sheet
# "meters" whose first row is a title, the second the header, then one row
# per variable (numbers as numeric cells, as a spreadsheet program keeps them).
import xlwt

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("meters")
rows = [
    ["Meters of Via Roma 12"],
    ["Baudrate", "Parity", "Address Kind", "ID Node MBus", "Node Description", "Variable Description",
     "Type of Data", "Dim (bit)", "Storage Num"],
    [2400, "EVEN", "ID", 11, "Heat meter", "Energy", "Energy (Wh)", "32", 0],
    [2400, "EVEN", "ID", 11, "Heat meter", "Volume", "Volume (m\u00b3)", "32", 1],
    [300, "NONE", "ID", 12, "Water meter", "Volume", "Volume (m\u00b3)", "16", 0],
]
for r, row in enumerate(rows):
    for c, value in enumerate(row):
        sheet.write(r, c, value)
book.save("meters.xls")
