#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "UITestSupport.h"
#include "engine/content/Assets.h"
#include "engine/render/Camera.h"
#include "engine/content/ContentLoader.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIFont.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIMask.h"
#include "engine/ui/UIText.h"

using namespace engine;

namespace {

struct Rgb {
    int r, g, b;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}
bool Near(Rgb a, Rgb b, int tolerance = 10) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}
const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kWhite{255, 255, 255};

const char* kCircleSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)"
    R"(<circle cx="50" cy="50" r="50" fill="#ffffff"/></svg>)";

std::string PicturePath(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / "corvane-ui-test";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

class UIDrawTest : public uitest::UITestBase {
protected:
    void SetUp() override {
        previousRoot = Content::Root();
        Content::SetRoot(CORVANE_CONTENT_DIR);
        SceneObject* cameraObject = scene.CreateObject("Camera");
        cameraObject->SetTag("MainCamera");
        cameraObject->AddComponent<Camera>()->backgroundColor = {0, 0, 0, 1};
    }
    void TearDown() override {
        if (picture)
            SDL_FreeSurface(picture);
        Content::SetRoot(previousRoot);
    }

    // An off-screen renderer and a canvas that follows its size.
    UIRect* Start(int width, int height) {
        RendererOptions options;
        options.width = width;
        options.height = height;
        renderer = engine.AddSystem<Renderer>(options);
        EXPECT_TRUE(renderer->Ok());
        UIRect* canvas = MakeCanvas({1080, 1920}, "TestCanvas");
        ui->SetScreenSize(std::nullopt);
        return canvas;
    }
    void Draw() {
        engine.Step(1 / 60.0f);
        renderer->DrawFrame();
        if (picture)
            SDL_FreeSurface(picture);
        picture = renderer->ReadPixels();
        ASSERT_NE(picture, nullptr);
    }
    // A pixel by screen point (y up).
    Rgb At(float x, float y) const {
        int px = static_cast<int>(x), py = picture->h - 1 - static_cast<int>(y);
        Uint32 v = static_cast<const Uint32*>(picture->pixels)[py * (picture->pitch / 4) + px];
        Uint8 r, g, b;
        SDL_GetRGB(v, picture->format, &r, &g, &b);
        return {r, g, b};
    }
    // Pixels in the screen box that pass the test.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& test) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += test(At(float(x), float(y))) ? 1 : 0;
        return n;
    }
    Image* Solid(const std::string& name, UIRect* parent, Vec2 position, Vec2 size, Color color) {
        UIRect* r = Box(name, parent, position, size);
        auto* image = r->GetSceneObject()->AddComponent<Image>();
        image->SetColor(color);
        return image;
    }
    AssetRef<Sprite> Circle() {
        return AssetRef<Sprite>(Sprite::FromMemory("test_circle", "test_circle.svg", kCircleSvg));
    }

    std::string previousRoot;
    Renderer* renderer = nullptr;
    SDL_Surface* picture = nullptr;
};

TEST_F(UIDrawTest, MaskedImageDrawsOnlyInsideItsMask) {
    UIRect* canvas = Start(540, 960);  // half the reference size
    Image* maskImage = Solid("Mask", canvas, {0, 0}, {400, 400}, {0, 0, 1, 1});
    auto* mask = maskImage->GetSceneObject()->AddComponent<Mask>();
    mask->showMaskGraphic = false;
    Solid("Inside", maskImage->Rect(), {0, 0}, {1000, 1000}, {1, 0, 0, 1});

    // A rectangle mask: red in the 200 px box around the centre, nothing past it.
    Draw();
    EXPECT_TRUE(Near(At(270, 480), kRed));
    EXPECT_TRUE(Near(At(270 + 95, 480 + 95), kRed));
    EXPECT_TRUE(Near(At(270 + 105, 480), kBlack)) << At(270 + 105, 480);
    EXPECT_TRUE(Near(At(270, 480 - 105), kBlack));

    // The sprite's shape: a circle of radius 100 px. The box's corners stay empty.
    maskImage->sprite = Circle();
    mask->shape = Mask::Shape::Sprite;
    Draw();
    EXPECT_TRUE(Near(At(270, 480), kRed));
    EXPECT_TRUE(Near(At(270 + 90, 480), kRed));
    EXPECT_TRUE(Near(At(270 + 80, 480 + 80), kBlack)) << At(270 + 80, 480 + 80);
    EXPECT_TRUE(Near(At(270 - 80, 480 - 80), kBlack));
    EXPECT_TRUE(Near(At(270 + 105, 480), kBlack));
    int red = Count(170, 380, 370, 580, [](Rgb c) { return c.r > 128; });
    EXPECT_NEAR(red / (200.0 * 200.0), kPi / 4, 0.02);

    // Showing the mask's own picture puts the blue circle under the red one: still only the
    // circle is coloured.
    mask->showMaskGraphic = true;
    Draw();
    EXPECT_TRUE(Near(At(270, 480), kRed));
    EXPECT_TRUE(Near(At(270 + 80, 480 + 80), kBlack));

    // Switched off, the child shows whole.
    mask->SetEnabled(false);
    Draw();
    EXPECT_TRUE(Near(At(270 + 200, 480 + 200), kRed));
}

TEST_F(UIDrawTest, FilledImagesDrawTheirShare) {
    UIRect* canvas = Start(540, 960);
    Image* image = Solid("Fill", canvas, {0, 0}, {600, 600}, {1, 1, 1, 1});  // 300 px at (120..420, 330..630)
    image->type = Image::Type::Filled;
    image->fillMethod = Image::FillMethod::Radial;
    image->SetFillAmount(0.25f);
    auto white = [](Rgb c) { return c.r > 128; };
    Draw();
    // From twelve o'clock clockwise: the top-right quarter.
    EXPECT_NEAR(Count(120, 330, 420, 630, white) / (300.0 * 300.0), 0.25, 0.01);
    EXPECT_TRUE(Near(At(270 + 75, 480 + 75), kWhite));
    EXPECT_TRUE(Near(At(270 - 75, 480 + 75), kBlack));
    EXPECT_TRUE(Near(At(270 + 75, 480 - 75), kBlack));

    // The share is of the angle: 225° counter-clockwise ends on the bottom-right corner.
    image->SetFillAmount(0.625f);
    image->fillClockwise = false;
    Draw();
    EXPECT_NEAR(Count(120, 330, 420, 630, white) / (300.0 * 300.0), 0.625, 0.01);
    EXPECT_TRUE(Near(At(270 - 75, 480 + 75), kWhite));  // counter-clockwise starts on the left

    image->fillMethod = Image::FillMethod::Horizontal;
    image->SetFillAmount(0.5f);
    Draw();
    EXPECT_NEAR(Count(120, 330, 420, 630, white) / (300.0 * 300.0), 0.5, 0.01);
    EXPECT_TRUE(Near(At(200, 480), kWhite));
    EXPECT_TRUE(Near(At(340, 480), kBlack));

    image->SetFillAmount(0);
    Draw();
    EXPECT_EQ(Count(120, 330, 420, 630, white), 0);
}

TEST_F(UIDrawTest, NestedFadeGroupAtZeroShowsNothing) {
    UIRect* canvas = Start(540, 960);
    UIRect* outer = Box("Outer", canvas, {0, 0}, {800, 800});
    auto* group = outer->GetSceneObject()->AddComponent<FadeGroup>();
    UIRect* inner = Box("Inner", outer, {0, 0}, {800, 800});
    inner->GetSceneObject()->AddComponent<FadeGroup>();
    Solid("Red", inner, {0, 0}, {400, 400}, {1, 0, 0, 1});
    group->SetAlpha(0);
    Draw();
    EXPECT_TRUE(Near(At(270, 480), kBlack));
    group->SetAlpha(0.5f);
    Draw();
    EXPECT_TRUE(Near(At(270, 480), {128, 0, 0}));
}

TEST_F(UIDrawTest, TextIsDrawnAtItsPixelSizeAndOnlyWhenItChanges) {
    UIRect* canvas = Start(540, 960);
    UIRect* r = Box("Label", canvas, {0, 0}, {800, 200});
    auto* label = r->GetSceneObject()->AddComponent<Text>();
    label->fontSize = 80;
    label->SetText("1250");
    Draw();
    EXPECT_EQ(label->RasterCount(), 1);
    EXPECT_EQ(label->RasterPixelSize(), 40);  // 80 reference units at half scale
    int lit = Count(70, 430, 470, 530, [](Rgb c) { return c.r > 128; });
    EXPECT_GT(lit, 100);

    // Alpha is a tint (fades cost nothing); the same text draws from the same texture.
    label->SetColor({1, 1, 1, 0.5f});
    label->SetText("1250");
    Draw();
    EXPECT_EQ(label->RasterCount(), 1);
    label->SetText("1251");
    Draw();
    EXPECT_EQ(label->RasterCount(), 2);
    // The software renderer's tint is slow, so there a new colour is drawn into the texture.
    label->SetColor({1, 0, 0, 1});
    Draw();
    EXPECT_EQ(label->RasterCount(), renderer->Software() ? 3 : 2);
    EXPECT_GT(Count(70, 430, 470, 530, [](Rgb c) { return c.r > 128 && c.g < 60; }), 100);
    int rasters = label->RasterCount();

    // A bigger window: drawn again, twice the size, as sharp.
    renderer->SetOffscreenSize(1080, 1920);
    Draw();
    EXPECT_EQ(label->RasterCount(), rasters + 1);
    EXPECT_EQ(label->RasterPixelSize(), 80);

    // Long text wraps inside the rectangle, and shrinks to fit when asked.
    label->SetText("A LABEL THAT IS FAR TOO LONG FOR ONE LINE OF THIS BOX");
    Draw();
    EXPECT_LE(label->RasterSize().x, 800);
    EXPECT_GT(label->RasterSize().y, 150);
    label->shrinkToFit = true;
    Draw();
    EXPECT_LE(label->RasterSize().y, 200);
    EXPECT_LT(label->RasterPixelSize(), 80);
}

TEST_F(UIDrawTest, MissingFontIsReportedOnceAndTheLabelDrawsNothing) {
    UIRect* canvas = Start(540, 960);
    UIRect* r = Box("Score", canvas, {0, 0}, {800, 200});
    auto* label = r->GetSceneObject()->AddComponent<Text>();
    LogCapture log;
    label->font = engine.GetAssets().Load<Font>("no_such_font");
    label->SetText("99");
    Draw();
    Draw();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no_such_font"));
    EXPECT_EQ(log.CountOf(LogLevel::Error), 2);  // the asset's own line and the label's
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Text 'Score'"));
    EXPECT_EQ(Count(70, 430, 470, 530, [](Rgb c) { return c.r > 20; }), 0);
}

// ---- a whole layout, as the game's screens are written ----------------------------------------

// A content folder of the real sprites and fonts with the test's own scene.
class UIPictureTest : public UIDrawTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        UIDrawTest::SetUp();
        namespace fs = std::filesystem;
        // One folder per case: ctest runs the cases side by side.
        root = fs::temp_directory_path() / ("corvane-ui-content-" + std::to_string(GetParam()));
        fs::remove_all(root);
        fs::create_directories(root);
        fs::create_directory_symlink(fs::path(CORVANE_CONTENT_DIR) / "sprites", root / "sprites");
        fs::create_directory_symlink(fs::path(CORVANE_CONTENT_DIR) / "fonts", root / "fonts");
        fs::create_directory_symlink(fs::path(CORVANE_SOURCE_DIR) / "tests/engine/fixtures/ui/scenes",
                                     root / "scenes");
        Content::SetRoot(root.string());
    }
    std::filesystem::path root;
};

TEST_P(UIPictureTest, LayoutSceneDrawsAtThisWindowSize) {
    int width = GetParam(), height = width * 16 / 9;
    Start(width, height);
    // The test's canvas is not part of the layout.
    UICanvas::Roots().front()->SetEnabled(false);
    LogCapture log;
    ContentLoader::SceneBuild build("scenes/ui_layout.json");
    while (!build.Advance(1000)) {
    }
    ASSERT_FALSE(build.Failed());
    build.Finish(scene);
    for (const auto& line : log.Lines())
        ADD_FAILURE() << line.text;

    Draw();
    std::string path = PicturePath("layout_" + std::to_string(width) + "x" + std::to_string(height) + ".png");
    IMG_SavePNG(picture, path.c_str());
    std::cout << "picture: " << path << "\n";
    float s = width / 1080.0f;

    // Every label is drawn at its size on this screen (sharp), once.
    for (Text* label : scene.FindRoot("Canvas")->GetComponentsInChildren<Text>()) {
        if (label->GetText().empty() || label->shrinkToFit)
            continue;
        EXPECT_EQ(label->RasterPixelSize(), static_cast<int>(std::lround(label->fontSize * s)))
            << label->GetSceneObject()->Name();
        EXPECT_EQ(label->RasterCount(), 1) << label->GetSceneObject()->Name();
    }
    // The play button sits 48 units above the banner strip (200) and its label is dark on yellow.
    Transform* play = scene.FindRoot("Canvas")->GetTransform()->Find("PlayButton");
    ASSERT_NE(play, nullptr);
    auto corners = static_cast<UIRect*>(play)->WorldCorners();
    EXPECT_NEAR(corners[0].y, (200 + 48) * s, 0.5f);
    Rgb face = At(corners[0].x + 40 * s, (corners[0].y + corners[2].y) * 0.5f);
    EXPECT_GT(face.r, 200);
    EXPECT_GT(face.g, 150);
    EXPECT_LT(face.b, 120);
    // The tap on it reaches its button.
    int clicks = 0;
    play->GetSceneObject()->GetComponent<Button>()->AddListener([&] { ++clicks; });
    Tap((corners[0] + corners[2]) * 0.5f);
    EXPECT_EQ(clicks, 1);
}

INSTANTIATE_TEST_SUITE_P(WindowWidths, UIPictureTest, ::testing::Values(1080, 720));

}  // namespace
