#pragma once

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

/// Drives one channel from the level of an audio source.
class QV_EXPORT QVAudioBehavior : public QVSingleChannelBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVAudioBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVAudioBehavior(const QVAudioBehavior& source, std::uint32_t copyFlags);
    ~QVAudioBehavior() override;
};
