#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Application/QVCoreFactory.h>

#include <cstdint>
#include <memory>

class TXTextLayout;

/// Makes text layers: the first `create` builds a prototype TXTextLayout, which
/// the factory keeps; every object it hands out is a copy of it, owned by the
/// caller.
class TX_EXPORT TXTextLayout_Factory : public QVCoreFactory<QVSceneNodeFactory> {
public:
    TXTextLayout_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    /// Deletes the prototype.
    ~TXTextLayout_Factory() override;

    /// The registered singleton (null until the text framework is registered).
    static TXTextLayout_Factory* _instance;

    /// A copy of the prototype with `name` and `objectID` (0: the next value
    /// of the global object-ID counter); builds the prototype on first use.
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` (a TXTextLayout) made with `copyFlags`, with copies of
    /// its behaviours and effects; null when the source is not a TXTextLayout.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;

    /// As `create`.
    QVSceneNode* createNode(const KWString& name, std::uint32_t objectID) override;
    /// As `createCopy`, without behaviours and effects.
    QVSceneNode* createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags) override;
    /// Null: text layers have no instances.
    QVSceneNode* createNodeInstance(QVSceneNode* source) override;

private:
    std::unique_ptr<TXTextLayout> _prototype;
};
