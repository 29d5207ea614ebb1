/*
 * Moves nodes in and out of a holder's member list while keeping the list, the holder's root
 * channel tree and the scene's registration in step. The two insertions pick a position and share
 * one routine, which places the root channel and the list entry inside a single joinNode call.
 * Removal takes the node out of both trees first and out of the scene afterwards, and deleting the
 * members is built on it. Copying and reading append at the end, so the order of the source or the
 * stream carries over.
 */
#include <Talvex/CompositorObject/detail/QVMemberList.h>
#include <Talvex/CompositorObject/QVSceneTreeLock.h>

#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryCopy.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace qvMemberList {
namespace {

// Looks at direct children only, and answers false for a null channel, so callers can pass the
// root of a missing sibling without a test of their own.
bool isChildOf(const QVChannelFolder& folder, const QVChannelBase* channel)
{
    const auto& children = folder.getChildren();
    return channel && std::find(children.begin(), children.end(), channel) != children.end();
}

// Joins a member: its channel by `placeChannel`, itself into the list at
// `at`, both in one edit after the node is registered.
void adopt(QVSceneNode& holder, QVSceneNode* node, QVSceneNodeList::iterator at,
           const std::function<void()>& placeChannel)
{
    QVScene* scene = holder.joinNode(node, [&] {
        placeChannel();
        QVSceneNode::placeInList(holder.descendantList(), at, node);
    });
    // Dependencies belong to the scene, so a holder for which joinNode answers null has none to
    // add; the holder is dirtied either way.
    if (scene)
        scene->addAllDependencies(node);
    holder.dirty();
}

// The member elements' names and attributes.
constexpr std::uint32_t kMlSceneNodeElement = 62;
constexpr std::uint32_t kMlAttrName = 110;
constexpr std::uint32_t kMlAttrID = 111;
constexpr std::uint32_t kMlAttrFactoryID = 113;

// With an application that has its factories, creation goes through it; otherwise the class is
// looked up in the factory registry directly. There the cast gives null both for an unknown class
// and for a factory that makes something other than scene nodes, so the caller must expect null.
QVSceneNode* mlCreateNodeOfClass(const KWUUID& classID, const KWString& name, std::uint32_t id)
{
    if (theApp && theApp->factories)
        return theApp->createSceneNode(classID, name, id);
    auto* factory = dynamic_cast<QVSceneNodeFactory*>(QVFactories::getInstance().findFactory(classID));
    return factory ? factory->createNode(name, id) : nullptr;
}

} // namespace

void addAfter(QVSceneNode& holder, QVSceneNode* node, QVSceneNode* sibling)
{
    if (!node)
        return;
    QVSceneNodeList& members = holder.descendantList();
    // A null sibling and one that is not a member both end up as end(), and the code below treats
    // them alike.
    auto found = sibling ? std::find(members.begin(), members.end(), sibling) : members.end();
    QVChannelFolder* root = holder.getRootChannel();
    // The root goes where the node goes in the list: beside the sibling's
    // only when the sibling is a member.
    QVChannelBase* siblingRoot = found != members.end() ? sibling->getRootChannel() : nullptr;
    // With members A, B and sibling A, the position is std::next(A), which is B, and the list
    // becomes A, N, B. Without a usable sibling it is begin(), giving N, A, B. The end() test also
    // keeps std::next from stepping past the end.
    adopt(holder, node, found != members.end() ? std::next(found) : members.begin(), [&] {
        // A sibling can be in the list while its root is not a direct child of the holder's root;
        // the new root then goes to the front, although the list entry still follows the sibling.
        if (isChildOf(*root, siblingRoot))
            root->insertDescendantAfter(node->getRootChannel(), siblingRoot);
        else
            root->push_front(node->getRootChannel());
    });
}

void addBefore(QVSceneNode& holder, QVSceneNode* node, QVSceneNode* sibling)
{
    if (!node)
        return;
    QVSceneNodeList& members = holder.descendantList();
    auto found = sibling ? std::find(members.begin(), members.end(), sibling) : members.end();
    QVChannelFolder* root = holder.getRootChannel();
    QVChannelBase* siblingRoot = found != members.end() ? sibling->getRootChannel() : nullptr;
    // No case is needed for a missing sibling, unlike in addAfter: found is then end(), which is
    // already the append position. With members A, B and sibling B the list becomes A, N, B.
    adopt(holder, node, found, [&] {
        if (isChildOf(*root, siblingRoot))
            root->insertDescendantBefore(node->getRootChannel(), siblingRoot);
        else
            root->push_back(node->getRootChannel());
    });
}

void remove(QVSceneNode& holder, QVSceneNode* node)
{
    if (!node)
        return;
    QVSceneNodeList& members = holder.descendantList();
    auto found = std::find(members.begin(), members.end(), node);
    if (found != members.end()) {
        // Out of the trees first: a build on another thread no longer meets
        // the node while it leaves the scene.
        {
            // The inner braces end this edit before the scene calls below, so it covers only the
            // list and channel changes.
            QVSceneTreeEdit edit;
            members.erase(found);
            holder.getRootChannel()->removeDescendant(node->getRootChannel());
        }
        QVScene* scene = holder.getScene();
        if (scene) {
            scene->unregisterNode(node);
            scene->removeAllDependencies(node);
        }
        node->setOwner(nullptr);
        if (scene)
            node->setScene(nullptr);
        // The erase above invalidated the iterator to this entry, so the node must not go on
        // holding it as its position.
        node->setListPosition(QVSceneNodeList::iterator{});
        holder.dirty();
        return;
    }
    // For a node that is not a member only the channel link is cut: its owner and scene stay as
    // they are, and the holder is not dirtied here.
    holder.getRootChannel()->removeDescendant(node->getRootChannel());
}

void deleteMembers(QVSceneNode& holder)
{
    QVSceneNodeList& members = holder.descendantList();
    // The front is read afresh on each pass because remove erases that entry, which also brings
    // the loop to its end. The member is deleted only after remove has taken it out of the list,
    // the channel tree and the scene.
    while (!members.empty()) {
        QVSceneNode* member = members.front();
        remove(holder, member);
        delete member;
    }
}

void copyMembers(QVSceneNode& holder, const QVSceneNode& source, std::uint32_t copyFlags)
{
    for (QVSceneNode* member : source.descendantList()) {
        auto* copy = QVFactoryCopyAs<QVSceneNode>(const_cast<QVSceneNode*>(member), copyFlags);
        // A member whose copy comes back null is left out, so the holder may gain fewer members
        // than the source has; the others keep their order.
        if (!copy)
            continue;
        // The same steps as in adopt, at the end of the list, but without its call to
        // holder.dirty().
        QVScene* scene = holder.joinNode(copy, [&] {
            holder.getRootChannel()->push_back(copy->getRootChannel());
            QVSceneNode::placeInList(holder.descendantList(), holder.descendantList().end(), copy);
        });
        if (scene)
            scene->addAllDependencies(copy);
    }
}

void writeMembers(QVSceneNode& holder, KWSerializerWriteStream& stream, const KWScope* scope, bool c,
                  NotSavedMember notSaved)
{
    // The scope is pushed once for the whole list; the loop has no early return, so the pop below
    // matches it.
    stream.pushScope(scope);
    for (QVSceneNode* member : holder.descendantList()) {
        if (!member)
            continue;
        if (member->getRootChannel()->testFlag(kQVChannelFlagNotSaved)) {
            if (notSaved == NotSavedMember::Leave)
                continue;
            std::fprintf(stderr, "\nBOGUS: Footage marked as don't save for '%s'\n\n",
                         member->getName().toUTF8().c_str());
        }
        member->writeHeader(stream, false);
        member->writeBody(stream, false, true, c);
        stream.endElement();
    }
    stream.popScope();
}

// True means the element was dealt with here, even if no node came of it; false means its scope or
// tag is not one this list reads, and nothing has been taken from the stream.
bool readMember(QVSceneNode& holder, KWSerializerReadStream& stream, KWStreamElement& element, const KWScope* scope,
                std::uint32_t classElement, const KWUUID& classID)
{
    if (element.getScopeTable() != scope)
        return false;
    const std::uint32_t tag = element.getTag();
    if (tag != kMlSceneNodeElement && tag != classElement)
        return false;
    KWString name;
    std::uint32_t id = 0;
    stream.getAttributeAsString(element, kMlAttrName, name);
    stream.getAttributeAsUInt32(element, kMlAttrID, id);
    // An element that is not admitted still answers true: it is a member's element, though no node
    // is made for it.
    if (!QVScene::admitObjectRead(stream))
        return true;
    QVSceneNode* node = nullptr;
    KWString why;
    if (tag == kMlSceneNodeElement) {
        std::uint32_t factoryID = 0;
        stream.getAttributeAsUInt32(element, kMlAttrFactoryID, factoryID);
        // The cast gives null for an unknown number and for a factory of another kind alike; the
        // reason noted below tells these apart from a factory that made no node.
        auto* factory = dynamic_cast<QVSceneNodeFactory*>(QVFactories::getInstance().lookupFactory(factoryID));
        node = factory ? QVFxGenerator::createNodeForElement(*factory, stream, element, name, id) : nullptr;
        if (!node)
            why = KWString::ssprintf("factory %u %s", factoryID,
                                     factory ? "made no node" : "is not a known scene-node factory");
    } else {
        node = mlCreateNodeOfClass(classID, name, id);
        if (!node)
            why = KWString("its class is not available");
    }
    // The holder may not be in a scene yet while it is being read. Its members are then not
    // registered here, and a skipped element is reported to the scene being read instead.
    QVScene* scene = holder.getScene();
    if (!node) {
        // Nobody reads the element then: its content must not reach the
        // holder's own channels.
        if (QVScene* reporting = scene ? scene : QVScene::getSceneBeingRead())
            reporting->noteSkippedElement(element.getLineNumber(),
                                          KWString::ssprintf("\"%s\" \"%s\" in \"%s\" skipped: %s",
                                                             element.getName().c_str(), name.toUTF8().c_str(),
                                                             holder.getName().toUTF8().c_str(),
                                                             why.toUTF8().c_str()),
                                          tag == kMlSceneNodeElement);
        stream.skip();
        return true;
    }
    // Without an ID (a damaged file) the node keeps the fresh one it was
    // made with.
    if (id != 0)
        node->getRootChannel()->setID(id);
    // The ID from the element is already set at this point, so the registration below meets the
    // node with its final ID.
    node->setOwner(&holder);
    QVSceneNode::placeInList(holder.descendantList(), holder.descendantList().end(), node);
    holder.getRootChannel()->push_back(node->getRootChannel());
    node->getRootChannel()->resetFlag(kQVChannelFlagNameUnset);
    if (scene) {
        scene->registerNode(node);
        scene->addAllDependencies(node);
    }
    // Comes last, so that the node has its owner, its place and its registration before its
    // content is read.
    stream.pushHandler(node);
    return true;
}

// The clone marks the position, so it is deleted only after the folder stands before it: X, clone,
// Y becomes X, folder, clone, Y and then X, folder, Y. The folder must not be in the parent yet,
// as the lookup by ID could then find the folder itself and delete it.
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
