#pragma once

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <memory>

/// The framework's factory of one scene-node class Node that hands out
/// copies of a prototype: the first `create` builds a prototype Node, which
/// the factory keeps; every object it hands out is a copy of it, owned by the
/// caller. The texts record given to the constructor must outlive the factory
/// (a static one).
///
/// The member functions are defined in the factories' private
/// Factories/QVSceneNodePrototype.h; the source file of each named factory, which
/// sees Node's definition, instantiates the template for its Node once
/// (`template class QVSceneNodeFactoryT<Node>;`).
template <class Node>
class QV_EXPORT QVSceneNodeFactoryT : public QVCoreFactory<QVSceneNodeFactory> {
public:
    /// (texts, classID, parentID, flags).
    using QVCoreFactory<QVSceneNodeFactory>::QVCoreFactory;
    /// Deletes the prototype.
    ~QVSceneNodeFactoryT() override;

    /// A copy of the prototype with `name` and `objectID` (0: the next value
    /// of the global object-ID counter); builds the prototype on first use.
    /// Null when Node has no (factory, name, objectID) constructor (its
    /// factory then creates through forms of its own).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` (a Node) made with `copyFlags`, with copies of its
    /// behaviours and effects; null when the source is not a Node.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;

    /// As `create`.
    QVSceneNode* createNode(const KWString& name, std::uint32_t objectID) override;
    /// As `createCopy`, without behaviours and effects.
    QVSceneNode* createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags) override;
    /// Null: the type has no instances (so `createInstance` is null too).
    QVSceneNode* createNodeInstance(QVSceneNode* source) override;

private:
    std::unique_ptr<Node> _prototype;
};
