#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Application/QVCoreFactory.h>

/// Makes sequence behaviours; copies by the copying constructor.
class TX_EXPORT TXSequenceBehavior_Factory : public QVCoreBehaviorFactory<QVChannelBehaviorFactory> {
public:
    TXSequenceBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~TXSequenceBehavior_Factory() override;

    /// The registered factory (null until the text framework is registered).
    static TXSequenceBehavior_Factory* _instance;

    QVBehavior* createBehavior(const KWString& name, std::uint32_t objectID) override;
    /// Null unless `source` is a TXSequenceBehavior.
    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override;
};
