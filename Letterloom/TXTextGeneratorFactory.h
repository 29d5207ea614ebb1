#pragma once

// The factory of a text generator class: the first create builds a
// prototype, which the factory keeps; every node it hands out is a copy of
// it (with the generator's own channel folder), owned by the caller. Private
// to the generator families' registration sources and their tests.

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextGenerator.h>

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/Application/Factories/QVSceneNodePrototype.h>

#include <cstdint>
#include <memory>

template <class Generator>
class TXTextGeneratorFactory : public QVCoreFactory<QVSceneNodeFactory> {
public:
    TXTextGeneratorFactory(const QVCoreFactoryTexts& texts, const KWUUID& classID, const KWUUID& parentID,
                           std::uint32_t flags)
        : QVCoreFactory<QVSceneNodeFactory>(texts, classID, parentID, flags)
    {
    }
    ~TXTextGeneratorFactory() override = default;

    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override
    {
        return QVCreateFromPrototype(*this, _prototype, name, objectID);
    }
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override
    {
        return QVCopySceneNode<Generator>(source, copyFlags, true);
    }
    QVSceneNode* createNode(const KWString& name, std::uint32_t objectID) override
    {
        return dynamic_cast<QVSceneNode*>(create(name, objectID));
    }
    QVSceneNode* createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags) override
    {
        return QVCopySceneNode<Generator>(source, copyFlags, false);
    }
    /// Null: generators have no instances.
    QVSceneNode* createNodeInstance(QVSceneNode*) override { return nullptr; }

private:
    std::unique_ptr<Generator> _prototype;
};
