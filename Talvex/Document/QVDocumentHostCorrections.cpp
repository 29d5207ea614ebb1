#include <Talvex/Document/QVDocumentHostCorrections.h>

#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelAspectRatioFootage.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <kernwell/KWRect.h>

#include <cmath>
#include <set>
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

template <class T>
std::vector<T*> nodesOfKind(QVScene& scene)
{
    std::vector<T*> nodes;
    for (auto it = scene.begin_t<T>(); it != scene.end_t<T>(); ++it)
        if (*it)
            nodes.push_back(*it);
    return nodes;
}

// The host stores its own interpretation of footage pixels: the items take
// the media's again (0: as the media says).
void resetFootagePixelAspectRatios(QVScene& scene)
{
    for (QVFootage* footage : nodesOfKind<QVFootage>(scene))
        footage->getPixelAspectRatioChannel().setValue(kCMTimeZero, 0.0);
}

// The host writes one track per use of a source: the first track of each
// source stays, the later ones go once the walk is over. A track that names
// no source has nothing to be a duplicate of and stays.
void deleteDuplicateAudioTracks(QVScene& scene)
{
    std::set<std::uint32_t> seen;
    std::vector<QVAudioTrack*> duplicates;
    for (QVAudioTrack* track : nodesOfKind<QVAudioTrack>(scene)) {
        const std::uint32_t source = track->getSourceObjectID();
        if (source != 0 && !seen.insert(source).second)
            duplicates.push_back(track);
    }
    for (QVAudioTrack* track : duplicates) {
        track->removeFromLinked();
        track->deleteThis(track->getRootChannel());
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
    resetFootagePixelAspectRatios(*scene);
    if (level == 3)
        return;
    const bool wide = level == 1 && isHostWideFormat(*scene);
    if (wide && isFourThirds(scene->getSettings().pixelAspectRatio))
        scene->getSettings().pixelAspectRatio = 1.5;
    for (QVTransformNode* node : nodesOfKind<QVTransformNode>(*scene)) {
        negateChannel(node->getRotationChannel().getZ());
        if (level != 1)
            continue;
        if (auto* element = dynamic_cast<QVElement*>(node); element && element->isFourCornerPinned())
            shiftCorners(*element);
        if (wide && isFourThirds(node->getPixelAspectRatio()))
            node->setPixelAspectRatio(1.5);
    }
    if (level == 1)
        deleteDuplicateAudioTracks(*scene);
}

} // namespace qvHostCorrections
