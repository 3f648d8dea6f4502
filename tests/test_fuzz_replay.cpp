// Every fuzz target runs over its seed corpus, the corpus its runs grew (minimised, in
// tests/fuzz/corpus) and the inputs that once made it fail, in the ordinary build: a mended
// reader stays mended.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/fuzz/fuzz_target.h"
#include "tests/spine_rig.h"

namespace fs = std::filesystem;

namespace {

size_t replay(const fuzz::target& t, const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return 0;
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    for (const auto& p : inputs) {
        SCOPED_TRACE(p.string());
        const auto bytes = spine_test::read_file(p);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        t.fn(bytes.data(), bytes.size());
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
    }
    return inputs.size();
}

} // namespace

TEST(FuzzReplay, EveryTargetTakesItsSeedsAndRegressions) {
    const fs::path seeds = fs::path(VINTARIUM_BINARY_DIR) / "fuzz-seeds";
    const fs::path corpus = fs::path(VINTARIUM_SOURCE_DIR) / "tests" / "fuzz" / "corpus";
    const fs::path regress = fs::path(VINTARIUM_SOURCE_DIR) / "tests" / "fuzz" / "regress";
    ASSERT_GE(fuzz::registry().size(), 9u);
    for (const auto& t : fuzz::registry()) {
        SCOPED_TRACE(t.name);
        const size_t n = replay(t, seeds / t.name) + replay(t, corpus / t.name) + replay(t, regress / t.name);
        EXPECT_GT(n, 0u) << "no seed for target " << t.name;
    }
}
