// Hostile text for the reader of Berkeley DB's salvage dump (a damaged wallet file is salvaged through it). The
// reader must return for any text, make no record longer than its line allows, and read back exactly the records
// of a dump written from what it read, whatever follows that dump's end.
#include "util/strencodings.h"
#include "wallet/dbdump.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

std::vector<SalvagedRecord> Read(const std::string& text) {
    // The stream the salvage writes into, as the environment uses it.
    CSalvageTextStream dump;
    dump << text;
    std::vector<SalvagedRecord> records;
    ReadSalvageDump(dump, records);
    return records;
}

std::string DumpOf(const std::vector<SalvagedRecord>& records) {
    std::string text = "VERSION=3\nformat=bytevalue\ndatabase=main\ntype=btree\n";
    text += SALVAGE_HEADER_END;
    text += "\n";
    for (const auto& [key, value] : records) {
        text += " " + ToHexString(key.begin(), key.end()) + "\n";
        text += " " + ToHexString(value.begin(), value.end()) + "\n";
    }
    text += SALVAGE_DATA_END;
    text += "\n";
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<SalvagedRecord> records = Read(text);

    // Every record takes two lines after the header, and a byte takes two characters.
    const size_t nLines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    Check(records.size() * 2 <= nLines);
    size_t nBytes = 0;
    for (const auto& [key, value] : records)
        nBytes += key.size() + value.size();
    Check(nBytes * 2 <= text.size());

    // What was read, written as a dump again, reads back the same, and anything after its end is ignored.
    Check(Read(DumpOf(records)) == records);
    Check(Read(DumpOf(records) + text) == records);
    return 0;
}
