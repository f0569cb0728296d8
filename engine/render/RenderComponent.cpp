#include "engine/render/RenderComponent.h"

namespace engine {

namespace {
std::uint64_t nextCreationSerial = 1;
std::vector<RenderComponent*>& LiveList() {
    static std::vector<RenderComponent*> list;
    return list;
}
}  // namespace

RenderComponent::RenderComponent() : creationSerial(nextCreationSerial++) {}

RenderComponent::~RenderComponent() {
    // Normally gone already through OnDisable; this covers objects dropped without hooks.
    Unlist();
}

const std::vector<RenderComponent*>& RenderComponent::Live() {
    return LiveList();
}

void RenderComponent::OnEnable() {
    if (liveSlot != static_cast<std::size_t>(-1))
        return;
    auto& list = LiveList();
    liveSlot = list.size();
    list.push_back(this);
}

void RenderComponent::OnDisable() {
    Unlist();
}

void RenderComponent::Unlist() {
    if (liveSlot == static_cast<std::size_t>(-1))
        return;
    auto& list = LiveList();
    // Swap-remove: the renderer sorts every frame, so the list order does not matter.
    list[liveSlot] = list.back();
    list[liveSlot]->liveSlot = liveSlot;
    list.pop_back();
    liveSlot = static_cast<std::size_t>(-1);
}

}  // namespace engine
