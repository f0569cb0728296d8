#include "economy/TextTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIText.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(TextTimer);

void TextTimer::Awake() {
    uiText = GetComponent<engine::Text>();
    if (!uiText)
        engine::Log::Error("TextTimer: " + GetSceneObject()->Name() +
                           " has no Text to show the countdown in");
}

void TextTimer::RunTimer(double secondsLeft) {
    remainingTime = secondsLeft;
    isRunning = true;
    // Shown at once, so the label never shows an earlier countdown for a frame.
    SetTextTimer(ToSpan(remainingTime > 0 ? remainingTime : 0));
}

void TextTimer::CancelTimer() {
    isRunning = false;
}

void TextTimer::Update() {
    if (!isRunning || !(remainingTime > 0))
        return;
    remainingTime -= static_cast<double>(engine::Time().deltaTime);
    if (remainingTime <= 0) {
        remainingTime = 0;
        OnTimerFinish.Invoke();
    }
    // Read again: a listener may have started a new countdown.
    SetTextTimer(ToSpan(remainingTime));
}

void TextTimer::SetTextTimer(std::chrono::milliseconds span) {
    engine::Text* text = uiText.Get();
    if (!text)
        return;
    std::string formatted = Format(span);
    if (formatted != text->GetText())
        text->SetText(std::move(formatted));
}

std::string TextTimer::Format(std::chrono::milliseconds span) {
    const long long totalSeconds = span.count() > 0 ? span.count() / 1000 : 0;
    const long long hours = totalSeconds / 3600 % 24;
    const long long minutes = totalSeconds / 60 % 60;
    const long long seconds = totalSeconds % 60;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", hours, minutes, seconds);
    return buffer;
}

std::chrono::milliseconds TextTimer::ToSpan(double seconds) {
    // Held far inside the range of the milliseconds count (a NaN counts as nothing left).
    const double held = std::isnan(seconds) ? 0.0 : std::clamp(seconds, -1e12, 1e12);
    return std::chrono::milliseconds(std::llround(held * 1000.0));
}

}  // namespace Corvane
