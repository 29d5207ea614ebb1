#include "NewProjectRange.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/KWTimeRange.h>

#include <cstdint>

namespace plexa {

void setNewProjectRange(QVDocument& document)
{
    QVScene* scene = document.getScene();
    if (!scene)
        return;
    QVSceneSettings& settings = scene->getSettings();
    const std::uint32_t frames = QVDocumentDefaultDurationInFrames(
        QVPreferenceManager::Instance()->getDefaultProjectDurInFrames(settings.frameRate));
    const KWTimeRange range{kCMTimeZero, CMTimeMultiply(scene->getFrameDuration(), std::int32_t(frames))};
    scene->setTimeRange(range);
    scene->setPlayRange(range);
    // The range gives the count back through a division that may land just
    // below it: the count is the one asked for.
    settings.duration = frames;
}

} // namespace plexa
