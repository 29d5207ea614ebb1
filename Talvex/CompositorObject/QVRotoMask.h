#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

/// A shape used as a mask of another element.
class QV_EXPORT QVRotoMask : public QVRotoshape {
public:
    QVRotoMask(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRotoMask(const QVRotoMask& source, std::uint32_t copyFlags);
    ~QVRotoMask() override;

    /// Never while the owner has its masks switched off (node flag 4);
    /// otherwise as a rotoshape.
    bool isActiveAtTime(const CMTime& t, bool checkAncestors = false, bool checkSolo = false,
                        bool checkEnabled = true) const override;
};
