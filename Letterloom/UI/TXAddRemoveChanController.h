#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/Behaviors/QVAddRemoveChanIF.h>
#include <Talvex/UI/QVAddRemoveChanCtlr.h>
#include <Talvex/UI/QVChannelImageWithOptionsBaseController.h>

class TXTextSequenceBehavior;
class YNBuildContext;

/// What the add/remove pop-ups ask of the first-generation sequence
/// behaviour: its sequence channel set, shown and hidden through the
/// behaviour's own addChannel and removeChannel. The old single-angle
/// rotation (1002) is never offered and is hidden when met.
class TXUI_EXPORT TXOldSequenceAddRemove : public QVAddRemoveChanIF {
public:
    explicit TXOldSequenceAddRemove(TXTextSequenceBehavior* behavior) : _sequenceBH(behavior) {}
    void arAddToUndo(const KWString& name, int kind) override;
    void arAddChannel(QVChannelBase* channel) override;
    void arRemoveChannel(QVChannelBase* channel) override;
    void arGetChannelList(std::vector<QVChannelBase*>& list) override;
    QVObjectManipulator* arGetObjectManipulator() override;
    bool arHideChannel(QVChannelBase* channel) override;
    TXTextSequenceBehavior* sequenceBehavior() const { return _sequenceBH; }

private:
    TXTextSequenceBehavior* _sequenceBH;
};

/// The add and remove pop-ups of the first-generation sequence behaviour's
/// inspector: the add menu lists every channel the behaviour can sequence
/// (folders as submenus, compound channels as one item), the remove menu the
/// ones it sequences now. A choice is one undo step and rebuilds the
/// inspector (0x8000c); the controller then outlives the rebuild by 10 s.
class TXUI_EXPORT TXAddRemoveChanController : private TXOldSequenceAddRemove, public QVAddRemoveChanCtlr {
public:
    TXAddRemoveChanController(TXTextSequenceBehavior* behavior, YNBuildContext* context);
    ~TXAddRemoveChanController() override;
    TXTextSequenceBehavior* sequenceBehavior() const { return TXOldSequenceAddRemove::sequenceBehavior(); }
    bool isKindOfClass(const std::string& name) const override;
};

/// The row of a text layer's root channel: its reset goes through the text
/// inspector's material bracket, so that every associated layer gets one
/// undo record and the inspector is rebuilt afterwards.
class TXUI_EXPORT TXTextLayoutChanObjectRootController : public QVChanObjectRootController {
public:
    using QVChanObjectRootController::QVChanObjectRootController;
    void resetChannel(void* sender);
    bool isKindOfClass(const std::string& name) const override;
};

/// Resets controller's channel folder (and its associated ones) inside the
/// bracket of the nearest text inspector up its parents: willChangeMaterial
/// first, then updates held back and a full didChangeMaterial. Without such
/// an inspector the folders are only reset.
TXUI_EXPORT void ResetChannelWithTextLayoutUndo(QVViewController* controller);
