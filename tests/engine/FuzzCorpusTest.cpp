// Replays every seed and every input the fuzzers found (fuzz/corpus, fuzz/regressions) through
// the fuzz targets' own entries, so a fault once found stays fixed in the normal build.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/content/Json.h"
#include "engine/core/Log.h"
#include "fuzz/FuzzEntries.h"

namespace {

namespace fs = std::filesystem;

// Binary mode matters here: a changed line ending or a cut at a control byte would replay a
// different input from the one that was stored.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzCorpusTest : public ::testing::TestWithParam<fuzz::Target> {};

TEST_P(FuzzCorpusTest, EveryInputRunsClean) {
    const fuzz::Target& target = GetParam();
    int inputs = 0;
    // Either folder may be absent for a target and is then skipped, but the two together must
    // supply at least one input.
    for (const char* folder : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(CORVANE_FUZZ_DIR) / folder / target.name;
        if (!fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file())
                continue;
            const std::string bytes = ReadAll(entry.path());
            // The entry returns a description of what went wrong, and an empty string means the
            // input was handled well.
            const std::string problem =
                target.entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            EXPECT_EQ(problem, "") << entry.path();
            ++inputs;
        }
    }
    // Without this, a wrong path or an empty folder would pass with nothing replayed.
    EXPECT_GT(inputs, 0) << "no seeds for " << target.name;
}

// The target's name becomes part of the test's name, so it must be unique and hold only characters
// gtest accepts there: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusTest, ::testing::ValuesIn(fuzz::Targets()),
                         [](const auto& info) { return std::string(info.param.name); });

// What the fuzzers found in the JSON reader: each is a content error at its line, not a crash.
TEST(FuzzFindingsTest, JsonLimitsAreContentErrors) {
    // 128 levels must still parse and 200 must not, so the limit itself counts as allowed.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const std::string fine = std::string(128, '[') + std::string(128, ']');
    const std::string longKey = "{\"a\":\n {\"" + std::string(5000, 'k') + "\": 1}}";
    struct Case {
        std::string text;
        std::string error;  // empty: parses
    };
    const Case cases[] = {
        {"{\"a\":\n 1e444}", "f.json:2: malformed JSON: number overflow parsing '1e444'"},
        {"[1,\n -2.5e764,\n 3]", "f.json:2: malformed JSON: number overflow parsing '-2.5e764'"},
        {deep, "f.json:1: [0][0][0]"},
        {fine, ""},
        {longKey, "f.json:2: a: a value's path is longer than 4096 characters"},
    };
    for (const Case& c : cases) {
        // Fresh objects for each case keep the count of one error from including those of earlier
        // cases.
        engine::LogCapture quiet;
        engine::ContentErrors errors;
        engine::JsonDocument doc;
        const bool parsed = doc.Parse("f.json", c.text, errors);
        if (c.error.empty()) {
            EXPECT_TRUE(parsed) << c.text.substr(0, 40);
            continue;
        }
        ASSERT_FALSE(parsed) << c.text.substr(0, 40);
        ASSERT_EQ(errors.Count(), 1u);
        EXPECT_EQ(errors.List()[0].Format().substr(0, c.error.size()), c.error);
    }
    engine::LogCapture quiet;
    engine::ContentErrors errors;
    engine::JsonDocument doc;
    // The table checks only how this error's path starts; parsing again checks the reason given in
    // its message.
    doc.Parse("f.json", deep, errors);
    EXPECT_NE(errors.List()[0].message.find("nested deeper than 128 levels"), std::string::npos);
}

}  // namespace
