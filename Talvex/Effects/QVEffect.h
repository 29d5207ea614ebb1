#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVObjectManipulator.h>

#include <cstdint>

/// The base of every filter applied to a scene node: an editable object made
/// by an effect factory. Its identity (object ID and name) lives on its root
/// channel folder; `finishInitializing` finishes that folder.
class QV_EXPORT QVEffect : public QVObjectManipulator {
public:
    /// objectID 0 draws the next value of the global object-ID counter.
    QVEffect(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// With kQVCopyNewID in `copyFlags` the copy draws a new object ID, else
    /// it keeps the source's.
    QVEffect(const QVEffect& source, std::uint32_t copyFlags);
    ~QVEffect() override;
};
