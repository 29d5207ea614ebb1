/*
 * Tells whether an active light, or an active light with shadows, exists outside the asking group.
 * Root lights are tried first; then the other root groups search themselves, except those that
 * partition the world. The first hit ends the search, and both public queries share it.
 */
#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>

namespace {

bool sceneHasOutsideLights(const QVScene& scene, const QVGroup* asking, bool shadowLightsOnly)
{
    auto& roots = const_cast<QVScene&>(scene).getRootNodes();
    const CMTime now = scene.getCurrentTime();
    for (QVSceneNode* node : roots) {
        auto* light = dynamic_cast<QVLight*>(node);
        if (!light || !light->isActiveAtTime(now, true, true, true))
            continue;
        // Activity is asked at the scene's current time, shadows at time zero.
        if (!shadowLightsOnly || light->getShadowFolder().hasShadows(kCMTimeZero))
            return true;
    }
    for (QVSceneNode* node : roots) {
        auto* group = dynamic_cast<const QVGroup*>(node);
        if (!group || group == asking || group->partitionsWorld())
            continue;
        if (shadowLightsOnly ? group->containsActiveShadowLights(asking) : group->containsActiveLights(asking))
            return true;
    }
    return false;
}

} // namespace

bool QVScene::containsActiveLights(const QVGroup* group) const { return sceneHasOutsideLights(*this, group, false); }

bool QVScene::containsActiveShadowLights(const QVGroup* group) const
{
    return sceneHasOutsideLights(*this, group, true);
}
