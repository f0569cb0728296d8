#pragma once

#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "services/LocalGameServices.h"

namespace engine {
class SceneObject;
}

namespace services {

// Draws the local leaderboards view on the services overlay from the template
// "leaderboard_view": a row per leaderboard (a copy of "Panel/Rows/Row" with its "Title" and
// "Score" labels; a board without a score keeps the authored score text), the sign-in line
// ("Panel/SignedIn" or "Panel/SignedOut") and "Panel/Close", which with the back key closes it.
class LeaderboardOverlayView : public LeaderboardView {
public:
    static constexpr const char* kTemplate = "leaderboard_view";
    // For the content checker: every part that Show looks up is in the template (each missing
    // one is logged).
    static void CheckTemplate();

    explicit LeaderboardOverlayView(LocalGameServices& owner);
    ~LeaderboardOverlayView() override;

    bool Show(const std::vector<LeaderboardLine>& lines, bool signedIn) override;
    void Hide() override;

    engine::SceneObject* Root() const { return root.Get(); }

private:
    bool Build();

    LocalGameServices& owner;
    engine::Ref<engine::SceneObject> root;
    engine::Ref<engine::SceneObject> rowPrototype;
    std::vector<engine::Ref<engine::SceneObject>> rows;
    std::string noScore;  // the prototype's authored score text
};

}  // namespace services
