#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVFactory.h>

class QVBehavior;
class QVChannelBase;

/// Factories of behaviour types. The applies-to identifier names the
/// scene-node type a behaviour of this type may be added to (all zero: any).
class QV_EXPORT QVBehaviorFactory : public QVFactory {
public:
    QVBehaviorFactory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo);
    ~QVBehaviorFactory() override;

    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    virtual QVBehavior* createBehavior(const KWString& name, std::uint32_t objectID) = 0;
    virtual QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) = 0;
    virtual QVBehavior* createBehaviorInstance(QVBehavior* source) = 0;
    virtual KWString longDescription() const = 0;
    /// Every channel.
    virtual bool canApplyToChannel(QVChannelBase* channel) const;

    const KWUUID& getAppliesTo() const { return _appliesTo; }

private:
    KWUUID _appliesTo;
};
