#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVElement.h>

#include <cstdint>
#include <vector>

/// An element holding other scene nodes (the base of layers): its descendants
/// in order, whose root channels its root channel holds in the same order.
class QV_EXPORT QVGroup : public QVElement {
public:
    /// Dimension types.
    enum : int { kDimension2D = 0, kDimension3D = 1, kDimension360 = 2 };

    QVGroup(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVGroup(const QVGroup& source, std::uint32_t copyFlags);
    /// Deletes its descendants.
    ~QVGroup() override;

    // --- Descendants ------------------------------------------------------------------------

    bool canHaveDescendants() const override;
    /// At least one child.
    bool hasDescendants() const override;
    /// Inserts after the sibling (at the front when it is null or absent),
    /// mirrors the order in the channel folder, becomes the node's owner,
    /// registers the node with the group's scene and adds its dependencies,
    /// and marks the group changed.
    void addDescendantAfter(QVSceneNode* node, QVSceneNode* sibling) override;
    /// Likewise before the sibling; at the end when it is null or absent.
    void addDescendantBefore(QVSceneNode* node, QVSceneNode* sibling) override;
    /// Takes the node out (it is not deleted) and unregisters it.
    void removeDescendant(QVSceneNode* node) override;
    /// Moves every child, first to last, to just before the group in its
    /// parent (or among the scene's root nodes).
    virtual void ungroupDescendants(bool keepInPlace);
    bool hasLockedDescendant(bool recursive);
    void getUnlockedDescendants(bool recursive, std::vector<std::uint32_t>& ids, std::uint32_t& selectAfterID);

    // --- Dimension type and pixel aspect --------------------------------------------------------

    /// 0 2D, 1 3D, 2 360.
    virtual int getDimensionType() const;
    virtual void setDimensionType(int type, bool notify);
    virtual void setToDefaultDimensionType(bool ignorePreference);
    bool is360Group() const;
    virtual bool isFlattened() const;
    virtual bool shouldLockToCamera(bool render360) const;
    void setFixedSizeDefaults(std::uint32_t width, std::uint32_t height);
    /// True while the group does not flatten (3D groups partition the world).
    bool partitionsWorld() const override;
    bool containsActiveLights(const QVGroup* asking);
    bool containsActiveShadowLights(const QVGroup* asking);

private:
    void insertDescendant(QVSceneNode* node, QVSceneNodeList::iterator at);

    int _dimensionType = kDimension2D;
};
