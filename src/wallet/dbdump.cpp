#include "wallet/dbdump.h"

#include "util/strencodings.h"

#include <openssl/crypto.h>

namespace {

using CWipedLine = std::basic_string<char, std::char_traits<char>, CWipeOnFreeAllocator<char>>;

// Short lines live inside the string object, where the allocator never sees them: wipe the characters as well.
void WipeLine(CWipedLine& line) {
    if (!line.empty()) OPENSSL_cleanse(line.data(), line.size());
    line.clear();
}

CSalvageBytes LineBytes(const CWipedLine& line) {
    std::vector<unsigned char> bytes = ParseHexBytes(line.c_str());
    CSalvageBytes result(bytes.begin(), bytes.end());
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    return result;
}

} // namespace

void ReadSalvageDump(std::istream& dump, std::vector<SalvagedRecord>& records) {
    CWipedLine line;
    bool fHeaderEnded = false;
    while (std::getline(dump, line)) {
        fHeaderEnded = line == SALVAGE_HEADER_END;
        WipeLine(line);
        if (fHeaderEnded) break;
    }
    if (!fHeaderEnded) return;

    CWipedLine valueLine;
    while (std::getline(dump, line)) {
        if (line == SALVAGE_DATA_END) break;
        if (!std::getline(dump, valueLine)) break;
        records.emplace_back(LineBytes(line), LineBytes(valueLine));
        WipeLine(line);
        WipeLine(valueLine);
    }
    WipeLine(line);
    WipeLine(valueLine);
}
