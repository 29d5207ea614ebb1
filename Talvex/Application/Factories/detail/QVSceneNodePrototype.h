#pragma once

// The creating and copying steps every concrete scene-node factory shares.
// Private to the factories (and their tests); included by their sources only.

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactory.h>

#include <cstdint>
#include <memory>

/// A new node of type Node with `name` and `objectID` (0: the next value of
/// the global object-ID counter), made as a copy of the factory's prototype.
///
/// The first call builds the prototype with the same name and ID and keeps
/// it in `prototype`; the copy is made through the factory's own virtual
/// `createCopy` with kQVCopyFromPrototype, so it starts with the prototype's
/// ID and then takes its own. A constructor that throws leaves the prototype
/// absent, and the next call tries again.
template <class Node>
Node* QVCreateFromPrototype(QVFactory& factory, std::unique_ptr<Node>& prototype, const KWString& name,
                            std::uint32_t objectID)
{
    if (!prototype) {
        auto made = std::make_unique<Node>(&factory, name, objectID);
        made->finishInitializing();
        prototype = std::move(made);
    }

    std::unique_ptr<Node> copy(static_cast<Node*>(factory.createCopy(prototype.get(), kQVCopyFromPrototype)));
    QVChannelObjectRootBase* root = copy->getRootChannel();
    root->setID(objectID != 0 ? objectID : QVChannelBase::nextID());
    root->setName(name, false);
    copy->didCreateCopyForCopyOnWrite();
    return copy.release();
}

/// A copy of `source` made by Node's copying constructor with `copyFlags`;
/// with `withBehaviorsEffects` the source's behaviours and effects are cloned
/// onto it. Null when the source is null or not a Node.
template <class Node>
Node* QVCopySceneNode(QVFactoryBase* source, std::uint32_t copyFlags, bool withBehaviorsEffects)
{
    auto* from = dynamic_cast<Node*>(source);
    if (!from)
        return nullptr;
    auto copy = std::make_unique<Node>(*from, copyFlags);
    if (withBehaviorsEffects)
        copy->cloneBehaviorsEffects(*from, copyFlags);
    return copy.release();
}
