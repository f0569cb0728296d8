#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {
class ContentErrors;
}

namespace services {

// One house advertisement of the local stand-in: a knife of the game with a headline.
struct HouseAd {
    std::string sprite;  // a sprite name ("knife_05")
    std::string title;   // the headline
    std::string text;    // one line under it
};

// How the local advertising stand-in behaves.
struct AdsConfig {
    bool banner = true;
    bool appOpen = true;
    bool interstitial = true;
    bool rewarded = true;
    float startupSeconds = 1.0f;     // until the start-up answers
    float closeDelaySeconds = 2.0f;  // before a full-screen card offers its close button
    float rewardedSeconds = 5.0f;    // length of a rewarded video
    std::vector<HouseAd> houseAds;   // shown in turn; never empty after loading
};

struct LeaderboardConfig {
    std::string name;   // the game's name (kBestScoreLeaderboard, kStageLeaderboard)
    std::string title;  // shown in the leaderboards view
};

// How the local game-services stand-in behaves.
struct GameServicesConfig {
    bool signInSucceeds = true;
    float signInSeconds = 0.8f;                   // until a sign-in answers
    std::vector<LeaderboardConfig> leaderboards;  // in the order the view lists them
};

// The local stand-ins' configuration, authored in content/services.json. Bad or missing values
// are reported with the file, line and path, and keep their defaults.
struct ServicesConfig {
    static constexpr const char* kFile = "services.json";

    AdsConfig ads;
    GameServicesConfig gameServices;

    // The defaults, with the house advertisements and both leaderboards filled in.
    static ServicesConfig Defaults();
    // Reads the file through the content folder; a missing or broken file gives the defaults.
    static ServicesConfig Load(const std::string& file, engine::ContentErrors& errors);
    static ServicesConfig Load(const std::string& file = kFile);
    static ServicesConfig Parse(const std::string& file, const std::string& text,
                                engine::ContentErrors& errors);
};

// Command-line changes to the configuration, gathered before the content folder is known and
// applied after the file is read.
struct ServicesOverrides {
    std::optional<bool> banner, appOpen, interstitial, rewarded;
    std::optional<float> startupSeconds, closeDelaySeconds, rewardedSeconds;
    std::optional<bool> signInSucceeds;
    std::optional<float> signInSeconds;

    void ApplyTo(ServicesConfig& config) const;
};

}  // namespace services
