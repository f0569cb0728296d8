#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>
#include <string>

#include "engine/content/Assets.h"
#include "engine/render/Camera.h"
#include "engine/content/ContentCheck.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderRasteriser.h"
#include "engine/core/Random.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"

using namespace engine;

namespace {

// The defaulted comparison is exact in all three channels, which suits flat colours sampled well
// away from an edge. Use Near where blending may shift a value.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
// googletest finds this by argument lookup and prints colours in failure messages with it;
// otherwise it would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Pixel rows from the top, as in the picture.
Rgb PixelAt(SDL_Surface* s, int x, int y) {
    // The pitch is the row length in bytes and may include padding, so it, not the width, gives
    // the step between rows. Dividing by 4 requires a surface with 32-bit pixels, and x and y must
    // lie inside it.
    Uint32 v = static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
    Uint8 r, g, b;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return {r, g, b};
}

// A rough match: filtering and blending move colours by a few steps.
bool Near(Rgb a, Rgb b, int tolerance = 12) {
    // The limit holds for each channel alone, not for the sum: against yellow, (243, 243, 12)
    // still passes, while (242, 255, 0) fails because red is off by 13.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

std::string FixtureRoot() {
    return std::string(CORVANE_SOURCE_DIR) + "/tests/engine/fixtures/render";
}

// Picture files go next to the test binary's temporary folder so they can be looked at.
std::string PicturePath(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / "corvane-render-test";
    // Succeeds without doing anything when the folder is already there, so each caller can go
    // through here without checking.
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// googletest builds a new fixture for each test, so engine, scene and renderer start fresh. The
// members are constructed before SetUp runs, which means the engine and its scene exist before the
// content root is switched; assets must therefore be loaded from the test body on.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before SetRoot replaces it, since TearDown has no other source for the old
        // value.
        previousRoot = Content::Root();
        Content::SetRoot(FixtureRoot());
        Random::InitState(7);
    }
    void TearDown() override { Content::SetRoot(previousRoot); }

    Renderer& AddRenderer(int width, int height,
                          RendererOptions::Batching batching = RendererOptions::Batching::Auto) {
        RendererOptions options;
        options.width = width;
        options.height = height;
        options.batching = batching;
        Renderer* r = engine.AddSystem<Renderer>(options);
        // An EXPECT, because the ASSERT macros return without a value and so can't be used in a
        // function that returns a reference. The test goes on after a failure here.
        EXPECT_TRUE(r->Ok());
        return *r;
    }
    // Where a world point lands in the output picture (pixel column, row from the top).
    static SDL_Point Pixel(const Renderer& r, const Camera& camera, Vec2 world) {
        // Screen points count up from the bottom-left of the game area, picture rows count down
        // from the top. With a 540 x 960 picture and the camera at the origin, world (0, 0) is
        // screen (270, 480) and lands in row 959 - 480 = 479.
        Vec3 s = camera.WorldToScreenPoint(world);
        return {r.Area().x + int(s.x), r.Area().y + r.Area().height - 1 - int(s.y)};
    }
    // The size is half the visible height, so the default 5 shows 10 world units from bottom to
    // top. In a 960 pixel high picture that makes 96 pixels per unit and a width of 5.625 units.
    // The black background is what tests expect wherever no sprite lies.
    Camera* AddCamera(Vec3 position = {0, 0, 0}, float size = 5) {
        SceneObject* o = scene.CreateObject("Camera");
        o->SetTag("MainCamera");
        o->GetTransform()->SetPosition(position);
        Camera* c = o->AddComponent<Camera>();
        c->orthographicSize = size;
        c->backgroundColor = {0, 0, 0, 1};
        return c;
    }
    // The name serves twice, as the object's name and as the sprite's entry in the manifest.
    // Position, turn and scale are set while the object has no parent, so local and world values
    // agree until a test reparents it.
    SpriteRenderer* AddSprite(const std::string& name, Vec3 position, float degrees = 0,
                              Vec3 scale = {1, 1, 1}) {
        SceneObject* o = scene.CreateObject(name);
        o->GetTransform()->SetPosition(position);
        o->GetTransform()->SetLocalEulerAngles({0, 0, degrees});
        o->GetTransform()->SetLocalScale(scale);
        auto* r = o->AddComponent<SpriteRenderer>();
        // A failed load leaves the sprite empty but the component in place; the missing-sprite
        // test depends on getting a usable pointer back.
        r->sprite = engine.GetAssets().Load<Sprite>(name);
        return r;
    }

    std::string previousRoot;
    Engine engine;
    // Its initializer calls the engine, so it has to stay declared after it: members are
    // constructed in declaration order.
    Scene& scene = engine.CreateScene("Render");
};

// ---- the world pass -------------------------------------------------------------------------------

class RenderSceneTest : public RenderTest, public ::testing::WithParamInterface<RendererOptions::Batching> {};

// Runs a whole scene built from a template rather than by the fixture's helpers. The local scene
// variable hides the fixture's member of the same name.
TEST_P(RenderSceneTest, SpriteTurnedSpriteAndParticleLandWhereTheWorldPutsThem) {
    Renderer& renderer = AddRenderer(540, 960, GetParam());
    auto scene = engine.GetAssets().Load<Template>("render_scene");
    ASSERT_TRUE(scene);
    engine.Instantiate(*scene);
    engine.Step(1 / 60.0f);  // Start plays the effect; its burst comes out in the first update
    renderer.DrawFrame();
    // The caller owns the returned surface and has to free it, as each drawing test does at its
    // end.
    SDL_Surface* picture = renderer.ReadPixels();
    ASSERT_NE(picture, nullptr);
    IMG_SavePNG(picture, PicturePath("scene.png").c_str());
    // The camera comes from the template, so it can be looked up only after Instantiate.
    const Camera& camera = *Camera::Main();

    auto at = [&](Vec2 world) {
        SDL_Point p = Pixel(renderer, camera, world);
        return PixelAt(picture, p.x, p.y);
    };
    EXPECT_EQ(at({-2, 3}), kGreen);
    // The block is centred on (-2, 3) and reaches half a unit each way, so its corner is at (-2.5,
    // 3.5). This point lies 0.1 inside both edges, the next one 0.1 outside the left edge.
    EXPECT_EQ(at({-2.4f, 3.4f}), kGreen);
    EXPECT_EQ(at({-2.6f, 3}), kBlack);  // the block is one unit wide
    // The bar stands on its pivot at (2, 0) and is turned +90°: counter-clockwise, so it
    // points left, red end first. A clockwise turn would cover x 2..3 instead.
    EXPECT_EQ(at({1.25f, 0}), kRed);
    // Turned, the bar covers x 1..2 with its far half red: red from 1 to 1.5, blue from 1.5 to the
    // pivot at 2.
    EXPECT_EQ(at({1.75f, 0}), kBlue);
    EXPECT_EQ(at({2.5f, 0}), kBlack);
    // An unturned bar would stand over y 0..1 and cover this point.
    EXPECT_EQ(at({2, 0.5f}), kBlack);
    // The one particle of the burst sits still at the emitter.
    EXPECT_TRUE(Near(at({0, -3}), kYellow)) << at({0, -3});
    // Pins the particle's size as well: it still fills a point 0.2 right and 0.2 up from its
    // centre but ends before 0.3 to the right.
    EXPECT_TRUE(Near(at({0.2f, -2.8f}), kYellow)) << at({0.2f, -2.8f});
    EXPECT_EQ(at({0.3f, -3}), kBlack);
    SDL_FreeSurface(picture);
}

// The same pixel checks run once per mode, so batching may change how the scene is submitted but
// not what it looks like.
INSTANTIATE_TEST_SUITE_P(Batching, RenderSceneTest,
                         ::testing::Values(RendererOptions::Batching::Off, RendererOptions::Batching::On));

// The dot is 0.1 units wide and scaled by 10, so each square is one unit. In both pairs the first
// covers x -0.5..0.5 and the second 0..1, which leaves 0..0.5 as the overlap where the order
// shows.
TEST_F(RenderTest, SortingOrderThenCreationOrderDecidesWhatIsOnTop) {
    Renderer& renderer = AddRenderer(540, 960);
    Camera* camera = AddCamera();
    // White squares one unit wide, tinted.
    SpriteRenderer* front = AddSprite("dot", {0, 0, 0}, 0, {10, 10, 1});
    front->sortingOrder = 5;
    front->color = {1, 0, 0, 1};
    SpriteRenderer* back = AddSprite("dot", {0.5f, 0, 0}, 0, {10, 10, 1});  // made later, lower order
    back->color = {0, 0, 1, 1};
    SpriteRenderer* sameA = AddSprite("dot", {0, 3, 0}, 0, {10, 10, 1});
    sameA->color = {1, 0, 0, 1};
    SpriteRenderer* sameB = AddSprite("dot", {0.5f, 3, 0}, 0, {10, 10, 1});
    sameB->color = {0, 0, 1, 1};
    renderer.DrawFrame();
    SDL_Surface* picture = renderer.ReadPixels();
    auto at = [&](Vec2 w) {
        SDL_Point p = Pixel(renderer, *camera, w);
        return PixelAt(picture, p.x, p.y);
    };
    EXPECT_EQ(at({0.25f, 0}), kRed);   // higher order on top
    EXPECT_EQ(at({0.25f, 3}), kBlue);  // equal orders: the later one on top
    // Only the lower square reaches x 0.9. Seeing blue here proves it was drawn at all, so the red
    // in the overlap means covered and not missing.
    EXPECT_EQ(at({0.9f, 0}), kBlue);
    SDL_FreeSurface(picture);
}

TEST_F(RenderTest, FlipsMirrorAboutThePivot) {
    Renderer& renderer = AddRenderer(540, 960);
    Camera* camera = AddCamera();
    SpriteRenderer* bar = AddSprite("bar", {0, 0, 0});
    bar->flipY = true;  // pivot at the bottom: now hangs down, red end lowest
    renderer.DrawFrame();
    SDL_Surface* picture = renderer.ReadPixels();
    auto at = [&](Vec2 w) {
        SDL_Point p = Pixel(renderer, *camera, w);
        return PixelAt(picture, p.x, p.y);
    };
    EXPECT_EQ(at({0, -0.75f}), kRed);
    EXPECT_EQ(at({0, -0.25f}), kBlue);
    EXPECT_EQ(at({0, 0.25f}), kBlack);
    // Bounds follow the flip too. The bar is one unit tall from its pivot, so its centre moves
    // from 0.5 above to 0.5 below.
    EXPECT_NEAR(bar->Bounds().center.y, -0.5f, 1e-5f);
    SDL_FreeSurface(picture);
}

// ---- bounds, camera, letterbox --------------------------------------------------------------------

TEST_F(RenderTest, BoundsFollowWorldScaleAndTurn) {
    struct Case {
        const char* sprite;
        Vec3 parentScale;
        Vec3 scale;
        float degrees;
        Vec2 center;
        Vec2 extents;
    };
    // Extents are half sizes along the world axes. The block scaled to 2 x 3 and turned by 90°
    // fills a box of 3 x 2, hence {1.5, 1}. The bar of 0.2 x 1 scaled by 2 becomes 0.4 x 2;
    // standing on its pivot at (1, 2), its centre is one unit higher at (1, 3).
    const Case cases[] = {
        {"block", {1, 1, 1}, {1, 1, 1}, 0, {1, 2}, {0.5f, 0.5f}},
        {"block", {1, 1, 1}, {2, 3, 1}, 0, {1, 2}, {1, 1.5f}},
        {"block", {1, 1, 1}, {2, 3, 1}, 90, {1, 2}, {1.5f, 1}},
        {"block", {2, 2, 1}, {1, 1, 1}, 0, {2, 4}, {1, 1}},   // the parent scales the position too
        {"bar", {1, 1, 1}, {2, 2, 1}, 0, {1, 3}, {0.2f, 1}},  // pivot at the bottom
        {"bar", {1, 1, 1}, {1, 1, 1}, 90, {0.5f, 2}, {0.5f, 0.1f}},
    };
    for (const Case& c : cases) {
        SceneObject* parent = scene.CreateObject("Parent");
        parent->GetTransform()->SetLocalScale(c.parentScale);
        SpriteRenderer* r = AddSprite(c.sprite, {0, 0, 0}, c.degrees, c.scale);
        // With false the local scale stays as set and the parent's scale comes on top. The case
        // with a parent scale of 2 depends on it: extents of 1 are twice the block's own 0.5.
        r->GetTransform()->SetParent(parent->GetTransform(), false);
        // Set after parenting so that it counts in the parent's space: (1, 2) under a scale of 2
        // becomes world (2, 4).
        r->GetTransform()->SetLocalPosition({1, 2, 0});
        engine::Bounds b = r->Bounds();
        SCOPED_TRACE(std::string(c.sprite) + " at " + std::to_string(c.degrees) + "°");
        EXPECT_NEAR(b.center.x, c.center.x, 1e-5f);
        EXPECT_NEAR(b.center.y, c.center.y, 1e-5f);
        EXPECT_NEAR(b.extents.x, c.extents.x, 1e-5f);
        EXPECT_NEAR(b.extents.y, c.extents.y, 1e-5f);
    }
    // Without a sprite: an empty box at the object.
    SceneObject* empty = scene.CreateObject("Empty");
    empty->GetTransform()->SetPosition({3, 4, 0});
    engine::Bounds b = empty->AddComponent<SpriteRenderer>()->Bounds();
    EXPECT_EQ(b.center, (Vec3{3, 4, 0}));
    EXPECT_EQ(b.extents, (Vec3{0, 0, 0}));
}

// Builds its own engine for each size, since the camera takes its pixel size from the renderer.
// The orthographic size is left at its default, and the figures below hold only while that is 5.
TEST(RenderCamera, ConvertsBetweenWorldAndScreenAtEverySize) {
    struct Case {
        int width, height;
        int areaWidth, areaHeight;
    };
    // In the square output the 9:16 area is 562.5 pixels wide, rounded to 563.
    for (Case c : {Case{540, 960, 540, 960}, Case{1080, 1920, 1080, 1920}, Case{1000, 1000, 563, 1000}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Engine local;
        Scene& s = local.CreateScene("Camera");
        RendererOptions options;
        options.width = c.width;
        options.height = c.height;
        local.AddSystem<Renderer>(options);
        SceneObject* o = s.CreateObject("Camera");
        o->GetTransform()->SetPosition({1, 2, -10});
        Camera* camera = o->AddComponent<Camera>();
        EXPECT_EQ(camera->PixelWidth(), c.areaWidth);
        EXPECT_EQ(camera->PixelHeight(), c.areaHeight);
        // Uses the rounded pixel area, not the ideal 9:16. For 563 x 1000 the width is 5.63 units
        // instead of 5.625, a gap far larger than the tolerance.
        float aspect = float(c.areaWidth) / float(c.areaHeight);
        EXPECT_NEAR(camera->WorldWidth(), 10 * aspect, 1e-4f);
        EXPECT_FLOAT_EQ(camera->PixelsPerUnit(), c.areaHeight / 10.0f);

        Vec3 centre = camera->WorldToScreenPoint({1, 2, 0});
        EXPECT_NEAR(centre.x, c.areaWidth / 2.0f, 1e-3f);
        EXPECT_NEAR(centre.y, c.areaHeight / 2.0f, 1e-3f);
        Vec3 topRight = camera->WorldToScreenPoint({1 + 5 * aspect, 7, 0});
        EXPECT_NEAR(topRight.x, c.areaWidth, 1e-2f);
        EXPECT_NEAR(topRight.y, c.areaHeight, 1e-2f);  // y up: the top of the screen
        // The camera stands at (1, 2) and sees 5 units up and down, so the lower edge is at 2 - 5
        // = -3.
        Vec3 bottomLeft = camera->ScreenToWorldPoint({0, 0, 0});
        EXPECT_NEAR(bottomLeft.x, 1 - 5 * aspect, 1e-4f);
        EXPECT_NEAR(bottomLeft.y, -3, 1e-4f);
        Vec3 back = camera->ScreenToWorldPoint(camera->WorldToScreenPoint({-1.5f, 0.25f, 3}));
        EXPECT_NEAR(back.x, -1.5f, 1e-4f);
        EXPECT_NEAR(back.y, 0.25f, 1e-4f);
        // The z passes through both conversions unchanged, even though the camera itself stands at
        // z -10.
        EXPECT_EQ(back.z, 3);
    }
}

// Main is asked again after each change, so the answer has to follow tags and activity as they are
// now. An untagged camera serves until a tagged one appears, and a tag on an inactive object does
// not count.
TEST_F(RenderTest, MainCameraIsTheTaggedOneElseTheFirstActive) {
    EXPECT_EQ(Camera::Main(), nullptr);
    SceneObject* a = scene.CreateObject("A");
    Camera* first = a->AddComponent<Camera>();
    SceneObject* b = scene.CreateObject("B");
    Camera* tagged = b->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(), first);
    b->SetTag("MainCamera");
    EXPECT_EQ(Camera::Main(), tagged);
    b->SetActive(false);
    EXPECT_EQ(Camera::Main(), first);
    // Without a renderer the camera uses the game's reference size.
    EXPECT_EQ(first->PixelWidth(), 1080);
    EXPECT_EQ(first->PixelHeight(), 1920);
}

TEST(RenderLetterbox, KeepsTheGameAspectCentred) {
    struct Case {
        int w, h;
        GameViewport expected;
    };
    // The larger 9:16 area that fits is rounded to whole pixels and centred, with the odd pixel
    // going to the far side. For 1920 x 1080 the width is 607.5, rounded to 608, and the left bar
    // is (1920 - 608) / 2 = 656. For 1000 x 1000 the bars are 218 and 219 wide. A 1 x 1 output
    // keeps one pixel because 0.5625 rounds up.
    const Case cases[] = {
        {1080, 1920, {0, 0, 1080, 1920}},
        {540, 960, {0, 0, 540, 960}},
        {1080, 2400, {0, 240, 1080, 1920}},  // a tall phone: bars above and below
        {1000, 1000, {218, 0, 563, 1000}},   // square: bars left and right
        {1920, 1080, {656, 0, 608, 1080}},
        {1, 1, {0, 0, 1, 1}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        GameViewport a = Renderer::Letterbox(c.w, c.h, 9.0f / 16.0f);
        EXPECT_EQ(a, c.expected) << c.w << "x" << c.h << " gave " << a.x << "," << a.y << " " << a.width
                                 << "x" << a.height;
    }
}

TEST_F(RenderTest, BarsStayBarColouredWhateverTheWorldDraws) {
    RendererOptions options;
    options.width = 1000;
    options.height = 1000;
    options.barColor = {0, 0, 1, 1};
    Renderer& renderer = *engine.AddSystem<Renderer>(options);
    Camera* camera = AddCamera();
    camera->backgroundColor = {0, 0, 0, 1};
    // The block becomes 40 units wide against 5.63 visible ones, so without clipping it would
    // paint over both bars.
    AddSprite("block", {0, 0, 0}, 0, {40, 40, 1});  // far wider than the game area
    renderer.DrawFrame();
    SDL_Surface* picture = renderer.ReadPixels();
    IMG_SavePNG(picture, PicturePath("letterbox.png").c_str());
    EXPECT_EQ(PixelAt(picture, 10, 500), kBlue);
    EXPECT_EQ(PixelAt(picture, 217, 500), kBlue);
    // The area starts at column 218 and is 563 wide, so its last column is 780. Sampling both
    // sides of each edge catches a shift of a single pixel.
    EXPECT_EQ(PixelAt(picture, 218, 500), kGreen);
    EXPECT_EQ(PixelAt(picture, 780, 500), kGreen);
    EXPECT_EQ(PixelAt(picture, 781, 500), kBlue);
    EXPECT_EQ(PixelAt(picture, 990, 10), kBlue);
    // Screen points start at the game area's bottom-left corner.
    Vec2 p = renderer.WindowToScreenPoint({218, 999});
    // Window y counts down from the top. 999 is one above the lower edge at 1000, so the result is
    // 1 and not 0.
    EXPECT_NEAR(p.x, 0, 1e-4f);
    EXPECT_NEAR(p.y, 1, 1e-4f);
    SDL_FreeSurface(picture);
}

TEST_F(RenderTest, TheGameAreaShowsTheCameraBackgroundBetweenTheBars) {
    struct Case {
        int width, height;
        SDL_Point bar, inside;  // pixels of the output, rows from the top
    };
    const Case cases[] = {
        {1000, 1000, {100, 500}, {300, 900}},  // bars left and right
        {540, 1200, {270, 50}, {30, 1000}},    // bars above and below
        {540, 960, {-1, -1}, {5, 5}},          // no bars
    };
    for (const Case& c : cases) {
        Engine own;
        Scene& world = own.CreateScene("Bars");
        RendererOptions options;
        options.width = c.width;
        options.height = c.height;
        options.barColor = {0, 0, 1, 1};
        Renderer& renderer = *own.AddSystem<Renderer>(options);
        SceneObject* o = world.CreateObject("Camera");
        o->SetTag("MainCamera");
        Camera* camera = o->AddComponent<Camera>();
        camera->backgroundColor = {1, 0, 0, 1};
        renderer.DrawFrame();
        SDL_Surface* picture = renderer.ReadPixels();
        if (c.bar.x >= 0) {
            EXPECT_EQ(PixelAt(picture, c.bar.x, c.bar.y), kBlue) << c.width << "x" << c.height;
        }
        EXPECT_EQ(PixelAt(picture, c.inside.x, c.inside.y), kRed) << c.width << "x" << c.height;
        SDL_FreeSurface(picture);
    }
}

TEST_F(RenderTest, AProbeScopeHashesOnlyTheCallsInsideIt) {
    RendererOptions options;
    options.width = 270;
    options.height = 480;
    options.drawEveryFrame = true;
    Renderer& renderer = *engine.AddSystem<Renderer>(options);
    auto block = engine.GetAssets().Load<Sprite>("block");
    Color inside = Color::White();
    float outsideX = 10;
    std::vector<std::uint64_t> scopes;
    auto overlay = renderer.AddOverlay(0, [&](Renderer& r) {
        r.FillRect(RectF{outsideX, 10, 20, 20}, {1, 0, 0, 1});
        if (r.Probing())
            r.OpenProbeScope();
        r.DrawSprite(block.Get(), RectF{100, 100, 40, 40}, inside);
        if (r.Probing())
            scopes.push_back(r.CloseProbeScope());
    });
    renderer.Render();
    outsideX = 50;
    renderer.Render();
    inside = {1, 1, 1, 0.5f};
    renderer.Render();
    ASSERT_EQ(scopes.size(), 3u);
    EXPECT_EQ(scopes[0], scopes[1]);  // a change outside leaves the scope's hash
    EXPECT_NE(scopes[1], scopes[2]);
    EXPECT_EQ(renderer.CloseProbeScope(), 0u);  // none open: nothing to close
}

// ---- sprites --------------------------------------------------------------------------------------

TEST_F(RenderTest, SpriteSizesComeFromTheFileWithoutDrawing) {
    struct Case {
        const char* name;
        Vec2 pixels;
        Vec2 units;
        Vec2 pivot;
    };
    // The units follow from each sprite's own scale: the bar has 100 pixels to the unit, 20 x 100
    // giving 0.2 x 1, while the tile has 4, so 4 x 2 pixels give 1 x 0.5. No renderer is added
    // here, so the sizes have to be known without one.
    const Case cases[] = {
        {"bar", {20, 100}, {0.2f, 1}, {0.5f, 0}},       // width and height
        {"block", {100, 100}, {1, 1}, {0.5f, 0.5f}},    // viewBox only
        {"dot", {10, 10}, {0.1f, 0.1f}, {0.5f, 0.5f}},  // px units
        {"tile", {4, 2}, {1, 0.5f}, {0, 0}},            // PNG header
    };
    for (const Case& c : cases) {
        auto sprite = engine.GetAssets().Load<Sprite>(c.name);
        ASSERT_TRUE(sprite) << c.name;
        EXPECT_EQ(sprite->PixelSize(), c.pixels) << c.name;
        EXPECT_NEAR(sprite->Size().x, c.units.x, 1e-6f) << c.name;
        EXPECT_NEAR(sprite->Size().y, c.units.y, 1e-6f) << c.name;
        EXPECT_EQ(sprite->Pivot(), c.pivot) << c.name;
    }
    auto panel = engine.GetAssets().Load<Sprite>("panel");
    // The overlay tests below cut this panel into nine parts and rely on the 10 pixel border.
    ASSERT_TRUE(panel->HasBorder());
    EXPECT_EQ(panel->GetBorder().left, 10);
    EXPECT_EQ(panel->GetBorder().top, 10);
}

TEST_F(RenderTest, BadSpritesAreReportedByFileAndEntryAndDrawNothing) {
    struct Case {
        const char* name;
        const char* message;  // besides the manifest's file name
        bool loads;           // a bad optional value leaves a usable sprite
    };
    const Case cases[] = {
        {"missing_file", "missing_file.file: missing file 'sprites/nope.svg'", false},
        {"garbage", "garbage.file: sprites/garbage.svg: not an SVG file", false},
        {"bad_pivot", "bad_pivot.pivot: expected [x, y]", true},
        {"bad_file", "bad_file.file: expected an .svg or .png file inside the sprites folder", false},
        {"no_such_sprite", "missing sprite 'no_such_sprite'", false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        auto sprite = engine.GetAssets().Load<Sprite>(c.name);
        EXPECT_EQ(bool(sprite), c.loads) << c.name;
        EXPECT_EQ(log.CountOf(LogLevel::Error), 1) << c.name;
        if (c.loads || std::string(c.name) != "no_such_sprite") {
            EXPECT_TRUE(log.Contains(LogLevel::Error, "sprites/sprites.json:")) << c.name;
        }
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.message))
            << c.name << ": " << (log.Lines().empty() ? "" : log.Lines()[0].text);
    }

    // A renderer that names a missing sprite draws nothing and the frame goes on.
    Renderer& renderer = AddRenderer(540, 960);
    Camera* camera = AddCamera();
    SpriteRenderer* missing = nullptr;
    {
        LogCapture log;
        missing = AddSprite("missing_file", {0, 0, 0}, 0, {4, 4, 1});
    }
    EXPECT_FALSE(missing->sprite);
    renderer.DrawFrame();
    SDL_Surface* picture = renderer.ReadPixels();
    SDL_Point p = Pixel(renderer, *camera, {0, 0});
    EXPECT_EQ(PixelAt(picture, p.x, p.y), kBlack);
    SDL_FreeSurface(picture);
}

TEST_F(RenderTest, ContentCheckListsEverySpriteOfTheManifest) {
    LogCapture log;
    ContentCheckResult result = CheckContent(false);  // the engine's own fixture, no game's
    std::string all;
    for (const auto& e : result.errors)
        all += e.Format() + "\n";
    // The fixture's four bad entries, one problem each, and nothing else.
    EXPECT_EQ(result.errors.size(), 4u) << all;
    for (const auto& e : result.errors)
        EXPECT_EQ(e.file, Sprite::kManifest) << e.Format();
    for (const char* path : {"missing_file.file", "garbage.file", "bad_pivot.pivot", "bad_file.file"})
        EXPECT_NE(all.find(path), std::string::npos) << path << " in\n" << all;
}

// The steps build on one another, since each frame finds the textures left by the frames before
// it. Changing their order changes the expected counts.
TEST_F(RenderTest, RastersAreKeptPerSizeAndReused) {
    Renderer& renderer = AddRenderer(540, 960);
    AddCamera();
    SpriteRenderer* block = AddSprite("block", {0, 0, 0});
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().rasterised, 1);
    block->GetTransform()->SetLocalEulerAngles({0, 0, 30});
    block->GetTransform()->SetPosition({1, 1, 0});
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().rasterised, 0);  // moving or turning keeps the raster
    block->GetTransform()->SetLocalScale({0.7f, 0.7f, 1});
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().rasterised, 0);  // smaller: the larger raster filters down
    block->GetTransform()->SetLocalScale({3, 3, 1});
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().rasterised, 0);  // a size was just made: the nearest stands in
    for (int i = 0; i < 8; ++i)
        renderer.DrawFrame();
    // One texture for the first size and one for three times that size. A raster made for the turn
    // or for the 0.7 scale would show up here as a third.
    EXPECT_EQ(renderer.CachedTextureCount(), 2u);  // then larger is drawn again, sharp
}

TEST_F(RenderTest, NewSizesAreRasterisedInTheBackgroundWhileTheNearestStandsIn) {
    RendererOptions options;
    options.width = 540;
    options.height = 960;
    options.backgroundRasters = RendererOptions::BackgroundRasters::On;
    Renderer& renderer = *engine.AddSystem<Renderer>(options);
    Camera* camera = AddCamera();
    SpriteRenderer* block = AddSprite("block", {0, 0, 0});
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().rasterised, 1);  // the first size is drawn at once
    block->GetTransform()->SetLocalScale({3, 3, 1});
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().rasterised, 0);
    SDL_Surface* picture = renderer.ReadPixels();
    SDL_Point p = Pixel(renderer, *camera, {1.2f, 1.2f});
    // The block now reaches 1.5 units from its centre, its old size only 0.5. Green at 1.2 shows
    // that the transform decides the drawn size, even while the older, smaller raster is stretched
    // to fill it.
    EXPECT_EQ(PixelAt(picture, p.x, p.y), kGreen);  // already at its new size
    SDL_FreeSurface(picture);
    // Waits for the pending work, so that the next frame is sure to pick it up. Without this the
    // count below would depend on thread timing.
    renderer.FinishBackgroundRasters();
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().rasterised, 1);
    EXPECT_EQ(renderer.CachedTextureCount(), 2u);
}

// ---- frames drawn only when they change --------------------------------------------------------------

TEST_F(RenderTest, UnchangedFramesAreNotDrawnUntilSomethingVisibleChangesOrARedrawIsAsked) {
    RendererOptions options;
    options.width = 270;
    options.height = 480;
    options.drawEveryFrame = true;
    Renderer& renderer = *engine.AddSystem<Renderer>(options);
    Camera* camera = AddCamera();
    SpriteRenderer* block = AddSprite("block", {0, 0, 0});
    int overlayCalls = 0;
    Color overlayColor{1, 0, 0, 1};
    auto overlay = renderer.AddOverlay(0, [&](Renderer& r) {
        ++overlayCalls;
        r.FillRect({0, 0, 10, 10}, overlayColor);
    });
    auto drawn = [&] {
        engine.Step(1 / 60.0f);
        return renderer.LastFrameStats().drawn;
    };
    EXPECT_TRUE(drawn());
    EXPECT_FALSE(drawn());
    const int calls = overlayCalls;
    EXPECT_FALSE(drawn());
    EXPECT_EQ(renderer.FramesSkipped(), 2);
    // A frame not drawn is still walked, so overlays see every frame.
    EXPECT_EQ(overlayCalls, calls + 1);
    // Each change shows once, then the frames rest again.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"moved", [&] { block->GetTransform()->SetPosition({0.5f, 0, 0}); }},
        {"turned", [&] { block->GetTransform()->SetLocalEulerAngles({0, 0, 10}); }},
        {"tinted", [&] { block->color = {1, 1, 1, 0.5f}; }},
        {"camera", [&] { camera->GetTransform()->SetPosition({0, 1, 0}); }},
        {"background", [&] { camera->backgroundColor = {0, 0, 1, 1}; }},
        {"hidden", [&] { block->SetEnabled(false); }},
        {"overlay", [&] { overlayColor = {0, 0, 1, 1}; }},
        {"asked", [&] { engine.RequestRedraw(); }},
    };
    for (const auto& [name, change] : changes) {
        change();
        EXPECT_TRUE(drawn()) << name;
        EXPECT_FALSE(drawn()) << name;
    }
    // A picture asked for is drawn even when nothing changed.
    renderer.RequestCapture(PicturePath("unchanged.png"));
    EXPECT_TRUE(drawn());
    EXPECT_EQ(renderer.CapturesWritten(), 1);
}

// Pictures drawn from atlas pages match those drawn from textures of their own, and need fewer
// texture switches.
TEST_F(RenderTest, AtlasPagesDrawTheSamePictureWithFewerTextureSwitches) {
    auto draw = [&](bool atlas, int& switches) {
        Engine local;
        Scene& s = local.CreateScene("Atlas");
        RendererOptions options;
        options.width = 540;
        options.height = 960;
        options.atlas = atlas;
        Renderer* renderer = local.AddSystem<Renderer>(options);
        SceneObject* cam = s.CreateObject("Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>()->orthographicSize = 5;
        const char* names[] = {"block", "dot", "bar", "tile"};
        for (int i = 0; i < 24; ++i) {
            SceneObject* o = s.CreateObject("S");
            o->GetTransform()->SetPosition({float(i % 4) - 1.5f, float(i / 4) - 3, 0});
            o->GetTransform()->SetLocalEulerAngles({0, 0, float(i * 17)});
            o->GetTransform()->SetLocalScale({0.4f + 0.05f * float(i % 5), 0.4f, 1});
            auto* r = o->AddComponent<SpriteRenderer>();
            r->sprite = local.GetAssets().Load<Sprite>(names[i % 4]);
        }
        local.Step(1 / 60.0f);
        renderer->DrawFrame();
        switches = renderer->LastFrameStats().textureSwitches;
        return renderer->ReadPixels();
    };
    int own = 0, shared = 0;
    SDL_Surface* a = draw(false, own);
    SDL_Surface* b = draw(true, shared);
    ASSERT_TRUE(a && b);
    int largest = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x) {
            Rgb p = PixelAt(a, x, y), q = PixelAt(b, x, y);
            largest = std::max({largest, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    EXPECT_EQ(largest, 0);
    EXPECT_EQ(own, 24);
    EXPECT_EQ(shared, 1);
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
}

TEST_F(RenderTest, AtlasPlacesAreReusedAsLabelsChangeAndSpritesChangeSize) {
    Renderer& renderer = AddRenderer(540, 960);
    AddCamera();
    SpriteRenderer* block = AddSprite("block", {0, 0, 0});
    std::vector<std::shared_ptr<Texture>> labels(3);
    std::size_t pagesAfterFirstCycles = 0;
    for (int round = 0; round < 400; ++round) {
        if (round == 80)
            pagesAfterFirstCycles = renderer.AtlasPageCount();
        // A label of a new text (a new surface of about the same size) every frame.
        for (std::size_t i = 0; i < labels.size(); ++i) {
            SDL_Surface* surface =
                SDL_CreateRGBSurfaceWithFormat(0, 90 + round % 7, 40 + int(i), 32, SDL_PIXELFORMAT_ARGB8888);
            SDL_FillRect(surface, nullptr, 0xff000000u | Uint32(round));
            labels[i] = renderer.CreateTexture(surface);
            SDL_FreeSurface(surface);
            ASSERT_TRUE(labels[i] && labels[i]->Handle());
        }
        // A pop-up tween's sizes, again and again.
        block->GetTransform()->SetLocalScale({1.0f + float(round % 20) * 0.05f, 1, 1});
        renderer.DrawFrame();
    }
    // Freed places are taken again: the pages do not grow with the churn.
    EXPECT_GE(pagesAfterFirstCycles, 1u);
    EXPECT_EQ(renderer.AtlasPageCount(), pagesAfterFirstCycles);
    EXPECT_EQ(labels[0]->Handle(), labels[2]->Handle());
}

// ---- overlay drawing ------------------------------------------------------------------------------

TEST_F(RenderTest, OverlaysDrawAfterTheWorldInOrderWithSlicesClipsAndTextures) {
    Renderer& renderer = AddRenderer(540, 960);
    AddCamera();
    AddSprite("block", {0, 0, 0}, 0, {10, 20, 1});  // covers the whole area
    auto panel = engine.GetAssets().Load<Sprite>("panel");
    auto tile = engine.GetAssets().Load<Sprite>("tile");
    std::vector<int> calls;
    // The returned handle keeps the overlay registered and has to be held for as long as it should
    // draw.
    auto late = renderer.AddOverlay(10, [&](Renderer& r) {
        calls.push_back(10);
        r.FillRect(RectF{0, 0, 100, 100}, {1, 0, 0, 1});
    });
    auto early = renderer.AddOverlay(5, [&](Renderer& r) {
        calls.push_back(5);
        r.FillRect(RectF{0, 0, 200, 100}, {0, 0, 1, 1});
        // 9-slice: 300 × 120 at one screen pixel per sprite pixel keeps the 10 px border.
        r.DrawSliced(panel.Get(), RectF{100, 400, 300, 120}, Color::White(), 1);
        r.DrawSprite(tile.Get(), RectF{100, 700, 40, 20});
        r.PushClipRect(RectF{300, 100, 50, 50});
        // The fill covers x 250..450 and y 50..250, but only its overlap with the clip, x 300..350
        // and y 100..150, may turn red. The checks at (275, 125) and (325, 175) lie in the fill
        // but outside the clip.
        r.FillRect(RectF{250, 50, 200, 200}, {1, 0, 0, 1});
        r.PopClipRect();
    });
    {
        // The handle dies at the closing brace, which removes the overlay before any frame: 20
        // must not appear among the calls.
        auto gone = renderer.AddOverlay(20, [&](Renderer&) { calls.push_back(20); });
    }
    renderer.DrawFrame();
    EXPECT_EQ(calls, (std::vector<int>{5, 10}));
    SDL_Surface* picture = renderer.ReadPixels();
    IMG_SavePNG(picture, PicturePath("overlays.png").c_str());
    auto at = [&](int x, int yUp) { return PixelAt(picture, x, 959 - yUp); };
    EXPECT_EQ(at(50, 50), kRed);  // order 10 over order 5
    EXPECT_EQ(at(150, 50), kBlue);
    EXPECT_EQ(at(150, 300), kGreen);  // the world below
    const Rgb magenta{255, 0, 255};
    // The panel covers x 100..400 and y 400..520. Its left border is x 100..110, so 104 is inside
    // it and 115 is already in the middle part.
    EXPECT_EQ(at(104, 460), magenta);  // left border, 10 px wide
    EXPECT_EQ(at(115, 460), kYellow);
    EXPECT_EQ(at(250, 404), magenta);  // bottom border
    EXPECT_EQ(at(250, 415), kYellow);
    EXPECT_EQ(at(395, 515), magenta);             // top-right corner
    EXPECT_EQ(at(120, 710), (Rgb{0, 255, 255}));  // the PNG, stretched
    EXPECT_EQ(at(325, 125), kRed);                // inside the clip
    EXPECT_EQ(at(275, 125), kGreen);              // clipped away
    EXPECT_EQ(at(325, 175), kGreen);
    SDL_FreeSurface(picture);

    calls.clear();
    // Resetting the handle removes its overlay at once, just as destroying it does.
    late.Reset();
    renderer.DrawFrame();
    EXPECT_EQ(calls, (std::vector<int>{5}));
}

TEST_F(RenderTest, TurnedSlicesMeetWithoutSeams) {
    Renderer& renderer = AddRenderer(540, 960);
    auto panel = engine.GetAssets().Load<Sprite>("panel");
    // 300 × 120 about its centre, turned by 30°.
    Affine2D toScreen = Affine2D::Make({270, 480}, 30, {1, 1});
    auto overlay = renderer.AddOverlay(0, [&](Renderer& r) {
        // The rectangle is given in local units around (0, 0), the point the transform turns about
        // and places at (270, 480).
        r.DrawSliced(panel.Get(), toScreen, {-150, -60, 300, 120});
    });
    renderer.DrawFrame();
    SDL_Surface* picture = renderer.ReadPixels();
    auto at = [&](Vec2 local) {
        Vec2 p = toScreen.Apply(local);
        return PixelAt(picture, int(p.x), 959 - int(p.y));
    };
    const Rgb magenta{255, 0, 255};
    EXPECT_EQ(at({-145, 0}), magenta);  // the left border
    EXPECT_EQ(at({0, 0}), kYellow);
    EXPECT_EQ(at({0, 55}), magenta);  // the top border
    // Magenta and yellow both have full red: a seam would let the dark backdrop through.
    for (float t = -4; t <= 4; t += 0.5f) {
        // The joints lie 10 units inside the panel's edges: x -140 on the left, y 50 at the top,
        // and (140, -50) where four parts meet. Half-unit steps over 4 units to either side keep a
        // gap one pixel wide from falling between samples. The backdrop's red is only 0x12, far
        // below 250.
        EXPECT_GE(at({-140 + t, 0}).r, 250) << "across the left joint at " << t;
        EXPECT_GE(at({0, 50 + t}).r, 250) << "across the top joint at " << t;
        EXPECT_GE(at({140 + t, -50 + t}).r, 250) << "across the bottom-right corner at " << t;
    }
    SDL_FreeSurface(picture);
}

TEST_F(RenderTest, TexturesFromSurfacesDrawTurned) {
    Renderer& renderer = AddRenderer(540, 960);
    SDL_Surface* label = SDL_CreateRGBSurfaceWithFormat(0, 40, 10, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(label, nullptr, 0xffff0000u);
    SDL_Rect right{20, 0, 20, 10};
    SDL_FillRect(label, &right, 0xff0000ffu);
    auto texture = renderer.CreateTexture(label);
    // Freed before anything is drawn, so the texture must not need the surface's pixels any more.
    SDL_FreeSurface(label);
    ASSERT_TRUE(texture);
    // Turned a quarter counter-clockwise about the rectangle's own corner at (200, 200).
    Affine2D toScreen = Affine2D::Make({200, 200}, 90, {1, 1});
    auto overlay = renderer.AddOverlay(0, [&](Renderer& r) {
        r.DrawTexture(*texture, toScreen, {0, 0, 80, 20});
    });
    renderer.DrawFrame();
    SDL_Surface* picture = renderer.ReadPixels();
    auto at = [&](int x, int yUp) { return PixelAt(picture, x, 959 - yUp); };
    // The quarter turn takes local (x, y) to (200 - y, 200 + x), so the picture covers x 180..200
    // and y 200..280. Screen (190, 220) comes from local (20, 10) in the red half, (190, 260) from
    // (60, 10) in the blue one.
    EXPECT_EQ(at(190, 220), kRed);  // the texture's left half now points up
    EXPECT_EQ(at(190, 260), kBlue);
    EXPECT_EQ(at(210, 220), (Rgb{0x12, 0x13, 0x26}));  // no camera: bar colour
    SDL_FreeSurface(picture);
    // A new size is a new renderer: old textures read empty, for their owners to remake.
    renderer.SetOffscreenSize(1000, 1000);
    // The texture object outlives the renderer's own resources, so code that keeps one has to test
    // the handle after a size change.
    EXPECT_EQ(texture->Handle(), nullptr);
    EXPECT_EQ(renderer.Area(), (GameViewport{218, 0, 563, 1000}));
    // The overlay is still registered and runs again with the emptied texture.
    renderer.DrawFrame();  // drawing an emptied texture is a no-op
}

// ---- capture --------------------------------------------------------------------------------------

TEST_F(RenderTest, OffscreenDrawsOnlyWhenAPictureIsAsked) {
    Renderer& renderer = AddRenderer(270, 480);
    AddCamera();
    AddSprite("block", {0, 0, 0});
    engine.Step(1 / 60.0f);
    EXPECT_EQ(renderer.LastFrameStats().worldComponents, 0);  // nothing drawn
    std::string path = PicturePath("capture.png");
    // Removes a picture left by an earlier run, which IMG_Load could otherwise read as if it had
    // just been written. A file that does not exist is no error here.
    std::filesystem::remove(path);
    renderer.RequestCapture(path);
    // Has to start before the step that writes the file, or the log line checked below would be
    // missed.
    LogCapture log;
    engine.Step(1 / 60.0f);
    EXPECT_EQ(renderer.LastFrameStats().worldComponents, 1);
    EXPECT_FALSE(renderer.CapturePending());
    SDL_Surface* written = IMG_Load(path.c_str());
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->w, 270);
    EXPECT_EQ(written->h, 480);
    SDL_FreeSurface(written);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "screenshot written"));
    // A path that cannot be written is an error, not a crash.
    EXPECT_FALSE(renderer.CaptureNow("/nonexistent-folder/x.png"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "/nonexistent-folder/x.png"));
}

}  // namespace

// ---- rasters drawn in bands (a single thread) ---------------------------------------------------------

namespace {

// How far apart two surfaces of one size are in what is seen (colour times alpha, and alpha):
// the mean difference in levels of 255, and the share of the pixels more than 8 levels apart.
// (Under a fully clear pixel the rasteriser writes its neighbours' colour, which a band's edge
// sees from one side only; it shows nowhere.)
struct Difference {
    double mean = 0;
    double shareApart = 0;
};
Difference Compare(SDL_Surface* a, SDL_Surface* b) {
    double sum = 0;
    long apart = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto* pa = static_cast<const Uint8*>(a->pixels) + y * a->pitch;
        const auto* pb = static_cast<const Uint8*>(b->pixels) + y * b->pitch;
        for (int x = 0; x < a->w * 4; x += 4) {
            int largest = std::abs(int(pa[x + 3]) - int(pb[x + 3]));
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(pa[x + c] * pa[x + 3] / 255 - pb[x + c] * pb[x + 3] / 255));
            sum += largest;
            apart += largest > 8;
        }
    }
    const double count = double(a->w) * a->h;
    return {sum / count, apart / count};
}

}  // namespace

// Every picture of the game, drawn in bands of a few rows, is the picture drawn whole: the
// band's view has to map the SVG as the whole one does, seams and all. Not to the level: the
// rasteriser steps along an edge in fixed point from where the edge starts, so down a long
// slanted edge the whole picture drifts by up to a fraction of a pixel, and a band starts
// afresh. So the bands must be far closer to the whole picture than that picture moved by a
// row, which a band cut or placed wrong is not.
TEST(RasterBands, EveryGameSpriteDrawnInBandsIsThePictureDrawnWhole) {
    namespace fs = std::filesystem;
    int banded = 0;
    for (const auto& file : fs::directory_iterator(fs::path(CORVANE_CONTENT_DIR) / "sprites")) {
        if (file.path().extension() != ".svg")
            continue;
        std::ifstream in(file.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto sprite = Sprite::FromMemory(file.path().stem().string(), file.path().string(), bytes);
        ASSERT_TRUE(sprite) << file.path();
        for (float scale : {0.37f, 1.6f}) {
            SCOPED_TRACE(file.path().filename().string() + " at " + std::to_string(scale));
            const int w = int(std::ceil(sprite->PixelSize().x * scale));
            const int h = int(std::ceil(sprite->PixelSize().y * scale));
            SDL_Surface* whole = sprite->Rasterise(w, h);
            ASSERT_TRUE(whole);
            BandedRaster bands(sprite, w, h);
            long step = std::max(1L, long(whole->w) * whole->h / 7);  // seven uneven bands
            int steps = 0;
            while (!bands.Done() && steps < 1000) {
                bands.Step(step);
                ++steps;
            }
            std::string problem;
            SDL_Surface* pieced = bands.Take(problem);
            ASSERT_TRUE(pieced) << problem;
            ASSERT_EQ(pieced->w, whole->w);
            ASSERT_EQ(pieced->h, whole->h);
            if (steps > 1)
                ++banded;
            // The yardstick: the whole picture moved down one row.
            SDL_Surface* rowDown = SDL_DuplicateSurface(whole);
            for (int y = rowDown->h - 1; y > 0; --y)
                std::memcpy(static_cast<char*>(rowDown->pixels) + y * rowDown->pitch,
                            static_cast<const char*>(whole->pixels) + (y - 1) * whole->pitch, std::size_t(whole->w) * 4);
            const double rowOff = Compare(whole, rowDown).mean;
            SDL_FreeSurface(rowDown);
            const Difference d = Compare(whole, pieced);
            EXPECT_LE(d.mean, 0.25 * rowOff + 0.01) << "a row off is " << rowOff;
            EXPECT_LE(d.shareApart, 0.03);
            SDL_FreeSurface(pieced);
            SDL_FreeSurface(whole);
        }
    }
    EXPECT_GT(banded, 40);  // the pictures with view-relative lengths are the only ones drawn whole
}

// What cannot be cut into bands is drawn whole, and a broken file still says why.
TEST(RasterBands, PicturesThatDoNotCutAreDrawnWholeAndBrokenOnesSayWhy) {
    const std::string square = "<rect x='0' y='0' width='10' height='10' fill='#ff0000'/></svg>";
    struct Case {
        const char* what;
        std::string svg;
        bool draws;
    };
    const Case cases[] = {
        {"a viewBox of another shape", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40' viewBox='0 0 10 20'>" + square, true},
        {"a length measured on the view", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'><rect width='50%' height='100%' fill='#00ff00'/></svg>", true},
        {"no <svg> element", "<html></html>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sprite = Sprite::FromMemory("case", "case.svg", c.svg);
        if (!sprite) {
            EXPECT_FALSE(c.draws);
            continue;
        }
        EXPECT_EQ(sprite->RasteriseRows(120, 120, 0, 10), nullptr);
        BandedRaster bands(sprite, 120, 120);
        while (!bands.Done())
            bands.Step(100);
        std::string problem;
        SDL_Surface* pieced = bands.Take(problem);
        EXPECT_EQ(pieced != nullptr, c.draws) << problem;
        if (pieced) {
            SDL_Surface* whole = sprite->Rasterise(120, 120);
            EXPECT_EQ(Compare(whole, pieced).mean, 0);
            SDL_FreeSurface(whole);
            SDL_FreeSurface(pieced);
        }
    }
}
