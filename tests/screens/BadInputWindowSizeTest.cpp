// The real main scene drawn off-screen at sizes a window may take (a sliver, a single pixel,
// minimised to nothing): layout, camera and drawing keep every place finite, and the stage
// goes on when the window comes back.

#include <cmath>

#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

namespace {

struct WindowSize {
    const char* name;
    int width, height;
};
void PrintTo(const WindowSize& s, std::ostream* os) {
    *os << s.name;
}

bool Finite(engine::Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

class WindowSizeTest : public MainSceneTest, public ::testing::WithParamInterface<WindowSize> {
protected:
    void Resize(int width, int height) {
        run->renderer->SetOffscreenSize(width, height);
        run->ui->SetScreenSize(std::nullopt);  // the UI follows the drawn area
    }
    // Draws a few frames and names every object whose place is no longer a number.
    std::string DrawAndFindNonFinite() {
        for (int i = 0; i < 10; ++i) {
            Step();
            run->renderer->DrawFrame();
        }
        std::string bad;
        for (engine::Scene* scene : Engine().LoadedScenes()) {
            for (const auto& object : scene->Objects()) {
                const engine::Transform* t = object->GetTransform();
                bool ok = Finite(t->Position().XY());
                if (const auto* rect = dynamic_cast<const engine::UIRect*>(t))
                    for (engine::Vec2 corner : rect->WorldCorners())
                        ok = ok && Finite(corner);
                if (!ok)
                    bad += object->Name() + " ";
            }
        }
        return bad;
    }
};

TEST_P(WindowSizeTest, HomeAndPlayStayFiniteAndTheStageGoesOnAfterwards) {
    const WindowSize size = GetParam();
    Launch([&](GameRun&) {}, true);
    Resize(size.width, size.height);
    EXPECT_EQ(DrawAndFindNonFinite(), "") << "on the home screen";

    Resize(540, 960);
    Step();
    PlayFromHome();
    ScoreAtLeast(1);
    Resize(size.width, size.height);
    EXPECT_EQ(DrawAndFindNonFinite(), "") << "during play";
    StepSeconds(1);  // knives and the target turn on at the odd size

    Resize(540, 960);
    EXPECT_EQ(DrawAndFindNonFinite(), "");
    const int score = Manager().Score();
    ScoreAtLeast(score + 1);
    EXPECT_EQ(log.CountOf(engine::LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSizeTest,
                         ::testing::Values(WindowSize{"OnePixel", 1, 1}, WindowSize{"TallSliver", 1, 4000},
                                           WindowSize{"WideSliver", 4000, 1}, WindowSize{"Minimised", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The UI laid out for screens of those sizes directly, without a renderer.
TEST_F(MainSceneTest, UILaidOutForDegenerateScreensStaysFinite) {
    Launch();
    for (engine::Vec2 screen : {engine::Vec2{1, 1}, engine::Vec2{1, 4000}, engine::Vec2{4000, 1},
                                engine::Vec2{0, 0}, engine::Vec2{0, 960}}) {
        SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
        run->ui->SetScreenSize(screen);
        Step(3);
        std::string bad;
        for (engine::Scene* scene : Engine().LoadedScenes())
            for (const auto& object : scene->Objects())
                if (const auto* rect = dynamic_cast<const engine::UIRect*>(object->GetTransform()))
                    for (engine::Vec2 corner : rect->WorldCorners())
                        if (!Finite(corner))
                            bad = object->Name();
        EXPECT_EQ(bad, "");
        engine::UIEvents::Raycast({0, 0});  // hit testing on the squashed canvas
    }
    run->ui->SetScreenSize(engine::Vec2{540, 960});
    Step(3);
    PlayFromHome();
}

}  // namespace screens_test
