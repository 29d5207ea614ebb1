#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Behaviors/BasicMotion/QVFadeInOutBehavior.h>

/// Fades an audio track (or the master track) in at the start of the
/// behaviour's span and out at its end, through the Fade In/Fade Out
/// behaviour's node on the track's level. On any other node it does
/// nothing.
class BH_EXPORT QVAudioFadeInOutBehavior : public QVFadeInOutBehavior {
public:
    QVAudioFadeInOutBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAudioFadeInOutBehavior(const QVAudioFadeInOutBehavior& source, std::uint32_t copyFlags);
    ~QVAudioFadeInOutBehavior() override;

    /// On an audio track, failing that the master track: the channel
    /// behaviours' attach step and one fade node on the level, its only
    /// affected channel. Nothing at all for any other node.
    void didAddToNode(QVSceneNode* node) override;
};
