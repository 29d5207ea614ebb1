/*
 * Declares the bridge between the generic factory interface and scene nodes: the three overrides
 * narrow the source type and call the pure virtuals, which a concrete factory supplies.
 */
#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVFactory.h>

class QVSceneNode;

/// Factories of scene-node types: the generic create operations forward to
/// the node operations.
class QV_EXPORT QVSceneNodeFactory : public QVFactory {
public:
    using QVFactory::QVFactory;
    ~QVSceneNodeFactory() override;

    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    virtual QVSceneNode* createNode(const KWString& name, std::uint32_t objectID) = 0;
    // Implementations must accept a null source, since createCopy forwards the result of its cast
    // unchecked.
    virtual QVSceneNode* createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags) = 0;
    virtual QVSceneNode* createNodeInstance(QVSceneNode* source) = 0;
};
