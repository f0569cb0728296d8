#pragma once

// Shared set-up of the UI tests: an engine with input and the UI system, a canvas, and quick
// ways to make widgets.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UISystem.h"

namespace uitest {

using namespace engine;

struct RectSpec {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position{0, 0};
    Vec2 size{100, 100};
};

class UITestBase : public ::testing::Test {
protected:
    // A canvas laid out at the reference size and scaled to `screen`.
    UIRect* MakeCanvas(Vec2 screen = {1080, 1920}, const std::string& name = "Canvas") {
        ui->SetScreenSize(screen);
        SceneObject* o = scene.CreateObject(name, std::make_unique<UIRect>());
        o->AddComponent<UICanvas>();
        ui->UpdateLayout();
        return static_cast<UIRect*>(o->GetTransform());
    }
    UIRect* Make(const std::string& name, UIRect* parent, const RectSpec& spec) {
        SceneObject* o = scene.CreateObject(name, std::make_unique<UIRect>());
        auto* r = static_cast<UIRect*>(o->GetTransform());
        if (parent)
            r->SetParent(parent, false);
        r->SetAnchors(spec.anchorMin, spec.anchorMax);
        r->SetPivot(spec.pivot);
        r->SetSizeDelta(spec.size);
        r->SetAnchoredPosition(spec.position);
        return r;
    }
    // A centred rectangle of this size at this offset from the parent's centre.
    UIRect* Box(const std::string& name, UIRect* parent, Vec2 position, Vec2 size) {
        return Make(name, parent, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size});
    }

    void Tap(Vec2 at) {
        input->InjectPointerDown(at);
        engine.Step(1 / 60.0f);
        input->InjectPointerUp(at);
        engine.Step(1 / 60.0f);
    }
    // Presses at `from`, moves in `steps` frames to `to`, and releases there.
    void Drag(Vec2 from, Vec2 to, int steps) {
        input->InjectPointerDown(from);
        engine.Step(1 / 60.0f);
        for (int i = 1; i <= steps; ++i) {
            input->InjectPointerMove(from + (to - from) * (static_cast<float>(i) / steps));
            engine.Step(1 / 60.0f);
        }
        input->InjectPointerUp(to);
        engine.Step(1 / 60.0f);
    }

    Engine engine;
    Scene& scene = engine.CreateScene("UI");
    InputSystem* input = engine.AddSystem<InputSystem>();
    UISystem* ui = engine.AddSystem<UISystem>();
};

}  // namespace uitest
