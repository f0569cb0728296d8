#pragma once

#include <functional>
#include <string>

namespace Corvane {

// Puts a thin layer between the game and the installed advertising service and game-services
// client that tells `note` of every answer as it reaches the game ("ads.rewarded 1",
// "games.signin 0", "games.score best_score 120"...), so a recording holds what the services
// said and a replay can tell where they answered otherwise. Call after the services are
// installed; everything else passes straight through.
void NoteServiceAnswers(std::function<void(const std::string& answer)> note);

}  // namespace Corvane
