/*
 * Shows leaderboard lines in an overlay built from a template. The first Show builds the overlay
 * and keeps references to its root and to a hidden prototype row; each Show then clones rows as
 * needed and fills them in. Closing goes through the owner, while Hide destroys the overlay and
 * clears the references, so the next Show builds it anew.
 */
#include "services/LeaderboardOverlayView.h"

#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIText.h"
#include "services/ServicesOverlay.h"

namespace services {

namespace {

engine::Text* Label(engine::SceneObject* row, const char* part) {
    return ServicesOverlay::Part<engine::Text>(row, LeaderboardOverlayView::kTemplate, part);
}

}  // namespace

// Looks up the parts that Build and Show use, without creating a view. A part added there belongs
// here too.
void LeaderboardOverlayView::CheckTemplate() {
    auto prototype = engine::Engine::Current().GetAssets().Load<engine::Template>(kTemplate);
    engine::SceneObject* root = prototype ? prototype->Root() : nullptr;
    if (!root)
        return;  // reported by the loader
    ServicesOverlay::Part<engine::Button>(root, kTemplate, "Panel/Close");
    if (engine::SceneObject* row = ServicesOverlay::FindPart(root, kTemplate, "Panel/Rows/Row")) {
        Label(row, "Title");
        Label(row, "Score");
    }
    ServicesOverlay::FindPart(root, kTemplate, "Panel/SignedIn");
    ServicesOverlay::FindPart(root, kTemplate, "Panel/SignedOut");
}

LeaderboardOverlayView::LeaderboardOverlayView(LocalGameServices& owner) : owner(owner) {}

LeaderboardOverlayView::~LeaderboardOverlayView() {
    // Hide needs the current engine, which may already be gone when the view is destroyed.
    if (engine::Engine::HasCurrent())
        Hide();
}

bool LeaderboardOverlayView::Build() {
    engine::SceneObject* built = ServicesOverlay::Build(kTemplate);
    if (!built)
        return false;
    auto* close = ServicesOverlay::Part<engine::Button>(built, kTemplate, "Panel/Close");
    engine::SceneObject* prototype = ServicesOverlay::FindPart(built, kTemplate, "Panel/Rows/Row");
    if (!close || !prototype) {
        // Without a way out or a place for the scores the view is of no use.
        engine::Engine::Current().Destroy(built);
        return false;
    }
    // Both callbacks hold a bare `this`, so the built overlay must not outlive the view; the
    // destructor's Hide sees to that while an engine exists.
    close->AddListener([this] { owner.CloseLeaderboards(); });
    built->AddComponent<OverlayBackKey>()->onBack = [this] { owner.CloseLeaderboards(); };
    prototype->SetActive(false);
    // The template's own score text stands in for a missing score; a score of 0 is still shown as
    // "0".
    if (auto* score = Label(prototype, "Score"))
        noScore = score->GetText();
    root = built;
    rowPrototype = prototype;
    rows.clear();
    return true;
}

bool LeaderboardOverlayView::Show(const std::vector<LeaderboardLine>& lines, bool signedIn) {
    if (!root && !Build())
        return false;
    engine::SceneObject* prototype = rowPrototype.Get();
    if (!prototype)
        return false;

    // Rows are added but not removed while the overlay is up: going from three lines to two hides
    // the third row, and a later third line uses it again.
    while (rows.size() < lines.size()) {
        engine::SceneObject* row =
            engine::Engine::Current().Instantiate(*prototype, prototype->GetTransform()->Parent());
        row->SetName("Row_" + lines[rows.size()].name);
        // The clone comes from a prototype that Build made inactive.
        row->SetActive(true);
        rows.emplace_back(row);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        engine::SceneObject* row = rows[i].Get();
        if (!row)
            continue;
        row->SetActive(i < lines.size());
        if (i >= lines.size())
            continue;
        if (auto* title = Label(row, "Title"))
            title->SetText(lines[i].title);
        if (auto* score = Label(row, "Score"))
            score->SetText(lines[i].score ? std::to_string(*lines[i].score) : noScore);
    }
    if (auto* in = ServicesOverlay::FindPart(root.Get(), kTemplate, "Panel/SignedIn"))
        in->SetActive(signedIn);
    if (auto* out = ServicesOverlay::FindPart(root.Get(), kTemplate, "Panel/SignedOut"))
        out->SetActive(!signedIn);
    return true;
}

// May be called when nothing is shown; it then only clears the references.
void LeaderboardOverlayView::Hide() {
    if (engine::SceneObject* o = root.Get()) {
        o->SetActive(false);
        engine::Engine::Current().Destroy(o);
    }
    root.Reset();
    rowPrototype.Reset();
    rows.clear();
}

}  // namespace services
