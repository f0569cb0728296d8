// The content checker's part for the local stand-ins: their configuration and the templates
// they draw, read as the stand-ins read them.
#include "engine/content/ContentCheck.h"
#include "engine/core/SceneObject.h"
#include "services/AdOverlayView.h"
#include "services/LeaderboardOverlayView.h"
#include "services/ServicesConfig.h"

namespace services {

namespace {

void CheckServicesContent(engine::ContentErrors& errors) {
    ServicesConfig::Load(ServicesConfig::kFile, errors);
    AdOverlayView::CheckTemplates();
    LeaderboardOverlayView::CheckTemplate();
}

}  // namespace

ENGINE_REGISTER_CONTENT_CHECK("services", CheckServicesContent);

}  // namespace services
