#include <Talvex/CompositorObject/QVGroup.h>

#include <Talvex/CompositorObject/QVScene.h>

#include <algorithm>

QVGroup::QVGroup(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVElement(factory, name, objectID)
{
}

QVGroup::QVGroup(const QVGroup& source, std::uint32_t copyFlags)
    : QVElement(source, copyFlags), _dimensionType(source._dimensionType)
{
}

QVGroup::~QVGroup()
{
    while (!_descendants.empty()) {
        QVSceneNode* child = _descendants.front();
        removeDescendant(child);
        delete child;
    }
}

bool QVGroup::canHaveDescendants() const { return true; }

bool QVGroup::hasDescendants() const { return !_descendants.empty(); }

void QVGroup::insertDescendant(QVSceneNode* node, QVSceneNodeList::iterator at)
{
    node->setOwner(this);
    placeInList(_descendants, at, node);
    QVChannelFolder* root = getRootChannel();
    QVChannelBase* childRoot = node->getRootChannel();
    auto next = std::next(node->getListPosition());
    if (next != _descendants.end() && *next)
        root->insertDescendantBefore(childRoot, (*next)->getRootChannel());
    else
        root->push_back(childRoot);
    if (QVScene* scene = getScene()) {
        scene->registerNode(node);
        scene->addAllDependencies(node);
    }
    dirty();
}

void QVGroup::addDescendantAfter(QVSceneNode* node, QVSceneNode* sibling)
{
    if (!node)
        return;
    auto at = std::find(_descendants.begin(), _descendants.end(), sibling);
    insertDescendant(node, (sibling && at != _descendants.end()) ? std::next(at) : _descendants.begin());
}

void QVGroup::addDescendantBefore(QVSceneNode* node, QVSceneNode* sibling)
{
    if (!node)
        return;
    auto at = std::find(_descendants.begin(), _descendants.end(), sibling);
    insertDescendant(node, (sibling && at != _descendants.end()) ? at : _descendants.end());
}

void QVGroup::removeDescendant(QVSceneNode* node)
{
    auto at = std::find(_descendants.begin(), _descendants.end(), node);
    if (at == _descendants.end())
        return;
    if (QVScene* scene = getScene()) {
        scene->unregisterNode(node);
        scene->removeAllDependencies(node);
    }
    _descendants.erase(at);
    getRootChannel()->removeDescendant(node->getRootChannel());
    node->setOwner(nullptr);
    node->setScene(nullptr);
    node->setListPosition(QVSceneNodeList::iterator{});
    dirty();
}

void QVGroup::ungroupDescendants(bool)
{
    QVSceneNode* parent = getParent();
    QVScene* scene = getScene();
    while (!_descendants.empty()) {
        QVSceneNode* child = _descendants.front();
        removeDescendant(child);
        if (parent)
            parent->addDescendantBefore(child, this);
        else if (scene)
            scene->addRootNodeBefore(child, this);
        else
            delete child;
    }
}

bool QVGroup::hasLockedDescendant(bool recursive)
{
    for (QVSceneNode* child : _descendants) {
        if (!child)
            continue;
        if (child->isLocked(false))
            return true;
        if (recursive)
            if (auto* group = dynamic_cast<QVGroup*>(child); group && group->hasLockedDescendant(true))
                return true;
    }
    return false;
}

void QVGroup::getUnlockedDescendants(bool recursive, std::vector<std::uint32_t>& ids, std::uint32_t& selectAfterID)
{
    for (QVSceneNode* child : _descendants) {
        if (!child || child->isLocked(false))
            continue;
        auto* group = dynamic_cast<QVGroup*>(child);
        if (group && group->hasLockedDescendant(false)) {
            if (recursive)
                group->getUnlockedDescendants(true, ids, selectAfterID);
            continue;
        }
        ids.push_back(child->getInstanceID());
    }
}

int QVGroup::getDimensionType() const { return _dimensionType; }
void QVGroup::setDimensionType(int type, bool) { _dimensionType = type; }
void QVGroup::setToDefaultDimensionType(bool) {}
bool QVGroup::is360Group() const { return getDimensionType() == kDimension360; }
bool QVGroup::isFlattened() const { return getDimensionType() == kDimension2D; }

bool QVGroup::shouldLockToCamera(bool render360) const
{
    if (getDimensionType() == kDimension2D)
        return !getParent() || !dynamic_cast<const QVGroup*>(getParent());
    return render360 && getDimensionType() == kDimension360;
}

void QVGroup::setFixedSizeDefaults(std::uint32_t, std::uint32_t) {}
bool QVGroup::partitionsWorld() const { return false; }
bool QVGroup::containsActiveLights(const QVGroup*) { return false; }
bool QVGroup::containsActiveShadowLights(const QVGroup*) { return false; }
