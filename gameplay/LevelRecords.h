#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/content/Assets.h"
#include "engine/core/Fields.h"

namespace engine {
class Sprite;
}

// The play state. Changed only by the game manager; the game screen, the controller and the
// knives read it.
enum class GameState : std::int32_t {
    IDLE = 0,   // no stage in play: home, after quitting, while the level-bonus popup is up
    PLAY = 1,   // a stage is in play: taps throw knives, stuck knives count
    PAUSE = 2,  // halted by the player, or after a failed throw while the level-failed popup is up
};

namespace Corvane {

// The authored content of the game: knives of the collection, targets, obstacle layouts and
// levels with their rotation programs, held in three catalogues (KnifeData, TargetData,
// LevelData) that the game manager references and hands out. Everything here is read-only
// once loaded; VisitFields exists for the content loader alone.

// One knife of the collection. Its Id keys the unlock ("knife_<id>") and the active-knife
// setting; the catalogue must hold a knife with Id 1, the one every player starts with.
class Knife {
public:
    int Id() const { return _id; }
    // Authoring label; not shown.
    const std::string& Name() const { return _name; }
    // The thrown knife's sprite and the picture on the home, game and collection screens.
    const engine::AssetRef<engine::Sprite>& Image() const { return _image; }
    // Coins needed to unlock it in the collection.
    int CoinPrice() const { return _coinPrice; }

    void VisitFields(engine::FieldVisitor& v);

private:
    int _id = 0;
    std::string _name;
    engine::AssetRef<engine::Sprite> _image;
    int _coinPrice = 0;  // coins, >= 0
};

// The picture, break effect and sounds of one target: a trunk or a boss.
class Target {
public:
    // Authoring label; not read.
    const std::string& Name() const { return _name; }
    const engine::AssetRef<engine::Sprite>& Image() const { return _image; }
    // Particle effect template played where the target breaks; empty plays nothing.
    const engine::AssetRef<engine::Template>& BreakPS() const { return _breakPS; }
    // Sound for a stuck knife while knives remain; empty means "trunk_hitted".
    const std::string& HittedSoundId() const { return _hittedSoundId; }
    // Sound for the last stuck knife; empty means "trunk_hitted_last".
    const std::string& BreakSoundId() const { return _breakSoundId; }

    void VisitFields(engine::FieldVisitor& v);

private:
    std::string _name;
    engine::AssetRef<engine::Sprite> _image;
    engine::AssetRef<engine::Template> _breakPS;
    std::string _hittedSoundId;
    std::string _breakSoundId;
};

// What already sits on the target's rim when a stage starts. Angles are in degrees: 0 right of
// the centre, 90 straight below it (where thrown knives arrive), growing clockwise on screen.
class Obstacle {
public:
    // Chance in [0, 1] that the apples are placed: they are when this is greater than a uniform
    // draw from [0, 1], so 0 never places them.
    float ApplePossibility() const { return applePossibility; }
    // One apple per entry.
    const std::vector<float>& AppleAngles() const { return appleAngles; }
    // One knife already stuck per entry; placed on every stage that uses the layout.
    const std::vector<float>& KnifeAngles() const { return knifeAngles; }

    void VisitFields(engine::FieldVisitor& v);

private:
    float applePossibility = 0;
    std::vector<float> appleAngles;
    std::vector<float> knifeAngles;
};

// One step of a rotation program: turn by Z degrees from the angle reached, over Time seconds.
class Rotation {
public:
    // Seconds, in [0, 3].
    float Time() const { return time; }
    // Degrees in [-180, 180], added to the current angle; positive turns counter-clockwise.
    float Z() const { return z; }
    // Fraction of the turn done at each normalised time 0..1 of the step.
    const engine::AnimationCurve& Curve() const { return curve; }

    void VisitFields(engine::FieldVisitor& v);

private:
    float time = 2;
    float z = 0;
    // A step authored without a curve turns at a steady rate; an empty curve would read 0 at
    // every time and leave the target still for the whole step.
    engine::AnimationCurve curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
};

// The knives and the rotation program of one stage.
class Level {
public:
    // The designer's label (charts, --level); the game never shows it.
    const std::string& Name() const { return _name; }
    // Knives the player throws in the stage; also the icons of the knife counter. At least 1.
    int TotalKnife() const { return _totalKnife; }
    // Run in a loop by the target; empty leaves it still.
    const std::vector<Rotation>& Rotations() const { return _rotations; }

    void VisitFields(engine::FieldVisitor& v);

private:
    std::string _name;  // authoring label only
    int _totalKnife = 1;
    std::vector<Rotation> _rotations;
};

// Knife catalogue (content/data/KnifeData.json): every knife in display order.
class KnifeData : public engine::DataAsset {
public:
    const std::vector<Knife>& Knives() const { return _knives; }
    void VisitFields(engine::FieldVisitor& v) override;

private:
    std::vector<Knife> _knives;
};

// Target catalogue (content/data/TargetData.json). Ordinary stages draw a trunk and a layout at
// random; boss stage i shows Bosses[i] with BossObstacles[i], so those two lists are at least as
// long as LevelData's BossLevels.
class TargetData : public engine::DataAsset {
public:
    const std::vector<Target>& Trunks() const { return _trunks; }
    const std::vector<Target>& Bosses() const { return _bosses; }
    const std::vector<Obstacle>& Obstacles() const { return _obstacles; }
    const std::vector<Obstacle>& BossObstacles() const { return _bossObstacles; }
    void VisitFields(engine::FieldVisitor& v) override;

private:
    std::vector<Target> _trunks;
    std::vector<Target> _bosses;
    std::vector<Obstacle> _obstacles;
    std::vector<Obstacle> _bossObstacles;
};

// Level catalogue (content/data/LevelData.json). Ordinary levels are played in order until the
// list is used up, then at random; boss levels likewise.
class LevelData : public engine::DataAsset {
public:
    const std::vector<Level>& Levels() const { return _levels; }
    const std::vector<Level>& BossLevels() const { return _bossLevels; }
    void VisitFields(engine::FieldVisitor& v) override;

private:
    std::vector<Level> _levels;
    std::vector<Level> _bossLevels;
};

// Whoever holds the knife catalogue for the running game: the game manager. The inventory finds
// it in the scene to count the unlocked knives, without a dependency on the manager itself.
class KnifeCatalogueOwner {
public:
    virtual ~KnifeCatalogueOwner() = default;
    // The catalogue's knives in display order; empty when no catalogue is configured.
    virtual const std::vector<Knife>& GetAllKnives() const = 0;
};

}  // namespace Corvane
