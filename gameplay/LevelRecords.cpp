/*
 * Binds the members of each content record to named fields that the content loader visits. The
 * three catalogues, which are registered as data assets, hold lists of the plain records. Ranges
 * are declared next to the fields whose values must stay within limits.
 */
#include "gameplay/LevelRecords.h"

#include <limits>

#include "engine/core/Registry.h"
#include "engine/render/Sprite.h"

namespace Corvane {

namespace {
// Leaves the upper end of a range open, so that only the lower bound restricts the value.
constexpr int kIntMax = std::numeric_limits<int>::max();
}

void Knife::VisitFields(engine::FieldVisitor& v) {
    v.Field("_id", _id);
    v.Field("_name", _name);
    v.Field("_image", _image);
    // A negative price would pay the player for unlocking.
    v.Field("_coinPrice", _coinPrice, engine::Range(0, kIntMax));
}

void Target::VisitFields(engine::FieldVisitor& v) {
    v.Field("_name", _name);
    v.Field("_image", _image);
    v.Field("_breakPS", _breakPS);
    v.Field("_hittedSoundId", _hittedSoundId);
    v.Field("_breakSoundId", _breakSoundId);
}

// The angles carry no range because placement puts them through sine and cosine: 450 lands where
// 90 does.
void Obstacle::VisitFields(engine::FieldVisitor& v) {
    v.Field("applePossibility", applePossibility, engine::Range(0, 1));
    v.Field("appleAngles", appleAngles);
    v.Field("knifeAngles", knifeAngles);
}

void Rotation::VisitFields(engine::FieldVisitor& v) {
    v.Field("time", time, engine::Range(0, 3));
    v.Field("z", z, engine::Range(-180, 180));
    v.Field("curve", curve);
}

void Level::VisitFields(engine::FieldVisitor& v) {
    v.Field("_name", _name);
    // With no knife to throw the stage could never be cleared.
    v.Field("_totalKnife", _totalKnife, engine::Range(1, kIntMax));
    v.Field("_rotations", _rotations);
}

void KnifeData::VisitFields(engine::FieldVisitor& v) {
    v.Field("_knives", _knives);
}

void TargetData::VisitFields(engine::FieldVisitor& v) {
    v.Field("_trunks", _trunks);
    v.Field("_bosses", _bosses);
    v.Field("_obstacles", _obstacles);
    v.Field("_bossObstacles", _bossObstacles);
}

void LevelData::VisitFields(engine::FieldVisitor& v) {
    v.Field("_levels", _levels);
    v.Field("_bossLevels", _bossLevels);
}

// Only the catalogues are registered; a Knife, Target, Obstacle or Level exists solely as a value
// inside one of their lists.
ENGINE_REGISTER_DATA_ASSET(KnifeData);
ENGINE_REGISTER_DATA_ASSET(TargetData);
ENGINE_REGISTER_DATA_ASSET(LevelData);

}  // namespace Corvane
