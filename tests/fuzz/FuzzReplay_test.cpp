// Replays every file of a fuzz target's corpus through the target, one test
// per file: the kept inputs (seeds and the inputs of faults once found) must
// keep passing. Built once per target, with PLEXA_FUZZ_TARGET naming it and
// PLEXA_FUZZ_CORPUS its corpus folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzzreplay {

namespace fs = std::filesystem;

const fs::path kCorpus = PLEXA_FUZZ_CORPUS;

struct Input {
    fs::path path;
    std::string testName;
};

std::vector<Input> corpusInputs()
{
    std::vector<fs::path> paths;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(kCorpus, error))
        if (entry.is_regular_file())
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());

    std::vector<Input> inputs;
    std::set<std::string> taken;
    for (const fs::path& path : paths) {
        std::string name = path.filename().string();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        while (!taken.insert(name).second)
            name += '_';
        inputs.push_back({path, name});
    }
    return inputs;
}

void PrintTo(const Input& input, std::ostream* out)
{
    *out << input.path;
}

class CorpusReplay : public ::testing::TestWithParam<Input> {};

TEST_P(CorpusReplay, passes)
{
    std::ifstream file(GetParam().path, std::ios::binary);
    ASSERT_TRUE(file) << "cannot open " << GetParam().path;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A fault aborts the whole program; the test then fails under ctest with
    // the target's message.
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
}

class Corpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(Corpus, holdsSeveralInputs)
{
    EXPECT_GE(corpusInputs().size(), 3u) << "the corpus of a fuzz target has gone missing from " << GetParam();
}

std::string inputName(const ::testing::TestParamInfo<Input>& info)
{
    return info.param.testName;
}

// The extra step lets PLEXA_FUZZ_TARGET expand before it is pasted into the
// suite's name.
#define PLEXA_FUZZ_INSTANTIATE(prefix, ...) INSTANTIATE_TEST_SUITE_P(prefix, __VA_ARGS__)
PLEXA_FUZZ_INSTANTIATE(PLEXA_FUZZ_TARGET, CorpusReplay, ::testing::ValuesIn(corpusInputs()), inputName);
PLEXA_FUZZ_INSTANTIATE(PLEXA_FUZZ_TARGET, Corpus, ::testing::Values(kCorpus),
                       [](const ::testing::TestParamInfo<fs::path>&) { return std::string("folder"); });

} // namespace fuzzreplay
