#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Application/QVCoreFactory.h>

/// Makes first-generation text sequence behaviours; copies by the copying
/// constructor. Projects name it by TXTextSequenceBehavior::kFactoryID.
class TX_EXPORT TXTextSequenceBehavior_Factory : public QVCoreBehaviorFactory<QVChannelBehaviorFactory> {
public:
    TXTextSequenceBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~TXTextSequenceBehavior_Factory() override;

    /// The registered factory (null until the text framework is registered).
    static TXTextSequenceBehavior_Factory* _instance;

    QVBehavior* createBehavior(const KWString& name, std::uint32_t objectID) override;
    /// Null unless `source` is a TXTextSequenceBehavior.
    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override;
};
