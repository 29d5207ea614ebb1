#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Application/QVCoreFactory.h>

/// Makes scroll text behaviours: each new one with its slider settings
/// (the copy step applies them), copies by the copying constructor.
class TX_EXPORT TXTextScrollBehavior_Factory : public QVCoreBehaviorFactory<QVChannelBehaviorFactory> {
public:
    TXTextScrollBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~TXTextScrollBehavior_Factory() override;

    /// The registered factory (null until the text framework is registered).
    static TXTextScrollBehavior_Factory* _instance;

    QVBehavior* createBehavior(const KWString& name, std::uint32_t objectID) override;
    /// Null unless `source` is a TXTextScrollBehavior.
    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override;
};
