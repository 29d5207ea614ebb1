#include <Talvex/Document/QVDocumentHostCorrections.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <kernwell/KWRect.h>

#include <cmath>
#include <vector>

namespace qvHostCorrections {

namespace {

// Every value the channel holds (keys, initial, default) through f.
template <class F>
void mapChannel(QVChannel& channel, F f)
{
    if (QVCurve* curve = channel.getCurve())
        for (const QVKeyframe& key : curve->getKeyframes())
            curve->setKeyframeValue(key.handle, f(key.value));
    channel.setDefaultValue(f(channel.getDefaultValue()));
    channel.setInitialValue(f(channel.getInitialValue()));
}

bool isFourThirds(double ratio)
{
    return std::fabs(ratio - 4.0 / 3.0) < 1e-7;
}

bool isHostWideFormat(const QVScene& scene)
{
    const QVSceneSettings& settings = scene.getSettings();
    return settings.width == 1280 && settings.height == 1080;
}

// The corners of a four-corner pinned element are stored relative to the
// origin of its image bounds in files of the host editor.
void shiftCorners(QVElement& element)
{
    QVRenderState state(kCMTimeZero);
    KWRect<double> bounds;
    element.getImageBoundsWithEffectsAndCrop(&bounds, state);
    const double x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    const double shifts[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    QVChannelQuad& corners = element.getFourCornerChannel();
    for (std::uint32_t i = 0; i < 4; ++i) {
        QVChannelPosition& corner = corners.getCorner(i);
        offsetChannel(corner.getX(), -shifts[i][0]);
        offsetChannel(corner.getY(), -shifts[i][1]);
    }
}

} // namespace

void offsetChannel(QVChannel& channel, double delta)
{
    mapChannel(channel, [delta](double v) { return v + delta; });
}

void negateChannel(QVChannel& channel)
{
    mapChannel(channel, [](double v) { return -v; });
}

void correctScene(QVScene* scene, std::uint32_t level)
{
    if (!scene || level < 1 || level > 3)
        return;
    // Footage items keep no pixel-aspect-ratio channel of their own yet:
    // nothing to reset for them.
    if (level == 3)
        return;
    const bool wide = level == 1 && isHostWideFormat(*scene);
    if (wide && isFourThirds(scene->getSettings().pixelAspectRatio))
        scene->getSettings().pixelAspectRatio = 1.5;
    std::vector<QVTransformNode*> nodes;
    for (auto it = scene->begin_t<QVTransformNode>(); it != scene->end_t<QVTransformNode>(); ++it)
        if (*it)
            nodes.push_back(*it);
    for (QVTransformNode* node : nodes) {
        negateChannel(node->getRotationChannel().getZ());
        if (level != 1)
            continue;
        if (auto* element = dynamic_cast<QVElement*>(node); element && element->isFourCornerPinned())
            shiftCorners(*element);
        if (wide && isFourThirds(node->getPixelAspectRatio()))
            node->setPixelAspectRatio(1.5);
    }
}

} // namespace qvHostCorrections
