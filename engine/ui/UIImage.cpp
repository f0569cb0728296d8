/*
 * Draws a sprite or a plain colour in a UI rectangle. Draw works out the colour and passes it to
 * DrawWith, which fits the rectangle through DrawnRect and then picks a plain, sliced or filled
 * drawing. Straight fills crop the rectangle and its texture area together, while radial fills
 * build a triangle fan.
 */
#include "engine/ui/UIImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/ui/UIRect.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Image);

void Image::VisitFields(FieldVisitor& v) {
    VisitGraphicFields(v);
    v.Field("sprite", sprite);
    v.Field("type", type, {"simple", "filled"});
    v.Field("fillMethod", fillMethod, {"horizontal", "vertical", "radial"});
    v.Field("fillOrigin", fillOrigin, {"bottom", "right", "top", "left"});
    v.Field("fillClockwise", fillClockwise);
    v.Field("fillAmount", fillAmount, Range(0, 1));
    v.Field("preserveAspect", preserveAspect);
    v.Field("borderScale", borderScale, Range(0.01, 100));
}

void Image::SetFillAmount(float value) {
    fillAmount = Clamp01(value);
}

void Image::SetNativeSize() {
    UIRect* rect = Rect();
    if (rect && sprite)
        rect->SetSize(sprite->PixelSize());
}

RectF Image::DrawnRect() const {
    UIRect* rect = Rect();
    if (!rect)
        return {};
    RectF r = rect->Rect();
    if (!preserveAspect || !sprite)
        return r;
    Vec2 own = sprite->PixelSize();
    // An empty side would mean dividing by zero below.
    if (own.x <= 0 || own.y <= 0 || r.width <= 0 || r.height <= 0)
        return r;
    float aspect = own.x / own.y;
    Vec2 pivot = rect->Pivot();
    // The rectangle is too wide, so the width shrinks and the pivot shares out the spare room. A
    // 100 × 50 sprite in a 300 × 100 rectangle becomes 200 wide, and a pivot of 0.5 moves it 50 to
    // the right.
    if (r.width / r.height > aspect) {
        float width = r.height * aspect;
        r.x += (r.width - width) * pivot.x;
        r.width = width;
    } else {
        float height = r.width / aspect;
        r.y += (r.height - height) * pivot.y;
        r.height = height;
    }
    return r;
}

void Image::Draw(UIDrawContext& context) {
    DrawWith(context, DrawColor(context));
}

void Image::DrawWith(UIDrawContext& context, Color color) const {
    if (color.a <= 0)
        return;
    UIRect* rect = Rect();
    if (!rect)
        return;
    RectF r = DrawnRect();
    if (r.width <= 0 || r.height <= 0)
        return;
    Affine2D toScreen = context.ToScreen(*rect);
    // Comes before the sprite checks, so a filled image ignores the sprite's border and also works
    // without a sprite.
    if (type == Type::Filled)
        return DrawFilled(context, toScreen, r, color);
    const Sprite* picture = sprite.Get();
    if (!picture)
        return context.renderer.FillRect(toScreen, r, color);
    if (picture->HasBorder() && !preserveAspect)
        return context.renderer.DrawSliced(picture, toScreen, r, color, borderScale);
    context.renderer.DrawSprite(picture, toScreen, r, color);
}

void Image::DrawFilled(UIDrawContext& context, const Affine2D& toScreen, RectF r, Color color) const {
    if (fillAmount <= 0)
        return;
    if (fillMethod == FillMethod::Radial)
        return DrawRadial(context, toScreen, r, color);
    float a = fillAmount;
    // The texture area is cut by the same share as the rectangle, so the fill uncovers the picture
    // instead of squeezing it. A 200-wide image filled to 0.25 from the right draws its last 50
    // units, with uv.x at 0.75.
    RectF part = r, uv{0, 0, 1, 1};
    if (fillMethod == FillMethod::Horizontal) {
        part.width = r.width * a;
        uv.width = a;
        if (fillOrigin == FillOrigin::Right) {
            part.x = r.x + r.width - part.width;
            uv.x = 1 - a;
        }
    } else {
        part.height = r.height * a;
        uv.height = a;
        if (fillOrigin == FillOrigin::Top) {
            part.y = r.y + r.height - part.height;
            uv.y = 1 - a;
        }
    }
    if (const Sprite* picture = sprite.Get())
        context.renderer.DrawSprite(picture, toScreen, part, color, false, false, uv);
    else
        context.renderer.FillRect(toScreen, part, color);
}

void Image::DrawRadial(UIDrawContext& context, const Affine2D& toScreen, RectF r, Color color) const {
    // A fan from the centre through the rectangle's outline: the ray where the fill starts, the
    // corners passed on the way, and the ray where it ends.
    Vec2 centre{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    Vec2 half{r.width * 0.5f, r.height * 0.5f};
    float start = 0;
    switch (fillOrigin) {
        case FillOrigin::Right:
            start = 0;
            break;
        case FillOrigin::Top:
            start = kPi * 0.5f;
            break;
        case FillOrigin::Left:
            start = kPi;
            break;
        case FillOrigin::Bottom:
            start = -kPi * 0.5f;
            break;
    }
    // Angles grow counter-clockwise because y points up, so a clockwise fill runs backwards.
    float direction = fillClockwise ? -1.0f : 1.0f;
    float sweep = 2 * kPi * fillAmount;
    // Finds where a ray from the centre leaves the rectangle: the nearer of its crossings with the
    // vertical and horizontal sides. A ray parallel to one pair of sides gets a huge distance for
    // it instead of a division by zero.
    auto onOutline = [&](float angle) {
        float c = std::cos(angle), s = std::sin(angle);
        float t = std::min(std::abs(c) > 1e-6f ? half.x / std::abs(c) : 1e30f,
                           std::abs(s) > 1e-6f ? half.y / std::abs(s) : 1e30f);
        return Vec2{centre.x + c * t, centre.y + s * t};
    };
    std::vector<std::pair<float, Vec2>> corners;
    for (Vec2 corner : {RectMax(r), Vec2{r.x + r.width, r.y}, RectMin(r), Vec2{r.x, r.y + r.height}}) {
        float angle = std::atan2(corner.y - centre.y, corner.x - centre.x);
        // How far round the fill the corner lies. fmod keeps the sign, so negative results are
        // lifted into 0 to 2π. In a square filling clockwise from the top, the top right corner
        // gives -(45° - 90°) = 45°.
        float along = std::fmod(direction * (angle - start), 2 * kPi);
        if (along < 0)
            along += 2 * kPi;
        // Corners on the first or last ray are skipped, as those points are added anyway.
        if (along > 1e-5f && along < sweep - 1e-5f)
            corners.emplace_back(along, corner);
    }
    // The fan needs its points in fill order. A quarter fill of that square goes top middle, top
    // right corner, right middle: two triangles.
    std::sort(corners.begin(), corners.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Vec2> outline{onOutline(start)};
    for (const auto& [along, corner] : corners)
        outline.push_back(corner);
    outline.push_back(onOutline(start + direction * sweep));

    std::vector<Vertex> vertices;
    std::vector<int> indices;
    auto add = [&](Vec2 local) {
        vertices.push_back(
            {toScreen.Apply(local), {(local.x - r.x) / r.width, (local.y - r.y) / r.height}, color});
    };
    add(centre);
    for (Vec2 p : outline)
        add(p);
    // Vertex 0 is the centre; each triangle joins it to two neighbouring outline points.
    for (int i = 1; i + 1 < static_cast<int>(vertices.size()); ++i) {
        indices.push_back(0);
        indices.push_back(i);
        indices.push_back(i + 1);
    }
    // The determinant is the change in area, so its root is the change in length: a uniform scale
    // of 2 gives 4, then 2. abs covers mirrored transforms.
    float scale = std::sqrt(std::abs(toScreen.Determinant()));
    context.renderer.DrawGeometry(sprite.Get(), {r.width * scale, r.height * scale}, vertices, indices);
}

}  // namespace engine
