#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/UI/QVHUDController.h>

#include <vector>

class TXTextScrollBehavior;
class TXTextSequenceBehavior;

/// The heads-up display of first-generation sequence behaviours: the
/// behaviours' rows, with Start and End, Offset and Repeat shown, hidden or
/// disabled by the Select and Offset Behavior settings after each change.
class TXUI_EXPORT TXSequenceHUDController : public QVAutoHUDController {
public:
    explicit TXSequenceHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~TXSequenceHUDController() override;
    const char* moduleClassName() const override { return "TXSequenceHUDController"; }
    QVChannelBase* getRootChan(QVObjectManipulator* object) override;
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void showHideChannelsForBehavior(TXTextSequenceBehavior& behavior);
    void showHideChannels();
    void notify(std::uint32_t flags) override;
    const std::vector<TXTextSequenceBehavior*>& sequenceBehaviors() const { return _sequenceBehaviors; }

private:
    std::vector<TXTextSequenceBehavior*> _sequenceBehaviors;
};

/// The heads-up display of scroll-text behaviours: the automatic behaviour
/// HUD, knowing its behaviour.
class TXUI_EXPORT TXTextScrollBHHUDController : public QVAutoBehaviorHUDController {
public:
    using QVAutoBehaviorHUDController::QVAutoBehaviorHUDController;
    const char* moduleClassName() const override { return "TXTextScrollBHHUDController"; }
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    TXTextScrollBehavior* textScrollBehavior() const { return _textScrollBH; }

private:
    TXTextScrollBehavior* _textScrollBH = nullptr;
};
