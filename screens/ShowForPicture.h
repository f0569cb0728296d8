#pragma once

#include <string>
#include <vector>

namespace Corvane {

// For pictures of the game (`corvane --headless --frames N --screenshot F.png --show NAME`):
// once the main scene has started, opens the named screen or popup the way play would reach
// it (a game under the game screen's popups, the home screen under the others). Entrances take
// up to 3 seconds, so N of 200 or more shows a popup complete.
//
// Names: home, game, knife_screen, level_failed, level_bonus, message, settings, quit_game,
// daily_reward, free_gift, item_granted. False, with an error line listing them, for any
// other name; nothing is opened then.
bool ShowForPicture(const std::string& name);

const std::vector<std::string>& PictureNames();

}  // namespace Corvane
