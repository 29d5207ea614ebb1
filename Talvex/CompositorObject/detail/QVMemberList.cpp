#include <Talvex/CompositorObject/detail/QVMemberList.h>

#include <Talvex/CompositorObject/QVScene.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactory.h>

#include <algorithm>

namespace qvMemberList {
namespace {

bool isChildOf(const QVChannelFolder& folder, const QVChannelBase* channel)
{
    const auto& children = folder.getChildren();
    return channel && std::find(children.begin(), children.end(), channel) != children.end();
}

void adopt(QVSceneNode& holder, QVSceneNode* node, QVSceneNodeList::iterator at)
{
    node->setOwner(&holder);
    QVSceneNode::placeInList(holder.descendantList(), at, node);
    if (QVScene* scene = holder.getScene()) {
        scene->registerNode(node);
        scene->addAllDependencies(node);
    }
    holder.dirty();
}

} // namespace

void addAfter(QVSceneNode& holder, QVSceneNode* node, QVSceneNode* sibling)
{
    if (!node)
        return;
    QVSceneNodeList& members = holder.descendantList();
    auto found = sibling ? std::find(members.begin(), members.end(), sibling) : members.end();
    QVChannelFolder* root = holder.getRootChannel();
    QVChannelBase* siblingRoot = sibling ? sibling->getRootChannel() : nullptr;
    if (isChildOf(*root, siblingRoot))
        root->insertDescendantAfter(node->getRootChannel(), siblingRoot);
    else
        root->push_front(node->getRootChannel());
    adopt(holder, node, found != members.end() ? std::next(found) : members.begin());
}

void addBefore(QVSceneNode& holder, QVSceneNode* node, QVSceneNode* sibling)
{
    if (!node)
        return;
    QVSceneNodeList& members = holder.descendantList();
    auto found = sibling ? std::find(members.begin(), members.end(), sibling) : members.end();
    QVChannelFolder* root = holder.getRootChannel();
    QVChannelBase* siblingRoot = sibling ? sibling->getRootChannel() : nullptr;
    if (isChildOf(*root, siblingRoot))
        root->insertDescendantBefore(node->getRootChannel(), siblingRoot);
    else
        root->push_back(node->getRootChannel());
    adopt(holder, node, found);
}

void remove(QVSceneNode& holder, QVSceneNode* node)
{
    if (!node)
        return;
    QVSceneNodeList& members = holder.descendantList();
    auto found = std::find(members.begin(), members.end(), node);
    if (found != members.end()) {
        QVScene* scene = holder.getScene();
        if (scene) {
            scene->unregisterNode(node);
            scene->removeAllDependencies(node);
        }
        members.erase(found);
        node->setOwner(nullptr);
        if (scene)
            node->setScene(nullptr);
        node->setListPosition(QVSceneNodeList::iterator{});
        holder.dirty();
    }
    holder.getRootChannel()->removeDescendant(node->getRootChannel());
}

void deleteMembers(QVSceneNode& holder)
{
    QVSceneNodeList& members = holder.descendantList();
    while (!members.empty()) {
        QVSceneNode* member = members.front();
        remove(holder, member);
        delete member;
    }
}

void copyMembers(QVSceneNode& holder, const QVSceneNode& source, std::uint32_t copyFlags)
{
    for (QVSceneNode* member : source.descendantList()) {
        QVFactory* factory = member ? member->getFactory() : nullptr;
        if (!factory)
            continue;
        auto* copy = dynamic_cast<QVSceneNode*>(factory->createCopy(const_cast<QVSceneNode*>(member), copyFlags));
        if (!copy)
            continue;
        holder.getRootChannel()->push_back(copy->getRootChannel());
        copy->setOwner(&holder);
        QVSceneNode::placeInList(holder.descendantList(), holder.descendantList().end(), copy);
        if (QVScene* scene = holder.getScene()) {
            scene->registerNode(copy);
            scene->addAllDependencies(copy);
        }
    }
}

void replaceCopiedFolder(QVChannelFolder& parent, QVChannelFolder& folder)
{
    if (QVChannelBase* clone = parent.getChildWithID(folder.getID())) {
        parent.insertDescendantBefore(&folder, clone);
        parent.deleteDescendant(clone);
    } else {
        parent.push_back(&folder);
    }
}

} // namespace qvMemberList
