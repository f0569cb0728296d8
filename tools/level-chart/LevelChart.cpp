// Pictures for level designers: every level's rotation program through one cycle of its steps
// (angle and speed, pauses shaded, reversals marked), and the difficulty along the stages the
// game hands out (knife count, top speed, reversals, pre-placed knives). The catalogues are read
// through the game's own loader; whether they are valid is the content checker's business, so a
// catalogue that does not load is reported and nothing is drawn.
//
//   level-chart [--content DIR] [--out DIR] [--levels NAME] [--targets NAME]
//
// Writes DIR/levels.png and DIR/difficulty.png.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../sprite-sheet/BitmapFont.h"
#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "gameplay/LevelRecords.h"

namespace {

using Corvane::Level;
using Corvane::Obstacle;
using Corvane::Rotation;

// Lets a unique_ptr own a surface, so every early return in the drawing functions frees it.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Palette of the game's own look: night background, wood, steel, coin, danger.
constexpr unsigned kBackground = 0x1b1e3c;
constexpr unsigned kPanel = 0x262a4e;
constexpr unsigned kGrid = 0x3a3f6a;
constexpr unsigned kText = 0xffffff;
constexpr unsigned kMuted = 0x9aa5b1;
constexpr unsigned kAngle = 0xe3e8ee;
constexpr unsigned kSpeed = 0xf7c531;
constexpr unsigned kPause = 0x4a4f7a;
constexpr unsigned kReversal = 0xff5a5a;
constexpr unsigned kWood = 0xc98b4f;
constexpr unsigned kBoss = 0xb36bff;
constexpr unsigned kKnives = 0x43d17a;

// Colours are written 0xRRGGBB and split into bytes here: 0xf7c531 gives red 0xf7, green 0xc5 and
// blue 0x31. SDL clips the rectangle to the surface, so callers may draw over an edge.
void Fill(SDL_Surface* s, int x, int y, int w, int h, unsigned rgb) {
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(s, &r, SDL_MapRGB(s->format, (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff));
}

// Stamps small squares along the line, one step per pixel of the longer axis, so that no gaps
// appear. From (0,0) to (10,4) it takes 10 steps, moving 1 across and 0.4 down each time. At least
// one step is taken, which keeps the division below valid when both ends are the same point.
void Line(SDL_Surface* s, float x0, float y0, float x1, float y1, unsigned rgb, int thickness = 2) {
    const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)))));
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        Fill(s, static_cast<int>(std::lround(x0 + (x1 - x0) * t)) - thickness / 2,
             static_cast<int>(std::lround(y0 + (y1 - y0) * t)) - thickness / 2, thickness, thickness, rgb);
    }
}

// Dashes are 4 pixels long with 4 between them, and the last is cut at x1: a width of 10 gives one
// dash of 4 and one of 2.
void DashedHorizontal(SDL_Surface* s, int x0, int x1, int y, unsigned rgb) {
    for (int x = x0; x < x1; x += 8)
        Fill(s, x, y, std::min(4, x1 - x), 1, rgb);
}

void Text(SDL_Surface* s, const std::string& text, int x, int y, int scale = 2, unsigned rgb = kText) {
    BitmapFont::Draw(s, text, x, y, scale, rgb);
}

std::string Number(double v) {
    char buffer[32];
    // Values within 0.05 of a whole number lose their decimal: 2.96 is written "3", while 90.4
    // stays "90.4".
    std::snprintf(buffer, sizeof buffer, std::abs(v - std::round(v)) < 0.05 ? "%.0f" : "%.1f", v);
    return buffer;
}

// Degrees per second of one step at `u` (0..1 through the step), from the curve's slope.
float StepSpeed(const Rotation& step, float u) {
    // A step that takes no time has no speed to show, and the division at the end needs a time
    // above zero.
    if (step.Time() <= 0)
        return 0;
    const float h = 1e-3f;
    // The slope is measured across a small interval around u. At the ends the clamp makes it
    // one-sided: at u = 0 it runs from 0 to 0.001.
    const float a = std::clamp(u - h, 0.0f, 1.0f), b = std::clamp(u + h, 0.0f, 1.0f);
    const float slope = b > a ? (step.Curve().Evaluate(b) - step.Curve().Evaluate(a)) / (b - a) : 0;
    // The curve gives the share of the turn done, so its slope is scaled by the step's degrees and
    // divided by its seconds. With a slope of 1, 90 degrees in 2 seconds is 45 degrees per second.
    // The sign gives the direction.
    return step.Z() * slope / step.Time();
}

// What a stage asks of the player, as the charts show it.
struct Demands {
    int knives = 0;
    float topSpeed = 0;  // degrees per second, either way
    int reversals = 0;   // changes of direction in one cycle, the turn back to the first step included
    int pauses = 0;      // still steps in one cycle
};

// Sums up one cycle for both charts. Speed is sampled at 21 points of each step, both ends
// included, while direction comes from the sign of the step's total turn, not from the shape of
// its curve.
Demands Measure(const Level& level) {
    Demands d;
    d.knives = level.TotalKnife();
    const auto& steps = level.Rotations();
    int lastSign = 0, firstSign = 0;
    for (const Rotation& step : steps) {
        for (int i = 0; i <= 20; ++i)
            d.topSpeed = std::max(d.topSpeed, std::abs(StepSpeed(step, static_cast<float>(i) / 20.0f)));
        const int sign = step.Z() > 0 ? 1 : step.Z() < 0 ? -1 : 0;
        // A still step leaves lastSign as it was, so a pause neither hides nor creates a reversal:
        // forward, pause, back counts one, and forward, pause, forward counts none.
        if (sign == 0) {
            ++d.pauses;
            continue;
        }
        if (lastSign != 0 && sign != lastSign)
            ++d.reversals;
        if (firstSign == 0)
            firstSign = sign;
        lastSign = sign;
    }
    // The program repeats, so the last moving step is followed by the first. Forward then back
    // counts two reversals, one inside the cycle and this one; forward, back, forward also counts
    // two, both inside.
    if (firstSign != 0 && lastSign != firstSign && steps.size() > 1)
        ++d.reversals;
    return d;
}

// One level's panel: the angle reached and the speed through one cycle of its steps.
void DrawProgram(SDL_Surface* s, int x, int y, int w, int h, const std::string& title, const Level& level) {
    Fill(s, x, y, w, h, kPanel);
    Text(s, title, x + 12, y + 10);
    const Demands d = Measure(level);
    Text(s, std::to_string(d.knives) + " KNIVES  TOP " + Number(d.topSpeed) + " DEG/S  " +
                std::to_string(d.reversals) + " REVERSALS  " + std::to_string(d.pauses) + " PAUSES",
         x + 12, y + 30, 1, kMuted);
    // The plot leaves room for the scale labels on the left, the two text lines above and the time
    // labels below. A panel of 640 by 230 gets a plot of 564 by 158.
    const int px = x + 60, py = y + 48, pw = w - 76, ph = h - 72;
    Fill(s, px, py, pw, ph, kBackground);

    const auto& steps = level.Rotations();
    // The range starts at angle 0, where the cycle begins, and grows with the angle at the end of
    // each step. Steps of +90 and -120 reach 90 and then -30, so the range is -30 to 90.
    double cycle = 0, angle = 0, minAngle = 0, maxAngle = 0;
    // Starting at 1 keeps the speed scale from dividing by zero when every step is still.
    float topSpeed = 1;
    for (const Rotation& step : steps) {
        // Negative times count as zero here and in each pass below, so all passes agree on where a
        // step starts.
        cycle += std::max(0.0f, step.Time());
        angle += step.Z();
        minAngle = std::min(minAngle, angle);
        maxAngle = std::max(maxAngle, angle);
    }
    topSpeed = std::max(topSpeed, d.topSpeed);
    // Leaving here protects what follows, which divides by the cycle length and reads the first
    // step.
    if (steps.empty() || cycle <= 0) {
        Text(s, "STILL: NO ROTATION STEPS", px + 12, py + ph / 2 - 7);
        return;
    }
    // At least one degree, so a program made of pauses alone can still be scaled.
    const double span = std::max(1.0, maxAngle - minAngle);
    auto xAt = [&](double t) { return static_cast<float>(px + t / cycle * pw); };
    // Pixel rows grow downwards, so larger angles are subtracted from the bottom. The highest and
    // lowest angle lie 4 pixels inside the plot.
    auto angleY = [&](double a) { return static_cast<float>(py + ph - 4 - (a - minAngle) / span * (ph - 8)); };
    // Speed zero is at half height. Backward speeds go below it on the same scale, so both
    // directions can be compared.
    auto speedY = [&](double v) { return static_cast<float>(py + ph / 2.0 - v / topSpeed * (ph / 2.0 - 4)); };

    // Pauses first, so the traces draw over them.
    double t0 = 0;
    for (const Rotation& step : steps) {
        const double t1 = t0 + std::max(0.0f, step.Time());
        if (step.Z() == 0)
            Fill(s, static_cast<int>(xAt(t0)), py, std::max(1, static_cast<int>(xAt(t1) - xAt(t0))), ph, kPause);
        t0 = t1;
    }
    DashedHorizontal(s, px, px + pw, static_cast<int>(speedY(0)), kGrid);
    // Reversals: a red line where the direction flips (and at the end when the next cycle does).
    t0 = 0;
    // The rule for reversals is the one in Measure and has to stay in step with it, or the marks
    // would not add up to the count in the panel's heading.
    int lastSign = 0, firstSign = 0;
    for (const Rotation& step : steps) {
        const int sign = step.Z() > 0 ? 1 : step.Z() < 0 ? -1 : 0;
        if (sign != 0) {
            // The mark stands at the start of the step that moves the other way, so after a pause
            // it is at the pause's right edge.
            if (lastSign != 0 && sign != lastSign)
                Fill(s, static_cast<int>(xAt(t0)) - 1, py, 3, ph, kReversal);
            if (firstSign == 0)
                firstSign = sign;
            lastSign = sign;
        }
        t0 += std::max(0.0f, step.Time());
    }
    if (firstSign != 0 && lastSign != firstSign && steps.size() > 1)
        Fill(s, px + pw - 2, py, 3, ph, kReversal);

    // Here start is the time and base the angle at which the current step begins.
    double start = 0, base = 0;
    float lastX = xAt(0), lastAngleY = angleY(0), lastSpeedY = speedY(StepSpeed(steps.front(), 0));
    for (const Rotation& step : steps) {
        const float time = std::max(0.0f, step.Time());
        // Counting from 1 joins each step to the last point of the one before, so a sudden change
        // of speed between steps shows as a steep stroke rather than a gap.
        for (int i = 1; i <= 40; ++i) {
            const float u = static_cast<float>(i) / 40.0f;
            const float xNow = xAt(start + time * u);
            const float aNow = angleY(base + step.Z() * step.Curve().Evaluate(u));
            const float vNow = speedY(StepSpeed(step, u));
            // The angle is drawn after the speed, so it stays on top where the two cross.
            Line(s, lastX, lastSpeedY, xNow, vNow, kSpeed);
            Line(s, lastX, lastAngleY, xNow, aNow, kAngle);
            lastX = xNow;
            lastAngleY = aNow;
            lastSpeedY = vNow;
        }
        start += time;
        // The next step begins from this step's full turn, whatever value its curve ended on.
        base += step.Z();
    }
    Text(s, Number(maxAngle), x + 8, py, 1, kAngle);
    Text(s, Number(minAngle), x + 8, py + ph - 8, 1, kAngle);
    const std::string speed = Number(topSpeed);
    Text(s, std::string("+").append(speed), x + 8, py + 14, 1, kSpeed);
    Text(s, std::string("-").append(speed), x + 8, py + ph - 22, 1, kSpeed);
    Text(s, "0 S", px, py + ph + 6, 1, kMuted);
    const std::string end = Number(cycle) + " S";
    // The label's width is taken off, so it ends flush with the plot's right edge.
    Text(s, end, px + pw - BitmapFont::Width(end, 1), py + ph + 6, 1, kMuted);
}

// The result is passed up to main, where a failed write becomes exit code 1.
bool Save(SDL_Surface* s, const std::string& path) {
    if (IMG_SavePNG(s, path.c_str()) != 0) {
        std::fprintf(stderr, "level-chart: could not write %s: %s\n", path.c_str(), IMG_GetError());
        return false;
    }
    std::printf("level-chart: wrote %s (%dx%d)\n", path.c_str(), s->w, s->h);
    return true;
}

bool DrawLevels(const Corvane::LevelData& levels, const std::string& path) {
    // Holds pointers into the catalogue's own lists, so the catalogue must stay loaded and
    // unchanged while the picture is drawn. Ordinary levels come first, then the bosses, each
    // numbered from 0.
    std::vector<std::pair<std::string, const Level*>> all;
    for (std::size_t i = 0; i < levels.Levels().size(); ++i)
        all.emplace_back("LEVEL " + std::to_string(i) + " " + levels.Levels()[i].Name(), &levels.Levels()[i]);
    for (std::size_t i = 0; i < levels.BossLevels().size(); ++i)
        all.emplace_back("BOSS " + std::to_string(i) + " " + levels.BossLevels()[i].Name(), &levels.BossLevels()[i]);
    constexpr int kColumns = 2, kPanelW = 640, kPanelH = 230, kGap = 16, kHeader = 70;
    // Rounds up, so an odd last panel gets a row of its own: 7 levels need 4 rows.
    const int rows = static_cast<int>((all.size() + kColumns - 1) / kColumns);
    // Every panel brings one gap with it, and a last gap closes the right and lower edges. Seven
    // levels give 1328 by 1070 pixels. An empty catalogue still gets the height of one row.
    Surface s(SDL_CreateRGBSurfaceWithFormat(0, kColumns * (kPanelW + kGap) + kGap,
                                             kHeader + std::max(1, rows) * (kPanelH + kGap) + kGap, 32,
                                             SDL_PIXELFORMAT_ARGB8888));
    if (!s)
        return false;
    Fill(s.get(), 0, 0, s->w, s->h, kBackground);
    Text(s.get(), "ROTATION PROGRAMS: ONE CYCLE OF EACH LEVEL", kGap, 16, 3);
    Text(s.get(), "WHITE: ANGLE  YELLOW: SPEED  GREY: PAUSE  RED: REVERSAL", kGap, 46, 2, kMuted);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Panels fill row by row: the fourth, i = 3, goes to column 1 of row 1, at x 672 and y
        // 332.
        const int col = static_cast<int>(i) % kColumns, row = static_cast<int>(i) / kColumns;
        DrawProgram(s.get(), kGap + col * (kPanelW + kGap), kHeader + kGap + row * (kPanelH + kGap), kPanelW,
                    kPanelH, all[i].first, *all[i].second);
    }
    return Save(s.get(), path);
}

// A stage as the game hands it out: every fifth a boss, the others through the ordinary levels
// in order; past the end of a list the game draws at random, where the chart stops.
struct Stage {
    bool boss = false;
    // Points into the catalogue and is set for every stage that Stages returns.
    const Level* level = nullptr;
    int minKnives = 0, maxKnives = 0;  // pre-placed: the ordinary layout is drawn at random
};

// Without targets the stages are still built, and their counts of pre-placed knives stay 0.
std::vector<Stage> Stages(const Corvane::LevelData& levels, const Corvane::TargetData* targets) {
    std::vector<Stage> stages;
    // Has no end condition of its own: the index into each list keeps growing until one list is
    // used up.
    for (int n = 1;; ++n) {
        Stage stage;
        stage.boss = n % 5 == 0;
        // Here boss is the number of boss stages before stage n, and trunk the number of ordinary
        // ones. Stage 5 is boss 0, stage 6 is ordinary level 4 because four ordinary stages came
        // before it, and stage 10 is boss 1.
        const int boss = (n - 1) / 5, trunk = (n - 1) - boss;
        const auto& list = stage.boss ? levels.BossLevels() : levels.Levels();
        const int index = stage.boss ? boss : trunk;
        // The shorter list decides. With plenty of ordinary levels and two bosses, stage 15 asks
        // for boss 2, so the chart ends at stage 14.
        if (index >= static_cast<int>(list.size()))
            break;
        stage.level = &list[static_cast<std::size_t>(index)];
        if (targets) {
            // Boss layouts are used in turn and start again after the last: with three of them,
            // boss 5 takes layout 2. The check for an empty list also keeps the remainder from
            // dividing by zero.
            if (stage.boss && !targets->BossObstacles().empty()) {
                const Obstacle& o = targets->BossObstacles()[static_cast<std::size_t>(index) %
                                                             targets->BossObstacles().size()];
                stage.minKnives = stage.maxKnives = static_cast<int>(o.KnifeAngles().size());
            } else if (!stage.boss && !targets->Obstacles().empty()) {
                // A start value above any real count, which the first layout replaces. The list is
                // known not to be empty here, so it does not reach the chart.
                stage.minKnives = 1 << 30;
                for (const Obstacle& o : targets->Obstacles()) {
                    stage.minKnives = std::min(stage.minKnives, static_cast<int>(o.KnifeAngles().size()));
                    stage.maxKnives = std::max(stage.maxKnives, static_cast<int>(o.KnifeAngles().size()));
                }
            }
        }
        stages.push_back(stage);
    }
    return stages;
}

// For values without a range: with both ends equal, the bar is drawn solid and its label is a
// single number.
std::pair<double, double> Exactly(double v) {
    return {v, v};
}

bool DrawDifficulty(const Corvane::LevelData& levels, const Corvane::TargetData* targets, const std::string& path) {
    const std::vector<Stage> stages = Stages(levels, targets);
    constexpr int kLeft = 190, kBar = 34, kStripH = 170, kGap = 18, kHeader = 80;
    // One column of 34 pixels for each stage, and at least one: 20 stages give 190 + 680 + 40 =
    // 910 pixels. The surface below is made wider when the subtitle needs more.
    const int width = kLeft + std::max<int>(1, static_cast<int>(stages.size())) * kBar + 40;
    const std::string subtitle = "PURPLE: BOSS STAGE. " + std::to_string(stages.size()) +
                                 " STAGES FROM THE CATALOGUE. LATER ONES DRAW THEIR LEVEL AT RANDOM";
    Surface s(SDL_CreateRGBSurfaceWithFormat(0, std::max(width, BitmapFont::Width(subtitle, 2) + 40),
                                             kHeader + 4 * (kStripH + kGap) + 50, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!s)
        return false;
    Fill(s.get(), 0, 0, s->w, s->h, kBackground);
    Text(s.get(), "DIFFICULTY ALONG THE STAGES", 20, 16, 3);
    Text(s.get(), subtitle, 20, 50, 2, kMuted);

    struct Strip {
        const char* name;
        unsigned colour;
        std::function<std::pair<double, double>(const Stage&)> value;  // low and high end of the bar
    };
    // The order and number matter: the heading for index 3 belongs to the last entry, and the
    // picture's height and axis are worked out for four strips.
    const std::vector<Strip> strips = {
        {"KNIVES", kKnives, [](const Stage& st) { return Exactly(Measure(*st.level).knives); }},
        {"TOP SPEED DEG/S", kSpeed,
         [](const Stage& st) { return Exactly(Measure(*st.level).topSpeed); }},
        {"REVERSALS", kReversal,
         [](const Stage& st) { return Exactly(Measure(*st.level).reversals); }},
        {"PRE-PLACED", kWood, [](const Stage& st) { return std::pair<double, double>(st.minKnives, st.maxKnives); }},
    };
    for (std::size_t k = 0; k < strips.size(); ++k) {
        const int top = kHeader + static_cast<int>(k) * (kStripH + kGap);
        Fill(s.get(), 0, top, s->w, kStripH, kPanel);
        Text(s.get(), strips[k].name, 12, top + 10, 2, strips[k].colour);
        if (k == 3) {
            Text(s.get(), "KNIVES", 12, top + 30, 2, strips[k].colour);
            Text(s.get(), "OUTLINE: RANGE OF", 12, top + 60, 1, kMuted);
            Text(s.get(), "THE RANDOM LAYOUTS", 12, top + 72, 1, kMuted);
        }
        // Each strip is scaled to its own highest value. Starting at 1 avoids a division by zero
        // when all its values are 0, as with no targets.
        double highest = 1;
        for (const Stage& st : stages)
            highest = std::max(highest, strips[k].value(st).second);
        Text(s.get(), "0", kLeft - 24, top + kStripH - 20, 2, kMuted);
        Text(s.get(), Number(highest), kLeft - 12 - BitmapFont::Width(Number(highest), 2), top + 36, 2, kMuted);
        const int plotTop = top + 36, plotH = kStripH - 52;
        for (std::size_t i = 0; i < stages.size(); ++i) {
            const auto [low, high] = strips[k].value(stages[i]);
            const int x = kLeft + static_cast<int>(i) * kBar;
            const int base = plotTop + plotH;
            // Heights are shares of the strip's highest value. With a highest of 12 and 118 pixels
            // to draw in, a value of 6 is 59 pixels tall.
            const int yHigh = base - static_cast<int>(std::lround(high / highest * plotH));
            const int yLow = base - static_cast<int>(std::lround(low / highest * plotH));
            const unsigned colour = stages[i].boss ? kBoss : strips[k].colour;
            // A range (an ordinary stage's layout is drawn at random) shows its lowest count solid
            // and the rest up to its highest as an outline.
            Fill(s.get(), x + 4, yHigh, kBar - 8, 2, colour);
            Fill(s.get(), x + 4, yHigh, 2, base - yHigh, colour);
            Fill(s.get(), x + kBar - 6, yHigh, 2, base - yHigh, colour);
            // The solid part covers the outline completely when both ends are equal. It is at
            // least 2 pixels high, so a stage with a value of 0 still leaves a mark at the base.
            Fill(s.get(), x + 4, yLow, kBar - 8, std::max(2, base - yLow), colour);
            const std::string label = low < high ? Number(low) + "-" + Number(high) : Number(high);
            // A zero gets no number, since the base line already shows it.
            if (high > 0)
                Text(s.get(), label, x + 4, yHigh - 10, 1, kText);
        }
    }
    const int axis = kHeader + 4 * (kStripH + kGap) + 6;
    // Stage 1 and every fifth stage are numbered. The fifths are the bosses, so their numbers
    // share the colour of their bars.
    for (std::size_t i = 0; i < stages.size(); ++i)
        if (i == 0 || (i + 1) % 5 == 0)
            Text(s.get(), std::to_string(i + 1), kLeft + static_cast<int>(i) * kBar + 6, axis, 2,
                 stages[i].boss ? kBoss : kMuted);
    Text(s.get(), "STAGE", 12, axis, 2, kMuted);
    return Save(s.get(), path);
}

}  // namespace

int main(int argc, char** argv) {
    std::string root, out = ".", levelsName = "LevelData", targetsName = "TargetData";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option at the end of the line without its value falls through to the usage text, as
        // an unknown word does, and ends with exit code 2.
        if ((arg == "--content" || arg == "--out" || arg == "--levels" || arg == "--targets") && i + 1 < argc) {
            (arg == "--content" ? root : arg == "--out" ? out : arg == "--levels" ? levelsName : targetsName) =
                argv[++i];
        } else {
            std::fprintf(stderr, "usage: level-chart [--content DIR] [--out DIR] [--levels NAME] [--targets NAME]\n");
            return 2;
        }
    }
    // Without --content the directory is looked for two levels above the program, or in the
    // working directory if SDL cannot tell where the program is. SDL hands the path over to the
    // caller, who must free it, and freeing null is allowed.
    if (root.empty()) {
        char* base = SDL_GetBasePath();
        root = base ? std::string(base) + "../../content" : "content";
        SDL_free(base);
    }
    engine::Content::SetRoot(root);
    engine::Engine engine;
    // Taken just before loading, so errors logged while the engine started are not blamed on the
    // catalogues.
    const int errorsBefore = engine::Log::Count(engine::LogLevel::Error);
    auto levels = engine.GetAssets().Load<Corvane::LevelData>(levelsName);
    auto targets = engine.GetAssets().Load<Corvane::TargetData>(targetsName);
    // An error in either catalogue stops the program, even if the levels themselves were loaded.
    // Targets that are absent without an error are accepted and passed on as null.
    if (!levels || engine::Log::Count(engine::LogLevel::Error) > errorsBefore) {
        std::fprintf(stderr, "level-chart: the catalogues have errors (see above); run content-check\n");
        return 1;
    }
    // The second picture is tried only if the first was written. Both handles stay in scope until
    // main returns, so the raw pointers used for drawing remain valid.
    const bool ok = DrawLevels(*levels, out + "/levels.png") &&
                    DrawDifficulty(*levels, targets ? &*targets : nullptr, out + "/difficulty.png");
    return ok ? 0 : 1;
}
