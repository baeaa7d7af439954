// Runs a fuzz target's entry point once on every file of the given folders (or on the given
// files), without the fuzzer: the seed corpus and every input that once crashed stay tested in the
// normal build. A folder that does not exist holds no inputs; hidden files and README files are
// notes, not inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool is_input(const fs::path& path) {
    const std::string name = path.filename().string();
    return fs::is_regular_file(path) && !name.starts_with(".") && !name.starts_with("README");
}

std::vector<fs::path> inputs_of(const fs::path& where) {
    std::vector<fs::path> inputs;
    if (fs::is_directory(where)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(where))
            if (is_input(entry.path())) inputs.push_back(entry.path());
        std::sort(inputs.begin(), inputs.end());
    } else if (fs::exists(where)) {
        inputs.push_back(where);
    }
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const fs::path& input : inputs_of(argv[i])) {
            std::ifstream file(input, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
            if (!file.good() && !file.eof()) {
                std::fprintf(stderr, "cannot read %s\n", input.c_str());
                return 1;
            }
            // Printed first, so that a crash names its input.
            std::printf("%s\n", input.c_str());
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    // An empty corpus would make this test pass without testing anything.
    return replayed > 0 ? 0 : 1;
}
