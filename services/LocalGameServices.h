#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "services/GameServices.h"
#include "services/ServicesConfig.h"

namespace services {

// One line of the leaderboards view.
struct LeaderboardLine {
    std::string name;
    std::string title;
    std::optional<std::int64_t> score;  // empty: no score yet
};

// Draws the local leaderboards view; its close control and the back key call
// LocalGameServices::CloseLeaderboards. Show is false when the view cannot be drawn, and the
// view then stays closed (nothing invisible may cover the screen). Show is called again while
// open when a line changes.
class LeaderboardView {
public:
    virtual ~LeaderboardView() = default;
    virtual bool Show(const std::vector<LeaderboardLine>& lines, bool signedIn) = 0;
    virtual void Hide() = 0;
};

// The game-services client of a desktop build. Sign-in answers after a configured delay with the
// configured result; each leaderboard keeps the player's highest submitted score in the settings
// store (key "gs_leaderboard_" + its name, a decimal text since scores are 64-bit); the
// leaderboards view is drawn in the game window. Readings and submissions need a signed-in
// player, as with a real client: signed out, a reading never answers and a submission is dropped.
class LocalGameServices : public GameServices {
public:
    static constexpr const char* kKeyPrefix = "gs_leaderboard_";

    explicit LocalGameServices(GameServicesConfig config);
    ~LocalGameServices() override;

    void SetView(std::unique_ptr<LeaderboardView> view);
    const GameServicesConfig& Config() const { return config; }

    void SignIn(SignInCallback onDone) override;
    bool IsSignedIn() const override { return signedIn; }
    void ReadScore(const std::string& leaderboard, ScoreCallback onScore) override;
    void SubmitScore(const std::string& leaderboard, std::int64_t score) override;
    void ShowLeaderboards() override;

    void FrameUpdate(float deltaSeconds) override;
    bool CoversScreen() const override { return viewOpen; }

    bool LeaderboardsOpen() const { return viewOpen; }
    // The close button and the back key of the view.
    void CloseLeaderboards();
    // The stored score of a leaderboard; empty when there is none (or it is unreadable).
    std::optional<std::int64_t> StoredScore(const std::string& leaderboard) const;
    std::vector<LeaderboardLine> Lines() const;

private:
    bool Known(const std::string& leaderboard) const;

    GameServicesConfig config;
    std::unique_ptr<LeaderboardView> view;
    bool signedIn = false;
    std::optional<double> signInLeft;  // seconds until the sign-in answers, while signing in
    std::vector<SignInCallback> signInWaiters;
    bool viewOpen = false;
    mutable std::set<std::string> reportedBadValues;  // "key=value", reported once each
};

}  // namespace services
