#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace Corvane {

class KnifeBehavior;
class TargetBehaviour;

// A player for end-to-end tests and unattended runs: it plays the real game through injected
// taps, like a person would. It throws only when the target's turn will have brought free rim
// under the arrival point (straight below the centre, rim angle 90) by the time the knife gets
// there: it follows the target's rotation program step by step to know where every stuck knife
// will be on each frame of the flight, and keeps the flying knife clear of them by a safe angle
// at the rim. It throws at the last clear moment before the arrival point reaches a stuck knife,
// so the knives pack tightly and leave room on a target that only swings to and fro. Told to
// fail, it waits instead until the throw is certain to meet a stuck knife.
class TestPlayer : public engine::Component {
public:
    // Throw into a stuck knife instead of onto free rim.
    bool failOnPurpose = false;
    // Degrees either side of the arrival point, at the rim, kept free of stuck knives on top of
    // what the knives' widths need.
    float safeAngle = 0.5f;
    // Where the taps land, as fractions of the screen from the bottom-left corner.
    engine::Vec2 tapPoint{0.5f, 0.3f};

    // Taps made so far.
    int Throws() const { return throws; }
    // Whether the last judgement could follow the rotation program (else it went by the
    // measured turning speed, with a wider margin).
    bool FollowsProgram() const { return modelValid; }

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Update() override;

private:
    void Track(TargetBehaviour* target);
    // The target's local angle after this many more tween passes.
    float AngleAfter(int passes) const;
    // Smallest gap, in world units, between the flying knife and a stuck one over the flight of
    // a tap made `delay` frames from now; negative when they would overlap.
    float Clearance(const TargetBehaviour& target, const KnifeBehavior& knife, int delay);
    void Tap();

    engine::Ref<TargetBehaviour> trackedTarget;
    // Where the target is in its program: the step, the passes it has run, its start angle.
    int stepIndex = 0;
    int stepPasses = 0;
    float stepStart = 0;
    bool modelValid = false;
    float lastAngle = 0;
    float angularSpeed = 0;  // degrees per second, measured
    float lastScale = 0;
    int steadyFrames = 0;
    // Frames the waiting knife has had a clear way without being thrown.
    int clearFrames = 0;
    std::vector<float> angles;  // scratch: predicted angles by pass
    bool releasePending = false;
    engine::Ref<KnifeBehavior> tappedKnife;
    int throws = 0;
};

}  // namespace Corvane
