#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Retiming/QVRetimingUtil.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVViewControllerGroup.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QVChannel;
class QVChannelBase;
class QVChannelObjectRoot;
class QVDocument;
class QVProScrubber;
class PrivateLabeledParamController;
class QVRetimingController;
class WGScrubber;

/// The document whose undo a retiming row's change goes to: the inspector
/// delegate's, else (a row outside an inspector) its object's scene's.
QV_EXPORT QVDocument* QVRetimingRowDocument(QVViewController* controller);

/// The object roots of a timing row's channels, in their order: each
/// channel's channel root taken as an object root (a channel with none, or
/// whose root is not an object's, gives nothing; a root may come twice).
QV_EXPORT std::vector<QVChannelObjectRoot*> GetBaseRoots(const std::vector<QVChannelBase*>& channels);

/// The time-remap pop-up of an object's Timing group: stores the choice;
/// the group reacts to the changed channel (the remap curve, the rows).
class QV_EXPORT QVTimeRemapController : public QVChanEnumController {
public:
    /// On the root's time-remap channel.
    QVTimeRemapController(QVChannelObjectRoot* root, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    QVChannel* remapChannel() const { return _remapChannel; }
    /// The pop-up's item `index` chosen: one undo step named after the
    /// remap channel around the kit's edit.
    void setChannelValue(int index);

private:
    QVChannel* _remapChannel;
};

/// The end-condition pop-up: each edited object's end condition goes
/// through the retiming utility, so its dependants and links follow.
class QV_EXPORT QVEndConditionController : public QVChanEnumController {
public:
    /// On the root's end-condition channel.
    QVEndConditionController(QVChannelObjectRoot* root, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    /// The end condition of the channel's object (the time is not used).
    void setValue(double value, QVChannelBase* channel, const CMTime& time) override;
    QVChannel* endConditionChannel() const { return _endConditionChannel; }
    /// The pop-up's item `index` chosen, as one undo step.
    void setChannelValue(int index);

private:
    QVChannel* _endConditionChannel;
};

/// The loop-duration row: a slider and a field in frames that set the loop
/// duration of every selected object through the retiming utility. A drag
/// (or a typed value) is one undo step; over objects of different loop
/// durations a drag offsets each from its own value at mouse-down.
class QV_EXPORT QVLoopDurationController : public QVChanDoubleController {
public:
    /// Who sent a value: the slider, the number field, or a caller.
    enum class Sender { kSlider, kTextField, kOther };
    /// On the root's loop-duration channel; built without animation
    /// indicator and parameter menu.
    QVLoopDurationController(QVChannelObjectRoot* root, YNBuildContext* context);
    ~QVLoopDurationController() override;
    bool isKindOfClass(const std::string& name) const override;

    void startSliderAction(void* sender) override;
    void endSliderAction(void* sender) override;
    void startScrubberAction(void* sender) override;
    void endScrubberAction(void* sender) override;
    /// The value path: value (display units) from sender with its action
    /// type (2 a committed value, else 1).
    void setChannelValueFrom(Sender sender, double value, int actionType = 1);
    /// A caller's value (neither slider nor field).
    void setChannelValue(double value) override;

    /// Whether a drag adds to the values at mouse-down (set when a drag
    /// starts over objects of different loop durations).
    bool isOffsetting() const { return _offsetting; }
    void setOffsetting(bool on) { _offsetting = on; }
    /// Limits the value a change may take (display units).
    void setSubRange(double minimum, double maximum) { _subRange = std::make_pair(minimum, maximum); }
    /// The roots a change touches, with their timing at the drag's start.
    const QVRetimingUtil::RootSet& roots() const { return *_pRoots; }
    QVChannel* loopDurationChannel() const { return _loopDurationChannel; }
    /// The object roots of the controller's channel and its associated
    /// channels, in that order.
    std::vector<QVChannelObjectRoot*> getBaseRoots() const;

private:
    struct IndicatorState {
        IndicatorState(YNBuildContext* context);
        YNBuildContext* context;
        bool indicator = true;
        bool menu = true;
    };
    QVLoopDurationController(QVChannelObjectRoot* root, YNBuildContext* context, IndicatorState state);
    void startAction(void* sender, bool scrubber);
    void endAction(void* sender, bool scrubber);
    void collectRoots();

    QVChannel* _loopDurationChannel = nullptr;
    std::unique_ptr<QVRetimingUtil::RootSet> _pRoots;
    /// Each root's loop duration when the drag began.
    std::map<QVChannelObjectRoot*, CMTime> _startLoopDurations;
    bool _offsetting = false;
    double _mouseDownValue = 0;
    std::optional<std::pair<double, double>> _subRange;
    int _captureDepth = 0;
};

/// The retime-frame row (shown while remapping): a scrubber of the source
/// frame shown now, for one or more selected objects, set so that the value
/// after the object's retime behaviours is the one entered.
class QV_EXPORT QVRetimeFrameController : public QVViewControllerGroup {
public:
    /// On the retime-frame channel of an object root.
    QVRetimeFrameController(QVChannelBase* retimeFrameChannel, YNBuildContext* context);
    ~QVRetimeFrameController() override;
    bool isKindOfClass(const std::string& name) const override;

    QVProScrubber* scrubber() const { return _pRetimeFrameScrubber.get(); }
    QVProScrubber* firstKeyView() const { return scrubber(); }
    QVProScrubber* lastKeyView() const { return scrubber(); }
    /// Makes the scrubber previous's next key view; answers the scrubber.
    ui::View* connectKeyViewsRec(ui::View* previous);
    /// Another selected object's retime-frame channel.
    bool addAssociatedRetimeFrameChannel(QVChannelBase* channel);
    /// The retime-frame channel of the controller's object root.
    QVChannel* retimeFrameChannel() const;

    double getValueFromChannel(QVChannelBase* channel);
    double getMinValueFromChannel(QVChannelBase* channel);
    double getMaxValueFromChannel(QVChannelBase* channel);
    double getMinValue() { return 1.0; }
    /// The smallest maximum of the selected objects.
    double getMaxValue();
    /// Whether the selected objects' values differ by less than 1e-7.
    bool areAllValuesEqual();

    void update() override;
    void notify(std::uint32_t flags) override;
    void enable() override;
    void disable() override;
    /// The scrubber's action.
    void setRetimeFrame(WGScrubber& scrubber);
    void setRetimeFrameForChannel(double value, QVChannelBase* channel);
    /// The retime frame back to its default curve.
    void resetChannel();

private:
    std::shared_ptr<QVProScrubber> _pRetimeFrameScrubber;
};

/// The Timing heading's folder control: its reset runs the heading row's.
class QV_EXPORT PrivateFolderChannel : public QVChanFolderController {
public:
    PrivateFolderChannel(QVChannelBase* root, YNBuildContext* context);
    /// The heading row it belongs to (it takes no part in the layout).
    void setHeadingRow(PrivateLabeledParamController* heading) { _heading = heading; }
    PrivateLabeledParamController* headingRow() const { return _heading; }
    void resetChannel();

private:
    PrivateLabeledParamController* _heading = nullptr;
};

/// The Timing heading row: the label and the folder control; its reset
/// puts every object's retiming back to the default in one undo step.
class QV_EXPORT PrivateLabeledParamController : public QVLabeledParamController {
public:
    PrivateLabeledParamController(QVChannelBase* root, YNBuildContext* context);
    void setRetimingController(QVRetimingController* owner) { _owner = owner; }
    /// The folder control, held by the row.
    void setFolderControl(std::unique_ptr<PrivateFolderChannel> folder);
    PrivateFolderChannel* folderControl() const { return _folder.get(); }
    QVRetimingController* retimingController() const { return _owner; }
    bool isSelected() const { return false; }
    /// The whole reset: the associated channel, then every channel.
    void resetChannel(QVViewController* sender);
    /// The default retiming of the object of channel.
    void resetOneChannel(QVChannelBase* channel);

private:
    QVRetimingController* _owner = nullptr;
    std::unique_ptr<PrivateFolderChannel> _folder;
};
