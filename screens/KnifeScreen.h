#pragma once

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/core/Object.h"
#include "framework/GamePool.h"
#include "framework/Popup.h"
#include "framework/ScreenLayout.h"
#include "gameplay/LevelRecords.h"

namespace engine {
class Button;
class Image;
class SceneObject;
class ScrollView;
class Text;
class Transform;
}  // namespace engine

namespace Corvane {

class KnifeItemView;

// The knife collection ("knife_screen", opened from the home screen): every knife of the
// catalogue in a grid, a large display of the selected knife with two turning sun-ray
// decorations behind it, the count of unlocked knives, and one of two buttons: unlock the
// selected knife for its price, or use it in play. Locked knives have the locked look (a dark
// fill cut to the knife's shape). Not having the coins leads to the free gift.
class KnifeScreen : public Pellmoor::ScreenLayout {
public:
    // One grid cell (a template whose root carries a KnifeItemView).
    engine::AssetRef<engine::Template> itemViewTemplate;
    // Parent of the grid cells.
    engine::Ref<engine::Transform> itemContainer;
    // Scrolls the grid inside its panel when the catalogue has more rows than the panel shows;
    // optional.
    engine::Ref<engine::ScrollView> gridScroll;
    engine::Ref<engine::Text> textKnifeCounter;
    engine::Ref<engine::Text> textItemPrice;
    engine::Ref<engine::Text> textUseItem;
    // The use button's label for a knife not in use and for the one in use, and the notice when
    // the coins fall short (authored, for translations).
    std::string useLabel = "USE";
    std::string inUseLabel = "IN USE";
    std::string notEnoughCoinsNotice = "Not Enough Coins";
    engine::Ref<engine::Button> btnUnlockKnife;
    engine::Ref<engine::Button> btnUseKnife;
    // Bound to going back to the previous screen.
    engine::Ref<engine::Button> btnBack;
    // The large picture; carries a sprite mask for the locked look.
    engine::Ref<engine::Image> imgKnifeDisplay;
    // The locked look of the large picture, drawn through its mask.
    engine::Ref<engine::Image> imgMaskedKnife;
    engine::Ref<engine::SceneObject> sunrays1;
    engine::Ref<engine::SceneObject> sunrays2;

    engine::Image* ImgKnifeDisplay() const;
    void SetImgKnifeDisplay(engine::Image* image);

    void Initialize() override;
    void Show(bool back, bool immediate) override;
    void Hide(bool back, bool immediate) override;

    // Rebuilds the grid from the catalogue and shows the knife in use.
    void UpdateUI();
    void DisplayKnife(const Knife& data);
    // The click callback of every cell; `data` holds the cell's Knife.
    void OnItemSelected(int index, const std::any& data);
    void OnUnlockKnifeButtonClicked();
    void OnMessagePopupClosed(bool cancelled, const Pellmoor::PopupData& outData);
    void OnUseKnifeButtonClicked();
    void OnBackButtonClicked();
    // Adds 500 coins; for a control the layout may bind to it.
    void AddApple();
    // Starts or stops the sun rays and the pulsing of the display. At most one tween runs on
    // each of the three objects however often it is asked to start.
    void AnimateDisplay(bool animate);

    // The cells shown, in catalogue order.
    const std::vector<engine::Ref<KnifeItemView>>& KnifeItems() const { return knifeItems; }
    const std::optional<Knife>& SelectedKnife() const { return selectedKnife; }

    void VisitFields(engine::FieldVisitor& v) override;

private:
    engine::SceneObject* DisplayObject() const;
    void ShowGridFromTheTop();

    // The catalogue as last shown.
    std::vector<Knife> knives;
    std::optional<GamePool> knifeItemPool;
    std::vector<engine::Ref<KnifeItemView>> knifeItems;
    std::optional<Knife> selectedKnife;
};

}  // namespace Corvane
