// Feeds the spreadsheet import with arbitrary workbook bytes: the sheet of
// every gateway table is read as the import dialogs read it (readSheet does
// no more than read the file and hand its bytes to readSheetBytes) and its
// records are placed by that table's import.
//
// Beyond "no crash, no over-read, no leak", whatever the input:
//  - the sheet stays within BIFF8's 65536 rows and 256 columns, and within
//    the cells the import takes for a file of this size;
//  - every line is as wide as the sheet;
//  - a sheet that is not found gives no lines, and an error has a text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/gateway/emcydef.h"
#include "core/gateway/emcyword.h"
#include "core/gateway/rpdodef.h"
#include "core/gateway/sdopdo.h"
#include "core/gateway/xls_sheet.h"

namespace gw = kelvaro::core::gateway;

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void checkSheet(const kelvaro::core::Partial<gw::Sheet>& read) {
    const std::vector<gw::Row>& records = read.value.records;
    check(read.value.found || records.empty());
    check(!read.error || !read.error->message.empty());
    check(records.size() < 65536);
    if (records.empty()) return;
    const std::size_t width = records.front().size();
    check(width <= 256);
    check((records.size() + 1) * width <= gw::kMaxSheetCells);
    for (const gw::Row& row : records) check(row.size() == width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::string_view table : {gw::kRpdoTable, gw::kEmcyTable, gw::kWordTable, gw::kStorePdoTable}) {
        const auto read = gw::readSheetBytes(bytes, table);
        checkSheet(read);
        const std::vector<gw::Row>& records = read.value.records;
        if (table == gw::kRpdoTable) {
            gw::importRpdo(records);
        } else if (table == gw::kEmcyTable) {
            gw::importEmcy(records);
        } else if (table == gw::kWordTable) {
            gw::importWords(records);
        } else {
            gw::StorePdoTables tables;
            gw::importStorePdo(tables, records);
        }
    }
    return 0;
}
