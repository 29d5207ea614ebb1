/*
 * A rotoshape kept as a mask: building and copying go straight to the base class, and the activity
 * test answers no at once while the parent's masks-off flag is set, even if isMask() is false.
 */
#include <Talvex/CompositorObject/QVRotoMask.h>

QVRotoMask::QVRotoMask(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVRotoshape(factory, name, objectID)
{
}

QVRotoMask::QVRotoMask(const QVRotoMask& source, std::uint32_t copyFlags)
    : QVRotoshape(source, copyFlags)
{
}

QVRotoMask::~QVRotoMask() = default;

bool QVRotoMask::isActiveAtTime(const CMTime& t, bool checkAncestors, bool checkSolo, bool checkEnabled) const
{
    if (const QVSceneNode* owner = getParent(); owner && owner->testNodeFlag(kQVSceneNodeMasksOff))
        return false;
    return QVRotoshape::isActiveAtTime(t, checkAncestors, checkSolo, checkEnabled);
}
