/*
 * Checks how the services configuration is read from JSON and then changed from the command line.
 * The configuration tests feed a file or an inline text to the loader, then look at two results
 * side by side: the errors collected in a ContentErrors, and the configuration, which stays usable
 * because defaults fill whatever could not be read. The option tests go through a real CLI11
 * parser into a ServicesOverrides, which is then laid over a default configuration. A refused
 * command line must leave the overrides that are checked unset.
 */
#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/content/Json.h"
#include "engine/core/Log.h"
#include "services/GameServices.h"
#include "services/ServicesConfig.h"
#include "services/ServicesOptions.h"

using namespace services;
using engine::ContentErrors;
using engine::LogCapture;

namespace {

// The log capture lives as long as the test, so messages logged while loading are caught during
// the whole body.
class ServicesConfigTest : public ::testing::Test {
protected:
    // The tests pass bare file names to Load, so the content root has to be in place before any
    // test body runs.
    void SetUp() override { engine::Content::SetRoot(CORVANE_CONTENT_DIR); }
    LogCapture log;
};

// Puts one formatted error on each line, for the failure message of an assertion. An empty list
// gives an empty text.
std::string Joined(const ContentErrors& errors) {
    std::string text;
    for (const auto& e : errors.List())
        text += e.Format() + "\n";
    return text;
}

}  // namespace

TEST_F(ServicesConfigTest, ShippedFileLoadsWithoutErrors) {
    ContentErrors errors;
    ServicesConfig config = ServicesConfig::Load(ServicesConfig::kFile, errors);
    EXPECT_TRUE(errors.Empty()) << Joined(errors);
    EXPECT_GE(config.ads.houseAds.size(), 2u);
    // This stops the test on a wrong count, because the next two checks index the list. They also
    // fix the order: best score first, stage second.
    ASSERT_EQ(config.gameServices.leaderboards.size(), 2u);
    EXPECT_EQ(config.gameServices.leaderboards[0].name, kBestScoreLeaderboard);
    EXPECT_EQ(config.gameServices.leaderboards[1].name, kStageLeaderboard);
}

TEST_F(ServicesConfigTest, MissingFileIsReportedByNameAndGivesTheDefaults) {
    ContentErrors errors;
    ServicesConfig config = ServicesConfig::Load("no_such_services.json", errors);
    // Exactly one error is expected, and the test stops otherwise, since the next line reads the
    // first entry.
    ASSERT_EQ(errors.Count(), 1u);
    EXPECT_NE(errors.List()[0].Format().find("no_such_services.json"), std::string::npos);
    // The returned configuration is complete even though nothing was read: ads on, both
    // leaderboards present and at least one house ad to show.
    EXPECT_TRUE(config.ads.interstitial);
    EXPECT_EQ(config.gameServices.leaderboards.size(), 2u);
    EXPECT_FALSE(config.ads.houseAds.empty());
}

// Each bad value is reported with its line and path; it keeps its default and the rest of the
// file still counts.
TEST_F(ServicesConfigTest, BadValuesAreReportedWithLineAndPathAndKeepTheirDefaults) {
    // The path must match the reported one exactly, while the message need only occur somewhere in
    // the reported text, so wording around it may change.
    struct Case {
        const char* name;
        const char* body;  // placed on line 3 of the file
        const char* path;
        const char* message;
    };
    // Every body holds one mistake. A new row must keep to that, because the loop demands exactly
    // one error for each.
    const Case cases[] = {
        {"negative delay", R"("ads": {"startupSeconds": -1, "available": {"rewarded": false}})",
         "ads.startupSeconds", "seconds"},
        {"delay as text", R"("ads": {"closeDelaySeconds": "2"})", "ads.closeDelaySeconds", "seconds"},
        {"huge delay", R"("ads": {"rewardedSeconds": 1e9})", "ads.rewardedSeconds", "seconds"},
        {"flag as number", R"("ads": {"available": {"banner": 1}})", "ads.available.banner", "true or false"},
        {"typo in a key", R"("ads": {"available": {"intersitial": false}})", "ads.available.intersitial",
         "unknown key"},
        {"house ad with an unknown sprite",
         R"("ads": {"houseAds": [{"sprite": "nope", "title": "T", "text": "t"}]})", "ads.houseAds[0].sprite",
         "no sprite"},
        {"house ad without a title", R"("ads": {"houseAds": [{"sprite": "knife_03", "text": "t"}]})",
         "ads.houseAds[0]", "missing \"title\""},
        {"sign-in answer as text", R"("gameServices": {"signIn": {"succeeds": "no"}})",
         "gameServices.signIn.succeeds", "true or false"},
        {"stage leaderboard left out",
         R"("gameServices": {"leaderboards": [{"name": "best_score", "title": "BEST"}]})",
         "gameServices.leaderboards", "\"stage\" is missing"},
        {"leaderboard twice",
         R"("gameServices": {"leaderboards": [{"name": "best_score", "title": "A"}, {"name": "stage", "title": "B"}, )"
         R"({"name": "stage", "title": "C"}]})",
         "gameServices.leaderboards[2].name", "twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentErrors errors;
        const std::string text = std::string("{\n\n  ") + c.body + "\n}\n";
        ServicesConfig config = ServicesConfig::Parse("services.json", text, errors);
        // A single mistake must not set off further errors. A left-out leaderboard, for example,
        // is reported once and not again for its default.
        ASSERT_EQ(errors.Count(), 1u) << Joined(errors);
        const engine::ContentError& e = errors.List()[0];
        EXPECT_EQ(e.file, "services.json");
        EXPECT_EQ(e.line, 3);
        EXPECT_EQ(e.path, c.path);
        EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;

        // The same checks run for every case, so they show both that the bad value was dropped and
        // that its neighbours were not disturbed.
        const ServicesConfig defaults = ServicesConfig::Defaults();
        EXPECT_EQ(config.ads.startupSeconds, defaults.ads.startupSeconds);
        EXPECT_EQ(config.ads.closeDelaySeconds, defaults.ads.closeDelaySeconds);
        EXPECT_EQ(config.ads.banner, defaults.ads.banner);
        // This also holds for the two cases whose one house ad is bad: the list does not end up
        // empty.
        EXPECT_FALSE(config.ads.houseAds.empty());
        // One leaderboard given, or three with a duplicate, still ends as two.
        EXPECT_EQ(config.gameServices.leaderboards.size(), 2u);
    }
    // The good value next to the bad one in the first case was taken.
    ContentErrors errors;
    // Only the returned value matters here, as the error for the negative delay was checked in the
    // loop. A false flag shows that reading went on past the bad neighbour.
    EXPECT_FALSE(ServicesConfig::Parse(
                     "services.json",
                     "{\"ads\": {\"startupSeconds\": -1, \"available\": {\"rewarded\": false}}}", errors)
                     .ads.rewarded);
}

TEST_F(ServicesConfigTest, MalformedFileIsReportedAndGivesTheDefaults) {
    ContentErrors errors;
    // The cut-off word "tru" stands on the third line of this text. It makes the whole text
    // invalid JSON, unlike the cases above, where the JSON is well formed and a single value is
    // wrong.
    ServicesConfig config = ServicesConfig::Parse(
        "services.json", "{\n  \"ads\": {\n    \"banner\": tru, \"x\": 1}\n}\n", errors);
    // Any number of errors above zero will do, but the first must point at the broken line.
    ASSERT_FALSE(errors.Empty());
    EXPECT_EQ(errors.List()[0].file, "services.json");
    EXPECT_EQ(errors.List()[0].line, 3);
    EXPECT_TRUE(config.ads.banner);
}

namespace {

// The options parsed by the program's own parser, as `corvane` would with these words.
bool ParseServices(std::vector<std::string> words, ServicesOverrides& overrides) {
    // The parser writes into the caller's overrides through the binding made on the next line, so
    // the overrides must outlive it.
    CLI::App cli;
    services::AddServicesOptions(cli, overrides);
    // CLI11 takes a vector of arguments in reverse order and reads it from the back. Without this
    // step "--sign-in fail" would arrive as "fail --sign-in".
    std::reverse(words.begin(), words.end());
    try {
        cli.parse(words);
    } catch (const CLI::ParseError&) {
        // ParseError is the base of CLI11's parsing errors, so a bad value, a missing value and an
        // unknown option all end here.
        return false;
    }
    return true;
}

}  // namespace

TEST(ServicesOptionsTest, CommandLineOptionsChangeTheConfiguration) {
    ServicesOverrides overrides;
    ASSERT_TRUE(ParseServices({"--no-ads", "--sign-in", "fail", "--sign-in-delay", "2.5", "--ad-close-delay", "0",
                               "--rewarded-length", "1"},
                              overrides));
    // The overrides go on top of a full configuration, which is why an option left out can be
    // compared with the default afterwards.
    ServicesConfig config = ServicesConfig::Defaults();
    overrides.ApplyTo(config);
    // One switch turns off all four kinds of ad; the check fails if any one of them is still on.
    EXPECT_FALSE(config.ads.banner || config.ads.appOpen || config.ads.interstitial || config.ads.rewarded);
    EXPECT_FALSE(config.gameServices.signInSucceeds);
    EXPECT_FLOAT_EQ(config.gameServices.signInSeconds, 2.5f);
    // A zero on the command line is a value like any other and must not be taken for an option
    // left out.
    EXPECT_FLOAT_EQ(config.ads.closeDelaySeconds, 0);
    EXPECT_FLOAT_EQ(config.ads.rewardedSeconds, 1);
    EXPECT_FLOAT_EQ(config.ads.startupSeconds, ServicesConfig::Defaults().ads.startupSeconds) << "not given";
}

TEST(ServicesOptionsTest, BadOptionValuesAreRefused) {
    // In turn: a word outside the choices, a negative delay, text for a number, a number above the
    // limit, and an option with its value missing.
    const std::vector<std::vector<std::string>> bad = {{"--sign-in", "maybe"},
                                                       {"--sign-in-delay", "-1"},
                                                       {"--ads-startup", "soon"},
                                                       {"--ads-startup", "601"},
                                                       {"--rewarded-length"}};
    for (const auto& words : bad) {
        SCOPED_TRACE(words[0]);
        ServicesOverrides overrides;
        EXPECT_FALSE(ParseServices(words, overrides));
        // The overrides are new for every row, so a field set here could only come from the
        // refused words.
        EXPECT_FALSE(overrides.signInSucceeds || overrides.signInSeconds || overrides.startupSeconds ||
                     overrides.rewardedSeconds);
    }
}
