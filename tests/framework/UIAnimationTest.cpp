/*
 * Runs widget animations on a real engine in fixed frames and checks the values they leave on
 * rects, images, texts and fade groups. A typical test gets an animation from a factory or adds
 * the component by hand, adjusts its fields, calls Play, and compares the target after stepping
 * frames with Run. Factory-made animations remove themselves when they finish, so tests then look
 * them up through GetAnimation instead of using the old pointer. Hand-added ones stay and can be
 * played again. Run times are whole numbers of frames, so the expected values can be worked out by
 * hand.
 */
#include "framework/UIAnimation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/AnimationCurve.h"
#include "engine/content/Assets.h"
#include "engine/content/ContentLoader.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"

using namespace engine;

namespace Pellmoor {
namespace {

using Type = UIAnimation::Type;

// Frames of 1/64 s are exact in binary, so a run of 0.25 s ends on its 16th frame and the
// routines' waits line up with it.
constexpr float kDt = 1.0f / 64;

class UIAnimationTest : public ::testing::Test {
protected:
    // The rect is passed in as the object's transform, which is why GetTransform can be cast back
    // to UIRect.
    UIRect* MakeRect(const std::string& name) {
        SceneObject* o = scene.CreateObject(name, std::make_unique<UIRect>());
        return static_cast<UIRect*>(o->GetTransform());
    }
    void Run(float seconds) {
        // Rounding to the nearest count keeps a small float error from dropping a frame: 0.25 s is
        // 16 frames and 0.0625 s is 4.
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kDt)); i < n; ++i)
            engine.Step(kDt);
    }

    // Declared before the engine, so it is there before the engine starts and is destroyed after
    // it.
    LogCapture log;
    Engine engine;
    Scene& scene = engine.CreateScene("UI");
};

// Every number a widget animation can drive, to check that only the animated one moves.
using Placement = std::array<float, 10>;
// The order fixes the slot numbers in FactoryCase: 0 and 1 position, 2 to 4 scale, 5 to 7
// rotation, 8 and 9 size. Reordering the list means renumbering the cases.
Placement Read(const UIRect& r) {
    Vec2 p = r.AnchoredPosition(), size = r.SizeDelta();
    Vec3 s = r.LocalScale(), e = r.LocalEulerAngles();
    return {p.x, p.y, s.x, s.y, s.z, e.x, e.y, e.z, size.x, size.y};
}

// Pairs the two overloads of one factory with the number it should drive. The factories are
// overloaded, so lambdas with a fixed argument list pick the one with a start value or the one
// that begins at the current value.
struct FactoryCase {
    const char* name;
    Type type;
    int slot;  // index in Placement
    std::function<UIAnimation*(UIRect*, float, float, float)> withFrom;
    std::function<UIAnimation*(UIRect*, float, float)> fromCurrent;
};

TEST_F(UIAnimationTest, FactoriesDriveOneComponentFromTheGivenOrCurrentValueAndRemoveThemselves) {
    const FactoryCase cases[] = {
        {"PositionX", Type::PositionX, 0,
         [](UIRect* r, float f, float t, float d) { return UIAnimation::PositionX(r, f, t, d); },
         [](UIRect* r, float t, float d) { return UIAnimation::PositionX(r, t, d); }},
        {"PositionY", Type::PositionY, 1,
         [](UIRect* r, float f, float t, float d) { return UIAnimation::PositionY(r, f, t, d); },
         [](UIRect* r, float t, float d) { return UIAnimation::PositionY(r, t, d); }},
        {"ScaleX", Type::ScaleX, 2,
         [](UIRect* r, float f, float t, float d) { return UIAnimation::ScaleX(r, f, t, d); },
         [](UIRect* r, float t, float d) { return UIAnimation::ScaleX(r, t, d); }},
        {"ScaleY", Type::ScaleY, 3,
         [](UIRect* r, float f, float t, float d) { return UIAnimation::ScaleY(r, f, t, d); },
         [](UIRect* r, float t, float d) { return UIAnimation::ScaleY(r, t, d); }},
        {"RotationZ", Type::RotationZ, 7,
         [](UIRect* r, float f, float t, float d) { return UIAnimation::RotationZ(r, f, t, d); },
         [](UIRect* r, float t, float d) { return UIAnimation::RotationZ(r, t, d); }},
        {"Width", Type::Width, 8,
         [](UIRect* r, float f, float t, float d) { return UIAnimation::Width(r, f, t, d); },
         [](UIRect* r, float t, float d) { return UIAnimation::Width(r, t, d); }},
        {"Height", Type::Height, 9,
         [](UIRect* r, float f, float t, float d) { return UIAnimation::Height(r, f, t, d); },
         [](UIRect* r, float t, float d) { return UIAnimation::Height(r, t, d); }},
    };
    for (const FactoryCase& c : cases) {
        for (bool explicitFrom : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (explicitFrom ? " with start value" : " from current"));
            // A fresh rect for each pass keeps an earlier animation or its end value from leaking
            // into the next.
            UIRect* r = MakeRect(c.name);
            // The ten starting numbers differ within each property, so driving the wrong axis
            // shows up in the comparison.
            r->SetAnchoredPosition({3, 4});
            r->SetLocalScale({1, 2, 3});
            r->SetLocalEulerAngles({5, 6, 7});
            r->SetSizeDelta({30, 40});
            const Placement before = Read(*r);
            // Without a start value the run begins at whatever the slot holds, for example 3 for
            // PositionX or 30 for Width.
            const float from = explicitFrom ? 10.0f : before[c.slot];

            UIAnimation* a = explicitFrom ? c.withFrom(r, 10, 20, 0.25f) : c.fromCurrent(r, 20, 0.25f);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->type, c.type);
            EXPECT_TRUE(a->DestroyOnFinish());
            EXPECT_EQ(a->useCurrentFrom, !explicitFrom);
            EXPECT_FALSE(a->IsPlaying());  // factories never play
            int finished = 0;
            // Added before Play so that no finish can be missed. The callback receives the
            // animated object, not the animation.
            a->OnAnimationFinished.AddListener([&](SceneObject* o) {
                ++finished;
                EXPECT_EQ(o, r->GetSceneObject());
            });
            a->Play();
            EXPECT_EQ(Read(*r), before);  // nothing applied before the first frame

            Run(0.125f);
            Placement expected = before;
            // Halfway on a linear run: 10 to 20 gives 15, and PositionX from its current 3 gives
            // 11.5. Width from 30 runs downwards and gives 25.
            expected[c.slot] = from + (20 - from) * 0.5f;
            EXPECT_EQ(Read(*r), expected);
            EXPECT_EQ(finished, 0);

            Run(0.125f);
            expected[c.slot] = 20;
            EXPECT_EQ(Read(*r), expected);
            EXPECT_EQ(finished, 1);
            // The lookup goes through the object because the finished animation has removed
            // itself, and a may no longer be used.
            EXPECT_EQ(UIAnimation::GetAnimation(r->GetSceneObject(), c.type), nullptr);
        }
    }
}

TEST_F(UIAnimationTest, ColorFactoryInterpolatesAllFourChannels) {
    UIRect* r = MakeRect("Badge");
    auto* image = r->GetSceneObject()->AddComponent<Image>();
    image->SetColor({0.2f, 0.4f, 0.6f, 0.8f});
    UIAnimation* a = UIAnimation::Color(image, {1, 0, 0.6f, 0}, 0.25f);  // from the current colour
    a->Play();
    Run(0.125f);
    Color c = image->GetColor();
    // Halfway from (0.2, 0.4, 0.6, 0.8) to (1, 0, 0.6, 0). Red rises, green and alpha fall and
    // blue has equal ends, so a mixed-up channel would show.
    EXPECT_FLOAT_EQ(c.r, 0.6f);
    EXPECT_FLOAT_EQ(c.g, 0.2f);
    EXPECT_FLOAT_EQ(c.b, 0.6f);
    EXPECT_FLOAT_EQ(c.a, 0.4f);
    Run(0.125f);
    EXPECT_EQ(image->GetColor(), (Color{1, 0, 0.6f, 0}));

    UIAnimation* b = UIAnimation::Color(image, {0, 0, 0, 1}, {1, 1, 1, 1}, 0.25f);
    EXPECT_EQ(b->FromColor(), (Color{0, 0, 0, 1}));
    b->Play();
    // 4 of 16 frames, a quarter of the way from 0 to 1.
    Run(0.0625f);
    EXPECT_FLOAT_EQ(image->GetColor().g, 0.25f);
}

TEST_F(UIAnimationTest, SecondFactoryCallTakesOverTheRunningAnimationAndKeepsItsSettings) {
    UIRect* r = MakeRect("Panel");
    UIAnimation* first = UIAnimation::PositionX(r, 0, 100, 0.25f);
    first->style = UIAnimation::Style::EaseIn;
    first->id = "slide";
    int finished = 0;
    first->OnAnimationFinished.AddListener([&](SceneObject*) { ++finished; });
    first->Play();
    Run(0.125f);
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 12.5f);  // ease-in: 0.5³

    UIAnimation* second = UIAnimation::PositionX(r, 50, 0.25f);
    // An object has one factory animation per type, so the second call returns the running
    // component with a new range. Style, id and listeners carry over.
    ASSERT_EQ(second, first);
    EXPECT_EQ(second->style, UIAnimation::Style::EaseIn);
    EXPECT_EQ(second->id, "slide");
    EXPECT_TRUE(second->useCurrentFrom);
    EXPECT_EQ(second->ToValue(), 50);
    second->Play();
    // The new run starts from where the old one had brought the panel, so there is no jump back to
    // 0.
    EXPECT_FLOAT_EQ(second->FromValue(), 12.5f);
    // These 8 frames would have completed the first run. A count still at 0 shows that its clock
    // was restarted.
    Run(0.125f);
    EXPECT_EQ(finished, 0);  // the first range was abandoned without a callback
    // Ease-in at half time covers 0.125 of the remaining 37.5, which puts the panel at 17.1875.
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 12.5f + 37.5f * 0.125f);
    Run(0.125f);
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 50);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(r->GetSceneObject()->GetComponents<UIAnimation>().size(), 0u);
}

TEST_F(UIAnimationTest, GetAnimationSeesOneBeingDestroyedButFactoriesAddAFreshOne) {
    UIRect* r = MakeRect("Panel");
    UIAnimation* first = UIAnimation::PositionY(r, 0, 10, 0.125f);
    UIAnimation* fromCallback = nullptr;
    first->OnAnimationFinished.AddListener([&](SceneObject* o) {
        // During the callback the animation is already marked destroyed but still attached.
        // GetAnimation still returns it, while the factory must skip it: reusing it would lose the
        // new run when the component is removed.
        EXPECT_TRUE(first->IsDestroyed());
        EXPECT_EQ(UIAnimation::GetAnimation(o, Type::PositionY), first);
        fromCallback = UIAnimation::PositionY(r, -10, 0.125f);
        fromCallback->Play();
    });
    first->Play();
    Run(0.125f);
    ASSERT_NE(fromCallback, nullptr);
    // Just the address is compared, since first is gone by now.
    EXPECT_NE(fromCallback, first);
    EXPECT_FALSE(fromCallback->IsDestroyed());
    EXPECT_EQ(UIAnimation::GetAnimation(r->GetSceneObject(), Type::PositionY), fromCallback);
    // The follow-up runs from 10, where the first one ended, to -10.
    Run(0.125f);
    EXPECT_FLOAT_EQ(r->AnchoredPosition().y, -10);
}

TEST_F(UIAnimationTest, ZeroDurationWithStartOnFirstFrameAppliesTheEndInsidePlay) {
    UIRect* r = MakeRect("Panel");
    UIAnimation* a = UIAnimation::PositionY(r, 0, 80, 0);
    a->startOnFirstFrame = true;
    int finished = 0;
    a->OnAnimationFinished.AddListener([&](SceneObject*) { ++finished; });
    a->Play();
    // The end value is there without a single frame, so a zero-length animation does not flash the
    // old position.
    EXPECT_FLOAT_EQ(r->AnchoredPosition().y, 80);
    // The callback and the removal wait for the next frame, so the component is still valid when
    // Play returns.
    EXPECT_EQ(finished, 0);
    engine.Step(kDt);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(UIAnimation::GetAnimation(r->GetSceneObject(), Type::PositionY), nullptr);
}

TEST_F(UIAnimationTest, AlphaAddsAFadeGroupThatPassesInputAndTakesItAwayAtTheEnd) {
    SceneObject* bare = scene.CreateObject("Bare");
    UIAnimation* a = UIAnimation::Alpha(bare, 1, 0, 0.25f);
    a->Play();
    // An object without a fade group gets one for the run. It does not block input, so the fade
    // changes nothing but the look.
    auto* added = bare->GetComponent<FadeGroup>();
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(added->BlocksInput());
    Run(0.125f);
    EXPECT_FLOAT_EQ(added->Alpha(), 0.5f);
    Run(0.125f);
    // Faded to 0, but the group went with the animation, so nothing is left hidden.
    EXPECT_EQ(bare->GetComponent<FadeGroup>(), nullptr);
    EXPECT_FLOAT_EQ(FadeGroup::Of(*bare->GetTransform()).alpha, 1);

    SceneObject* owned = scene.CreateObject("Owned");
    // A group that was there before the animation is borrowed: its input blocking is left alone,
    // and it outlives the run with the final alpha of 0.
    auto* own = owned->AddComponent<FadeGroup>();
    UIAnimation* b = UIAnimation::Alpha(owned, 0, 0.25f);
    b->Play();
    EXPECT_TRUE(own->BlocksInput());
    Run(0.25f);
    EXPECT_EQ(owned->GetComponent<FadeGroup>(), own);
    EXPECT_FLOAT_EQ(own->Alpha(), 0);
}

TEST_F(UIAnimationTest, ReverseWithCurrentFromStartsFromTheTargetThenAlternatesBetweenTheStoredValues) {
    UIRect* r = MakeRect("Panel");
    r->SetAnchoredPosition({20, 0});
    UIAnimation* a = UIAnimation::PositionX(r, 100, 0.25f);
    a->loopType = UIAnimation::LoopType::Reverse;
    int finished = 0;
    a->OnAnimationFinished.AddListener([&](SceneObject*) { ++finished; });
    a->Play();
    Run(0.25f);
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 100);
    // Once the first run ends, both ends, 20 and 100, are stored and the flag is cleared.
    // Otherwise the way back would read its start from the rect.
    EXPECT_FALSE(a->useCurrentFrom);
    Run(0.125f);
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 60);
    Run(0.125f);
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 20);
    // Moved from outside between runs: the stored range wins, the current value is not read.
    r->SetAnchoredPosition({500, 0});
    // One frame into the third run, 20 to 100: 1/16 of 80 adds 5, giving 25 despite the move to
    // 500.
    Run(kDt);
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 20 + 80 / 16.0f);
    // The other 15 frames of that 16-frame run.
    Run(0.25f - kDt);
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 100);
    EXPECT_TRUE(a->IsPlaying());
    // A looping animation does not report the end of a round and is not removed, although it came
    // from a factory.
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(UIAnimation::GetAnimation(r->GetSceneObject(), Type::PositionX), a);

    // Colours swap their ends the same way.
    auto* image = MakeRect("Glow")->GetSceneObject()->AddComponent<Image>();
    UIAnimation* glow = UIAnimation::Color(image, {0, 0, 0, 1}, {1, 1, 1, 1}, 0.25f);
    glow->loopType = UIAnimation::LoopType::Reverse;
    glow->Play();
    // 16 frames up to 1, then 4 of the 16 frames back down: 1 - 0.25.
    Run(0.25f + 0.0625f);
    EXPECT_FLOAT_EQ(image->GetColor().r, 0.75f);
}

TEST_F(UIAnimationTest, RepeatWithCurrentFromHoldsTheEndValueWithoutCurrentFromRestarts) {
    UIRect* held = MakeRect("Held");
    UIAnimation* a = UIAnimation::PositionX(held, 100, 0.25f);
    a->loopType = UIAnimation::LoopType::Repeat;
    a->Play();
    Run(0.25f);
    EXPECT_FLOAT_EQ(held->AnchoredPosition().x, 100);
    // The second round reads its start again and finds 100, so it runs from 100 to 100 and the
    // rect appears to stand still while the animation keeps playing.
    Run(0.125f);
    EXPECT_FLOAT_EQ(held->AnchoredPosition().x, 100);
    EXPECT_FLOAT_EQ(a->FromValue(), 100);
    EXPECT_TRUE(a->IsPlaying());

    UIRect* restarted = MakeRect("Restarted");
    UIAnimation* b = UIAnimation::PositionX(restarted, 0, 100, 0.25f);
    b->loopType = UIAnimation::LoopType::Repeat;
    b->Play();
    // Half a round after the restart. The new round starts counting on the frame after the old one
    // ends, so no frame is lost between them.
    Run(0.25f + 0.125f);
    EXPECT_FLOAT_EQ(restarted->AnchoredPosition().x, 50);
}

TEST_F(UIAnimationTest, StylesEaseTheFraction) {
    // The fraction 0.5 becomes 0.5 when linear, 0.5³ = 0.125 with ease-in and 1 - 0.5³ = 0.875
    // with ease-out, each times a width of 100.
    const struct {
        UIAnimation::Style style;
        float atHalf;
    } cases[] = {
        {UIAnimation::Style::Linear, 50},
        {UIAnimation::Style::EaseIn, 12.5f},
        {UIAnimation::Style::EaseOut, 87.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        UIRect* r = MakeRect("Bar");
        UIAnimation* a = UIAnimation::Width(r, 0, 100, 0.25f);
        a->style = c.style;
        a->Play();
        Run(0.125f);
        EXPECT_FLOAT_EQ(r->SizeDelta().x, c.atHalf);
    }
}

TEST_F(UIAnimationTest, CustomCurveOvershootsPositionsButStopsColoursAtTheEnd) {
    // Up to 1.2 halfway, settling at 1.
    AnimationCurve overshoot({{0, 0, 0, 0}, {0.5f, 1.2f, 0, 0}, {1, 1, 0, 0}});
    UIRect* r = MakeRect("Card");
    UIAnimation* move = UIAnimation::PositionX(r, 100, 200, 0.25f);
    move->style = UIAnimation::Style::Custom;
    move->animationCurve = overshoot;
    move->Play();

    auto* image = r->GetSceneObject()->AddComponent<Image>();
    // Types are kept apart, so a colour run can play beside the position run on the same object.
    UIAnimation* tint = UIAnimation::Color(image, {0, 0, 0, 1}, {0.5f, 1, 0.25f, 1}, 0.25f);
    tint->style = UIAnimation::Style::Custom;
    tint->animationCurve = overshoot;
    tint->Play();

    // Half time falls exactly on the curve's middle key, so the expected values do not depend on
    // its shape between keys.
    Run(0.125f);
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 220);  // 20 % of the range beyond the end
    // Unclamped, a fraction of 1.2 would give red 0.6 and blue 0.3; the colour stops at its end
    // value instead.
    EXPECT_EQ(image->GetColor(), (Color{0.5f, 1, 0.25f, 1}));
    Run(0.125f);
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 200);
}

TEST_F(UIAnimationTest, MissingTargetIsReportedAndNothingPlays) {
    const struct {
        Type type;
        bool uiRect;
        const char* line;
    } cases[] = {
        {Type::PositionX, false,
         "[UIAnimation] Cannot play PositionX animation on SceneObject Target: There is no UIRect "
         "component."},
        {Type::Height, false,
         "[UIAnimation] Cannot play Height animation on SceneObject Target: There is no UIRect component."},
        {Type::Color, true,
         "[UIAnimation] Cannot play Color animation on SceneObject Target: There is no Graphic component."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared for each case, because exactly one line is expected: Play must report the
        // missing component once and then give up.
        log.Clear();
        // The Color case has a rect on purpose, so that what is missing is the graphic. The other
        // two have a plain transform.
        SceneObject* o = c.uiRect ? scene.CreateObject("Target", std::make_unique<UIRect>())
                                  : scene.CreateObject("Target");
        auto* a = o->AddComponent<UIAnimation>();
        a->type = c.type;
        // This makes Play want to write the start value at once, so the target has to be checked
        // before that write.
        a->startOnFirstFrame = true;
        a->duration = 0.25f;
        a->Play();
        EXPECT_FALSE(a->IsPlaying());
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
        EXPECT_EQ(log.Lines()[0].text, c.line);
    }

    log.Clear();
    // Without a target there is no object to hold the component, so the factory logs an error and
    // returns null. Callers have to expect that before calling Play.
    EXPECT_EQ(UIAnimation::PositionX(nullptr, 1, 0.25f), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[UIAnimation] Cannot make a PositionX animation"));
}

TEST_F(UIAnimationTest, DelayedStartIsNotCancelledByStop) {
    UIRect* r = MakeRect("Panel");
    r->SetAnchoredPosition({5, 0});
    UIAnimation* a = UIAnimation::PositionX(r, 0, 10, 0.25f);
    a->startDelay = 0.125f;
    a->startOnFirstFrame = true;
    a->Play();
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 0);  // the start value, at once
    // IsPlaying stays false during the delay, although Play has been called and the start value is
    // applied.
    EXPECT_FALSE(a->IsPlaying());
    // Stop does not reach a start that is still waiting, so the run begins after the 8 frames of
    // delay regardless.
    a->Stop();
    Run(0.125f);
    EXPECT_TRUE(a->IsPlaying());
    // The frame that ends the delay starts the run without advancing it. The next 8 frames then
    // make exactly half of it.
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 0);
    Run(0.125f);
    EXPECT_FLOAT_EQ(r->AnchoredPosition().x, 5);
}

TEST_F(UIAnimationTest, AuthoredAnimationsPlayOnStartAndByIdAndStay) {
    UIRect* r = MakeRect("Title");
    SceneObject* o = r->GetSceneObject();
    // Components added directly keep their default of staying after the finish, unlike those made
    // by a factory.
    auto* slide = o->AddComponent<UIAnimation>();
    slide->id = "show";
    slide->type = Type::PositionX;
    slide->duration = 0.25f;
    slide->playOnStart = true;
    auto* grow = o->AddComponent<UIAnimation>();
    // An id may be shared, and PlayAllById then treats the holders as a group. They are returned
    // in the order they were added.
    grow->id = "show";
    grow->type = Type::ScaleX;
    grow->duration = 0.25f;
    auto* fade = o->AddComponent<UIAnimation>();
    fade->id = "hide";
    fade->type = Type::Alpha;

    // playOnStart takes effect on the object's first frame; grow lacks the flag and waits for a
    // call.
    engine.Step(kDt);
    EXPECT_TRUE(slide->IsPlaying());
    EXPECT_FALSE(grow->IsPlaying());
    EXPECT_EQ(UIAnimation::GetAnimationsById(o, "show"), (std::vector<UIAnimation*>{slide, grow}));

    // slide is already playing at this point, so the group call has to cope with a mix of running
    // and idle animations.
    UIAnimation::PlayAllById(o, "show");
    EXPECT_TRUE(grow->IsPlaying());
    EXPECT_FALSE(fade->IsPlaying());
    UIAnimation::StopAllById(o, "show");
    EXPECT_FALSE(slide->IsPlaying());
    EXPECT_FALSE(grow->IsPlaying());

    UIAnimation::PlayAllById(o, "show");
    Run(0.25f);
    EXPECT_FALSE(slide->IsPlaying());
    EXPECT_EQ(o->GetComponents<UIAnimation>().size(), 3u);  // authored ones do not remove themselves
    UIAnimation::PlayAllById(o, "show");
    EXPECT_TRUE(slide->IsPlaying());

    // Destroying marks the components at once, but they stay attached until the next frame. The
    // flags can therefore still be read here, and the list is empty after the step.
    UIAnimation::DestroyAllAnimations(o);
    EXPECT_TRUE(slide->IsDestroyed() && grow->IsDestroyed() && fade->IsDestroyed());
    engine.Step(kDt);
    EXPECT_TRUE(o->GetComponents<UIAnimation>().empty());
}

TEST_F(UIAnimationTest, SwapTextFadesOutSwapsAndFadesBackInKeepingTheColour) {
    UIRect* r = MakeRect("Label");
    auto* label = r->GetSceneObject()->AddComponent<Text>();
    label->SetText("old");
    label->SetColor({0.9f, 0.5f, 0.1f, 0.7f});
    // The duration covers both halves: 0.5 s to fade the old text out and 0.5 s to fade the new
    // one in.
    UIAnimation::SwapText(label, "new", 1.0f);
    Run(0.25f);
    EXPECT_EQ(label->GetText(), "old");
    // Halfway through the fade-out, ease-out has covered 0.875 of the way, leaving an alpha of
    // 0.125. The fade starts from 1 even though the label was set to 0.7.
    EXPECT_FLOAT_EQ(label->GetColor().a, 1 - (1 - std::pow(0.5f, 3.0f)));  // ease-out from 1
    Run(0.25f);
    // The text changes at the moment the alpha reaches 0, so the switch is not seen.
    EXPECT_EQ(label->GetText(), "new");
    EXPECT_FLOAT_EQ(label->GetColor().a, 0);
    Run(0.5f);
    // Red, green and blue come back unchanged, while the alpha ends at 1 and not at the earlier
    // 0.7.
    EXPECT_EQ(label->GetColor(), (Color{0.9f, 0.5f, 0.1f, 1}));
    EXPECT_TRUE(r->GetSceneObject()->GetComponents<UIAnimation>().empty());
}

TEST_F(UIAnimationTest, AuthoredFieldsLoadFromContent) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's directory.
    fs::path root = fs::path(testing::TempDir()) / ("uianim-content-" + std::to_string(::getpid()));
    fs::create_directories(root / "templates");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the file.
    std::ofstream(root / "templates" / "Badge.json") << R"({"name": "Badge", "rect": {},
      "components": [{"type": "UIAnimation", "fields": {
        "id": "pulse", "type": "Alpha", "loopType": "Reverse", "style": "Custom", "duration": 0.25,
        "startDelay": 0, "startOnFirstFrame": true, "useCurrentFrom": false, "playOnStart": true,
        "animationCurve": "linear", "fromValue": 0.2, "toValue": 0.8,
        "fromColor": "#ff000080", "toColor": "#00ff00"}}]})";
    // The content root is shared by the whole process. It is restored and the directory removed
    // before the first ASSERT, which would leave the test early and pass the wrong root on to
    // later tests.
    std::string previous = Content::Root();
    Content::SetRoot(root.string());
    ContentErrors errors;
    auto badge = ContentLoader::LoadTemplate("Badge", errors);
    Content::SetRoot(previous);
    fs::remove_all(root);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);

    // The fields are checked on an instantiated copy, so they must survive both the parsing and
    // the copying.
    SceneObject* copy = engine.Instantiate(*badge);
    auto* a = copy->GetComponent<UIAnimation>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, "pulse");
    EXPECT_EQ(a->loopType, UIAnimation::LoopType::Reverse);
    EXPECT_EQ(a->style, UIAnimation::Style::Custom);
    EXPECT_FLOAT_EQ(a->FromValue(), 0.2f);
    EXPECT_FLOAT_EQ(a->FromColor().r, 1);
    EXPECT_FALSE(a->DestroyOnFinish());
    engine.Step(kDt);  // played on its first frame, applying 0.2 at once
    EXPECT_TRUE(a->IsPlaying());
    // One of 16 frames along the linear curve: 0.2 + 0.6 / 16 = 0.2375. The template has no fade
    // group, so the one read here was added by the animation.
    EXPECT_NEAR(copy->GetComponent<FadeGroup>()->Alpha(), 0.2f + 0.6f / 16, 1e-5);
}

}  // namespace
}  // namespace Pellmoor
