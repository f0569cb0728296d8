#pragma once

#include <chrono>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/UIEvent.h"

namespace engine {
class Text;
}

namespace Corvane {

// A countdown shown as "hh:mm:ss" in the text label on its own object: the daily reward popup
// runs it until local midnight and is told when it reaches zero. Whole days are not shown (the
// hours are those of the day part), and the seconds are whole seconds, the fraction dropped.
class TextTimer : public engine::Component {
public:
    // Seconds left; the popup may set it directly.
    double remainingTime = 0;
    // Called once when the countdown reaches 0; listeners add themselves.
    engine::UIEvent<> OnTimerFinish;

    bool IsRunning() const { return isRunning; }
    void SetIsRunning(bool value) { isRunning = value; }

    void RunTimer(double secondsLeft);
    // Stops the countdown; the label keeps its last text.
    void CancelTimer();
    // Writes the span to the label when it differs from what the label shows.
    void SetTextTimer(std::chrono::milliseconds span);

    // "hh:mm:ss" of the span's day part (negative spans show 00:00:00).
    static std::string Format(std::chrono::milliseconds span);
    // Seconds to whole milliseconds, to the nearest.
    static std::chrono::milliseconds ToSpan(double seconds);

protected:
    void Awake() override;
    void Update() override;

private:
    engine::Ref<engine::Text> uiText;
    bool isRunning = false;
};

}  // namespace Corvane
