// The main of a fuzz target built without libFuzzer: replays every file of the directories (and every file)
// named on the command line through the target, in name order, so that the committed corpora run as tests.
// A target that finds a fault aborts, which fails the test; otherwise the count of inputs replayed is printed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::directory_iterator(path))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
        std::sort(inputs.begin(), inputs.end());
    } else {
        inputs.push_back(path);
    }
    return inputs;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus directory or input file>...\n", argv[0]);
        return 2;
    }
    if (LLVMFuzzerInitialize != nullptr && LLVMFuzzerInitialize(&argc, &argv) != 0) return 1;
    size_t nInputs = 0;
    for (int i = 1; i < argc; i++) {
        if (!std::filesystem::exists(argv[i])) {
            std::fprintf(stderr, "%s: no such corpus: %s\n", argv[0], argv[i]);
            return 1;
        }
        for (const std::filesystem::path& input : InputsOf(argv[i])) {
            std::ifstream in(input, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.eof() && in.fail()) {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], input.c_str());
                return 1;
            }
            // A fresh copy of exactly the input's size, so that a read past its end is caught under ASan.
            std::vector<uint8_t> data(bytes.begin(), bytes.end());
            uint8_t* p = data.empty() ? nullptr : data.data();
            LLVMFuzzerTestOneInput(p, data.size());
            nInputs++;
        }
    }
    std::fprintf(stderr, "%s: %zu inputs replayed\n", argv[0], nInputs);
    return nInputs == 0 ? 1 : 0;
}
