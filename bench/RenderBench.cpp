// Cost of drawing one play-field frame off-screen at 1080 × 1920 through the engine (updates,
// transforms, sorting, particles, the world pass), against a bare SDL loop that draws the same
// textures at the same places with plain SDL calls. Physics is not part of it: a physics
// system added to the engine here would step inside engine.Step with the rest.
//
// Set CORVANE_BENCH_PICTURE to a .png path to write the engine's frame for a look.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/render/Camera.h"
#include "engine/core/Engine.h"
#include "engine/render/ParticleSystem.h"
#include "engine/core/Random.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"

using namespace engine;

namespace {

// Times frames built by two sides that share one layout. PlayField fills an engine scene and warms
// it up, and its ok flag must be checked before anything else in it is used. BareLoop is then
// built from a ready PlayField, copying sizes, positions and live particles into plain SDL
// rectangles on a surface of its own. EngineFrame, BareFrame and Ratio each time one or both
// sides, and thin BM_ functions pick whether there is a background. Layout changes in PlayField
// mostly carry over, but the draw order and spin are written out again in BareLoop::Frame.
constexpr int kWidth = 1080, kHeight = 1920;
constexpr int kKnives = 40, kApples = 5, kParticles = 300;
constexpr float kTargetPixels = 540;  // the target's width on screen
constexpr float kSpinPerFrame = 2;    // degrees

// Stands in for the rotation tween of the target.
class BenchSpin : public Component {
public:
    float degrees = 0;

protected:
    // Turns by a fixed amount per update, not per second, so the engine's target moves in the same
    // steps as BareLoop::spin.
    void Update() override {
        degrees += kSpinPerFrame;
        GetTransform()->SetLocalEulerAngles({0, 0, degrees});
    }
};

// The play field: background, a turning target with knives and apples on its rim, and a
// steady stream of wood chips that keeps about 300 alive.
struct PlayField {
    Engine engine;
    Renderer* renderer = nullptr;
    Camera* camera = nullptr;
    SceneObject* target = nullptr;
    ParticleSystem* chips = nullptr;
    // Stays false when the constructor returns early. The camera, target and chips pointers are
    // still null then, so callers stop before touching them.
    bool ok = false;

    // With draw false the engine steps without drawing each frame, which leaves only update work
    // to be timed.
    explicit PlayField(bool withBackground, bool draw = true) {
        Content::SetRoot(CORVANE_CONTENT_DIR);
        Random::InitState(1);
        RendererOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.drawEveryFrame = draw;
        renderer = engine.AddSystem<Renderer>(options);
        Scene& scene = engine.CreateScene("Bench");
        auto sprite = [&](const char* name) { return engine.GetAssets().Load<Sprite>(name); };
        auto background = sprite("background"), trunk = sprite("trunk_01"), knife = sprite("knife_01");
        auto apple = sprite("apple"), chip = sprite("wood_chip_01");
        if (!background || !trunk || !knife || !apple || !chip || !renderer->Ok())
            return;

        SceneObject* cameraObject = scene.CreateObject("Main Camera");
        cameraObject->SetTag("MainCamera");
        camera = cameraObject->AddComponent<Camera>();
        float ppu = camera->PixelsPerUnit();

        if (withBackground) {
            SceneObject* bg = scene.CreateObject("Background");
            // Fits the height and keeps the proportions, whereas BareLoop stretches its background
            // over the whole surface.
            float s = camera->WorldHeight() / background->Size().y;
            bg->GetTransform()->SetLocalScale({s, s, 1});
            bg->AddComponent<SpriteRenderer>()->sprite = background;
        }
        target = scene.CreateObject("Target");
        target->GetTransform()->SetPosition({0, 1.5f, 0});
        // Pixels to world units, then to a multiple of the sprite's own width. At 100 pixels per
        // unit and a trunk 2.7 units wide, 540 / 100 / 2.7 gives a scale of 2.
        float targetScale = kTargetPixels / ppu / trunk->Size().x;
        target->GetTransform()->SetLocalScale({targetScale, targetScale, 1});
        auto* targetRenderer = target->AddComponent<SpriteRenderer>();
        targetRenderer->sprite = trunk;
        // Knives sort at 1, the target at 2, apples at 3 and chips at 4, so the trunk covers the
        // knife ends inside it. BareLoop::Frame repeats this order by hand.
        targetRenderer->sortingOrder = 2;
        target->AddComponent<BenchSpin>();

        // Rim obstacles in the target's own units, as the game places them.
        float radius = trunk->Size().x * 0.5f;
        // A knife is to stand 17% of the view's height. Dividing by targetScale cancels the scale
        // it will inherit from its parent.
        float knifeScale = (0.17f * camera->WorldHeight()) / knife->Size().y / targetScale;
        for (int i = 0; i < kKnives + kApples; ++i) {
            // Knives come first and apples after them, and BareLoop relies on that order when it
            // walks the target's children by index.
            bool isApple = i >= kKnives;
            // Knives sit at 0, 9, up to 351 degrees and apples at 36, 108, 180, 252 and 324, so
            // each apple shares its angle with a knife.
            float angle = isApple ? 36.0f + 72.0f * (i - kKnives) : 9.0f * i;
            float out = isApple ? radius + 0.28f / targetScale : radius + knife->Size().y * knifeScale * 0.3f;
            SceneObject* o = scene.CreateObject(isApple ? "Apple" : "Knife");
            o->GetTransform()->SetParent(target->GetTransform(), false);
            float a = angle * kDegToRad;
            // The minus makes angles run clockwise from the right. Knife 10, at 90 degrees, lands
            // straight below the centre with a rotation of 0, so its upper end points at the
            // target.
            o->GetTransform()->SetLocalPosition({out * std::cos(a), -out * std::sin(a), 0});
            o->GetTransform()->SetLocalEulerAngles({0, 0, (isApple ? -90.0f : 90.0f) - angle});
            // The inverse scale brings an apple back to its natural size in the world, which lets
            // BareLoop size it from the sprite alone.
            float s = isApple ? 1 / targetScale : knifeScale;
            o->GetTransform()->SetLocalScale({s, s, 1});
            auto* r = o->AddComponent<SpriteRenderer>();
            r->sprite = isApple ? apple : knife;
            r->sortingOrder = isApple ? 3 : 1;
        }

        SceneObject* effect = scene.CreateObject("Chips");
        effect->GetTransform()->SetPosition({0, -1, 0});
        chips = effect->AddComponent<ParticleSystem>();
        chips->looping = true;
        chips->bursts.clear();
        // 300 a second, each living exactly one second, holds about 300 alive. The 90 warm-up
        // steps below last 1.5 seconds, long enough to reach that, and the cap of 310 leaves some
        // room.
        chips->rateOverTime = kParticles;
        chips->startLifetime = {1, 1};
        chips->startSpeed = {2, 6};
        chips->spread = 120;
        chips->startSize = {0.25f, 0.4f};
        chips->angularVelocity = {-360, 360};
        chips->gravityModifier = 1;
        chips->maxParticles = kParticles + 10;
        chips->sprite = chip;
        chips->sortingOrder = 4;
        // Warm up to a full stream and every raster made.
        for (int i = 0; i < 90; ++i)
            engine.Step(1 / 60.0f);
        // Nothing has been drawn yet in this mode, so one frame is made by hand to give the check
        // below its statistics.
        if (!draw)
            renderer->DrawFrame();
        // Expects every knife and apple, the target, the chips and perhaps the background: 48 with
        // it, 47 without. Any other count marks the field as unusable.
        ok = renderer->LastFrameStats().worldComponents == kKnives + kApples + 2 + (withBackground ? 1 : 0);
        // Static because many fields are built in one run. Once a capture succeeds no later field
        // writes again, while a failed one leaves the next field to try.
        static bool pictureWritten = false;
        if (const char* path = std::getenv("CORVANE_BENCH_PICTURE");
            path && withBackground && !pictureWritten)
            pictureWritten = renderer->CaptureNow(path);
    }
};

// The same frame drawn by hand: textures made once at the sizes the engine draws them, and
// every copy placed with plain SDL calls.
struct BareLoop {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    // The fields mean different things in the two lists. For the rim, dst is centred on zero and
    // angle is counterclockwise, both finished in Frame. For particles, dst is already in screen
    // pixels and angle already has SDL's clockwise sign.
    struct Item {
        SDL_Texture* texture;
        SDL_FRect dst;
        double angle;
    };
    SDL_Texture* background = nullptr;
    SDL_Texture* trunk = nullptr;
    std::vector<Item> rim;        // in the target's frame at rotation 0
    std::vector<Item> particles;  // a snapshot of the engine's stream
    SDL_FPoint centre{};
    // Polar position of each rim item around the target: radius in pixels, angle in radians,
    // counterclockwise with y up.
    float rimRadius[kKnives + kApples] = {};
    float rimAngle[kKnives + kApples] = {};
    double spin = 0;

    // Both surfaces are only steps on the way and are freed here. The texture belongs to the
    // renderer and goes when that is destroyed.
    SDL_Texture* Make(const Sprite& sprite, int w, int h) {
        SDL_Surface* raw = sprite.Rasterise(w, h);
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(raw);
        SDL_Texture* t = SDL_CreateTextureFromSurface(sdl, argb);
        SDL_FreeSurface(argb);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        return t;
    }

    // Needs a field whose ok is true, since its camera, target, chips and sprites are used
    // unchecked.
    BareLoop(PlayField& field, bool withBackground) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl = SDL_CreateSoftwareRenderer(surface);
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
        Assets& assets = field.engine.GetAssets();
        auto bg = assets.Load<Sprite>("background"), tr = assets.Load<Sprite>("trunk_01");
        auto kn = assets.Load<Sprite>("knife_01"), ap = assets.Load<Sprite>("apple");
        auto ch = assets.Load<Sprite>("wood_chip_01");
        float ppu = field.camera->PixelsPerUnit();
        if (withBackground)
            background = Make(*bg, kWidth, kHeight);
        trunk = Make(*tr, int(kTargetPixels), int(kTargetPixels));
        Vec3 c = field.camera->WorldToScreenPoint(field.target->GetTransform()->Position());
        // The camera's screen y counts up from the bottom and SDL's counts down from the top, so
        // 1440 becomes 480.
        centre = {c.x, kHeight - c.y};
        // Child 0 is a knife, and all knives share one scale, so a single texture at its drawn
        // size serves all 40.
        auto* knife =
            field.target->GetTransform()->GetChild(0)->GetSceneObject()->GetComponent<SpriteRenderer>();
        int kw = int(std::lround(kn->Size().x * knife->GetTransform()->LossyScale().x * ppu));
        int kh = int(std::lround(kn->Size().y * knife->GetTransform()->LossyScale().y * ppu));
        SDL_Texture* knifeTexture = Make(*kn, kw, kh);
        int aw = int(std::lround(ap->Size().x * ppu)), ah = int(std::lround(ap->Size().y * ppu));
        SDL_Texture* appleTexture = Make(*ap, aw, ah);
        for (int i = 0; i < kKnives + kApples; ++i) {
            Transform* t = field.target->GetTransform()->GetChild(i);
            Vec3 local = t->LocalPosition();
            // Local positions leave out the target's current rotation, so the warm-up turns do not
            // matter. Only its scale has to be applied to get pixels.
            float scale = field.target->GetTransform()->LossyScale().x * ppu;
            rimRadius[i] = std::hypot(local.x, local.y) * scale;
            rimAngle[i] = std::atan2(local.y, local.x);
            bool isApple = i >= kKnives;
            float w = isApple ? aw : kw, h = isApple ? ah : kh;
            rim.push_back(
                {isApple ? appleTexture : knifeTexture, {-w / 2, -h / 2, w, h}, t->LocalEulerAngles().z});
        }
        float chipW = ch->Size().x, chipH = ch->Size().y;
        // Made once at 0.4 units, the largest start size, so smaller chips are scaled down from
        // it.
        SDL_Texture* chipTexture = Make(*ch, int(0.4f * ppu), int(0.4f * ppu * chipH / chipW));
        for (const auto& p : field.chips->Particles()) {
            Vec3 s = field.camera->WorldToScreenPoint(p.position);
            float w = p.size * ppu, h = w * chipH / chipW;
            particles.push_back({chipTexture, {s.x - w / 2, kHeight - s.y - h / 2, w, h}, -p.rotation});
        }
    }
    ~BareLoop() {
        // The renderer draws into the surface, so it has to go first. It takes the textures with
        // it.
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }

    void Frame() {
        spin += kSpinPerFrame;
        SDL_SetRenderDrawColor(sdl, 0x1b, 0x1e, 0x3c, 255);
        SDL_RenderClear(sdl);
        // Null when built without a background, and the cleared colour then shows.
        if (background)
            SDL_RenderCopy(sdl, background, nullptr, nullptr);
        double turn = spin * kDegToRad;
        auto drawRim = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                const Item& item = rim[i];
                // Knife 10 starts at -90 degrees, below the centre. After a spin of 90 its angle
                // is 0, which puts it to the right, and the copy is turned by -90, a quarter turn
                // counterclockwise in SDL's terms.
                double a = rimAngle[i] + turn;
                SDL_FRect d = item.dst;
                d.x += centre.x + float(std::cos(a)) * rimRadius[i];
                d.y += centre.y - float(std::sin(a)) * rimRadius[i];
                SDL_RenderCopyExF(sdl, item.texture, nullptr, &d, -(item.angle + spin), nullptr,
                                  SDL_FLIP_NONE);
            }
        };
        drawRim(0, kKnives);
        SDL_FRect t{centre.x - kTargetPixels / 2, centre.y - kTargetPixels / 2, kTargetPixels, kTargetPixels};
        SDL_RenderCopyExF(sdl, trunk, nullptr, &t, -spin, nullptr, SDL_FLIP_NONE);
        drawRim(kKnives, kKnives + kApples);
        for (const Item& p : particles)
            SDL_RenderCopyExF(sdl, p.texture, nullptr, &p.dst, p.angle, nullptr, SDL_FLIP_NONE);
        // SDL can queue draw calls, so the flush makes the drawing happen inside the timed frame.
        SDL_RenderFlush(sdl);
    }
};

// Building and warming up the field happens before the loop and is not timed. Step also draws
// here, because the field was made with drawing on.
void EngineFrame(benchmark::State& state, bool withBackground) {
    PlayField field(withBackground);
    if (!field.ok)
        return state.SkipWithError("the play-field sprites did not load or draw");
    for (auto _ : state) {
        field.engine.Step(1 / 60.0f);
        SDL_RenderFlush(field.renderer->Handle());
    }
    state.counters["particles"] = field.chips->ParticleCount();
    state.counters["drawCalls"] = field.renderer->LastFrameStats().drawCalls;
}

void BareFrame(benchmark::State& state, bool withBackground) {
    PlayField field(withBackground);
    if (!field.ok)
        return state.SkipWithError("the play-field sprites did not load or draw");
    // The engine only supplies the layout here. It is not stepped again, so the chips stay where
    // the snapshot caught them.
    BareLoop bare(field, withBackground);
    for (auto _ : state)
        bare.Frame();
    state.counters["particles"] = double(bare.particles.size());
}

// Both loops in one run, alternating, so the ratio is not skewed by the machine's mood.
void Ratio(benchmark::State& state, bool withBackground) {
    PlayField field(withBackground);
    if (!field.ok)
        return state.SkipWithError("the play-field sprites did not load or draw");
    BareLoop bare(field, withBackground);
    using Clock = std::chrono::steady_clock;
    double engineSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        field.engine.Step(1 / 60.0f);
        SDL_RenderFlush(field.renderer->Handle());
        // One reading ends the engine's part and starts the bare one, so no time falls between
        // them. The benchmark's own time column covers both parts together.
        auto t1 = Clock::now();
        bare.Frame();
        auto t2 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["engine_ms"] = engineSeconds * 1000 / double(state.iterations());
    state.counters["bare_ms"] = bareSeconds * 1000 / double(state.iterations());
    // Above 1 the engine is the slower side: 6 ms against 4 ms gives 1.5. With no bare time
    // measured it reports 0 instead of dividing by zero.
    state.counters["ratio"] = bareSeconds > 0 ? engineSeconds / bareSeconds : 0;
}

// The engine's own share: updates, particles and transforms, with no picture drawn.
void BM_Render_PlayFieldFrame_UpdatesOnly(benchmark::State& state) {
    PlayField field(true, false);
    if (!field.ok)
        return state.SkipWithError("the play-field sprites did not load or draw");
    for (auto _ : state)
        field.engine.Step(1 / 60.0f);
    state.counters["particles"] = field.chips->ParticleCount();
}
BENCHMARK(BM_Render_PlayFieldFrame_UpdatesOnly)->Unit(benchmark::kMicrosecond);

// BENCHMARK registers functions that take only the state, so each of these wrappers fixes the
// background flag for a shared body.
void BM_Render_PlayFieldFrame_Engine(benchmark::State& s) {
    EngineFrame(s, true);
}
void BM_Render_PlayFieldFrame_BareSdl(benchmark::State& s) {
    BareFrame(s, true);
}
void BM_Render_PlayFieldFrame_Ratio(benchmark::State& s) {
    Ratio(s, true);
}
void BM_Render_NoBackground_Engine(benchmark::State& s) {
    EngineFrame(s, false);
}
void BM_Render_NoBackground_BareSdl(benchmark::State& s) {
    BareFrame(s, false);
}
void BM_Render_NoBackground_Ratio(benchmark::State& s) {
    Ratio(s, false);
}
BENCHMARK(BM_Render_PlayFieldFrame_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render_PlayFieldFrame_BareSdl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render_PlayFieldFrame_Ratio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render_NoBackground_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render_NoBackground_BareSdl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render_NoBackground_Ratio)->Unit(benchmark::kMillisecond);

// Rasterising a sprite at the size drawn: the one-off cost the size buckets keep rare.
void BM_Render_RasteriseTrunk540(benchmark::State& state) {
    Content::SetRoot(CORVANE_CONTENT_DIR);
    Engine engine;
    auto trunk = engine.GetAssets().Load<Sprite>("trunk_01");
    if (!trunk)
        return state.SkipWithError("no trunk_01 sprite");
    // Each pass makes a new surface that the caller must free, so the time includes the freeing.
    for (auto _ : state)
        SDL_FreeSurface(trunk->Rasterise(540, 540));
}
BENCHMARK(BM_Render_RasteriseTrunk540)->Unit(benchmark::kMillisecond);

}  // namespace
