#pragma once

// The creating and copying steps every concrete scene-node factory shares.
// Private to the factories (and their tests); included by their sources only.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVHackedPMRAutoTimer.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Application/QVSceneNodeFactoryT.h>
#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

/// Whether a transform node built now would carry the built-in
/// motion-to-forces behaviour: an application is running and its registry
/// holds the behaviour's factory.
inline bool QVBuiltInBehaviorIsAvailable()
{
    static constexpr KWUUID kMotionToForcesClassID{0xFFA79208u, 0x7E5F11D7u, 0xAAF70003u, 0x93D68F0Au};
    return theApp && theApp->factories && theApp->factories->findFactory(kMotionToForcesClassID);
}

/// Whether `prototype` no longer stands for a node built now. A transform
/// node takes its built-in behaviour when it is built, if an application is
/// running; a prototype built before there was one (or under one without the
/// behaviour's factory) must not hand that lack on to every later node, nor
/// one built under an application hand its behaviour on after it has gone.
template <class Node>
bool QVPrototypeIsStale(Node& prototype)
{
    if constexpr (std::is_base_of_v<QVTransformNode, Node>) {
        bool carries = false;
        for (QVBehavior* behavior : prototype.getBehaviors())
            if (dynamic_cast<QVMotionToForcesBehavior*>(behavior))
                carries = true;
        return carries != QVBuiltInBehaviorIsAvailable();
    } else {
        (void)prototype;
        return false;
    }
}

/// A new node of type Node with `name` and `objectID` (0: the next value of
/// the global object-ID counter), made as a copy of the factory's prototype.
///
/// The first call builds the prototype with the same name and ID and keeps
/// it in `prototype`, and builds it again when it no longer stands for a node
/// built now (QVPrototypeIsStale), so that what a factory hands out does not
/// depend on what the process did before; the copy is made through the factory's own virtual
/// `createCopy` with kQVCopyFromPrototype, so it starts with the prototype's
/// ID and then takes its own. A constructor that throws leaves the prototype
/// absent, and the next call tries again.
///
/// Both steps run inside a timer record (domain "Plexa Effect", unit
/// "milliseconds", threshold 1000) labelled "Create <class> <kind>" and
/// "Create copy of <class> <kind>", <class> being `className` (Node's class
/// name; null: "QVSceneNode") and <kind> "scene node".
template <class Node>
Node* QVCreateFromPrototype(QVFactory& factory, std::unique_ptr<Node>& prototype, const KWString& name,
                            std::uint32_t objectID, const char* className = nullptr)
{
    const std::string objectClass = className ? className : "QVSceneNode";
    if (prototype && QVPrototypeIsStale(*prototype))
        prototype.reset();
    if (!prototype) {
        const std::string label = "Create " + objectClass + " scene node";
        QVHackedPMRAutoTimer timer("Plexa Effect", label.c_str(), "milliseconds", 1000);
        auto made = std::make_unique<Node>(&factory, name, objectID);
        made->finishInitializing();
        prototype = std::move(made);
    }

    const std::string label = "Create copy of " + objectClass + " scene node";
    QVHackedPMRAutoTimer timer("Plexa Effect", label.c_str(), "milliseconds", 1000);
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

// The members of the prototype-copying scene-node factory.

template <class Node>
QVSceneNodeFactoryT<Node>::~QVSceneNodeFactoryT() = default;

template <class Node>
QVFactoryBase* QVSceneNodeFactoryT<Node>::create(const KWString& name, std::uint32_t objectID)
{
    if constexpr (std::is_constructible_v<Node, QVFactory*, const KWString&, std::uint32_t>)
        return QVCreateFromPrototype(*this, _prototype, name, objectID, texts().objectClassName);
    else
        return nullptr;
}

template <class Node>
QVFactoryBase* QVSceneNodeFactoryT<Node>::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<Node>(source, copyFlags, true);
}

template <class Node>
QVSceneNode* QVSceneNodeFactoryT<Node>::createNode(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVSceneNode*>(create(name, objectID));
}

template <class Node>
QVSceneNode* QVSceneNodeFactoryT<Node>::createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags)
{
    return QVCopySceneNode<Node>(source, copyFlags, false);
}

template <class Node>
QVSceneNode* QVSceneNodeFactoryT<Node>::createNodeInstance(QVSceneNode*)
{
    return nullptr;
}
