/*
 * Puts a single fade curve node on the level channel of an audio track or the master track. The
 * fade itself comes from the base class; the constructors only pass their arguments on, and
 * attaching is the one step that differs.
 */
#include "QVAudioFadeInOutBehavior.h"

#include <Behaviors/BasicMotion/QVFadeInOutCurveNode.h>

#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>

#include <paramlink/QVChannelDecibel.h>

QVAudioFadeInOutBehavior::QVAudioFadeInOutBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVFadeInOutBehavior(factory, name, objectID)
{
}

QVAudioFadeInOutBehavior::QVAudioFadeInOutBehavior(const QVAudioFadeInOutBehavior& source, std::uint32_t copyFlags)
    : QVFadeInOutBehavior(source, copyFlags)
{
}

QVAudioFadeInOutBehavior::~QVAudioFadeInOutBehavior() = default;

void QVAudioFadeInOutBehavior::didAddToNode(QVSceneNode* node)
{
    QVChannel* level = nullptr;
    if (auto* track = dynamic_cast<QVAudioTrack*>(node))
        level = &track->getLevelChannel();
    else if (auto* master = dynamic_cast<QVAudioMasterTrack*>(node))
        level = &master->getLevelChannel();
    // This test has to come before the attach step, or a node without a level would be left half
    // attached.
    if (!level)
        return;
    // The channel behaviours' attach step, not the opacity fade's.
    QVChannelBehavior::didAddToNode(node);
    auto* curveNode = new QVFadeInOutCurveNode(this, level);
    level->appendCurveProcessingNode(curveNode);
    didAddCurveNode(curveNode);
    setAffectedChannel(level);
}
