#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <cstdint>

/// The base of the materials that shade 3D objects: an editable object made
/// by a material factory, with its identity on its root channel folder.
class QV_EXPORT QVMaterialBase : public QVObjectManipulator {
public:
    /// objectID 0 draws the next value of the global object-ID counter.
    QVMaterialBase(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// With kQVCopyNewID in `copyFlags` the copy draws a new object ID, else
    /// it keeps the source's.
    QVMaterialBase(const QVMaterialBase& source, std::uint32_t copyFlags);
    ~QVMaterialBase() override;

    /// Does nothing: a material's channels are complete once it is built.
    void finishInitializing() override;

    QVChannelObjectRoot* getRootChannel() const override;

private:
    QVChannelObjectRoot _rootChannel;
};

