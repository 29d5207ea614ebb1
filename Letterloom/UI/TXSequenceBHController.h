#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/UI/QVBehaviorInspectorController.h>

#include <memory>
#include <vector>

class TXSequenceBehavior;
class TXTextSequenceBehavior;
class QVAddRemoveChanCtlr;
class QVViewControllerGroup;
class TXAddRemoveChanController;

/// The behaviours-tab page of the sequence-text behaviour: its channels as
/// the kit lays them out, then the row that adds channels to the sequence
/// or removes them, then its Controls folder.
class TXUI_EXPORT TXSequenceBHController : public QVBehaviorInspectorController {
public:
    /// Exactly one sequence-text behaviour; null otherwise.
    static std::unique_ptr<TXSequenceBHController> initWithBehaviors(const std::vector<QVBehavior*>& behaviors);
    ~TXSequenceBHController() override;
    void helperInitWithBehavior(TXSequenceBehavior* behavior, YNBuildContext* context);

    /// Whether the page was built folded (its behaviour folder was).
    bool didTwiddle() const { return _didTwiddle; }
    QVViewControllerGroup* rowsGroup() const { return _rows; }
    QVAddRemoveChanCtlr* addRemoveController() const { return _addRemove; }

private:
    explicit TXSequenceBHController(const std::vector<QVBehavior*>& behaviors);
    QVViewControllerGroup* _rows = nullptr;
    QVAddRemoveChanCtlr* _addRemove = nullptr;
    bool _didTwiddle = false;
};

/// The page of the first-generation sequence behaviour: its channels up to
/// the parameters folder, the add/remove row, then the parameters; the
/// selection and offset settings show and hide their channels and rebuild
/// the page when they change.
class TXUI_EXPORT TXOldSequenceBHController : public QVBehaviorInspectorController {
public:
    static std::unique_ptr<TXOldSequenceBHController> initWithBehaviors(const std::vector<QVBehavior*>& behaviors);
    ~TXOldSequenceBHController() override;
    void helperInitWithBehavior(TXTextSequenceBehavior* behavior, YNBuildContext* context);

    /// Select 0–3 hides Start and End, 4 shows them; Offset Behavior 0–4
    /// hides Offset and enables Repeat, 5 shows Offset and disables Repeat.
    static void showHideChannels(TXTextSequenceBehavior& behavior);
    /// Select and Offset Behavior rebuild the page (0x80000); nothing else.
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    /// After values changed (4 or 8) the channels changed in this pass are
    /// replayed into channelChanged at time zero.
    void notify(std::uint32_t flags) override;
    /// The page asked for its own rebuild: the replacing tab lets it finish.
    void delayedRelease() { _releasePending = true; }
    bool isReleasePending() const { return _releasePending; }

    TXTextSequenceBehavior* sequenceBehavior() const { return _sequenceBH; }
    bool didTwiddle() const { return _didTwiddle; }
    QVViewControllerGroup* rowsGroup() const { return _rows; }
    TXAddRemoveChanController* addRemoveController() const { return _addRemove; }

private:
    explicit TXOldSequenceBHController(const std::vector<QVBehavior*>& behaviors);
    TXTextSequenceBehavior* _sequenceBH = nullptr;
    QVViewControllerGroup* _rows = nullptr;
    TXAddRemoveChanController* _addRemove = nullptr;
    bool _didTwiddle = false;
    bool _releasePending = false;
};
