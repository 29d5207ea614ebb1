#pragma once

// The keyframe status cell of the application's rows: states for channels
// driven by behaviours or rigs, and the custom part of the animation menu
// (animation on or off, the behaviours that drive the channel, parameter
// behaviours to apply, rig widgets, publishing).

#include <Talvex/TalvexExport.h>

#include <paneline/QVAnimStatusCell.h>

#include <cmtime/CMTime.h>

#include <memory>
#include <string>
#include <vector>

class QVBehavior;
class QVChannelBase;
class QVLibraryPresetsMap;
class QVLibraryPresetsMapDatum;
class QVSingleChannelBehavior;
class QVLibraryPresetsMapOwnershipWrapper;
class QVRig;
class QVRigBehavior;
class QVRigWidget;
class QVScene;
class QVUIComponents;

/// The parameter behaviours among `presets` that can act on `channel`, as
/// items sending `command` with their presets-map datum; groups become
/// submenus (left out when `dropEmptyGroups` and nothing in them applies).
QV_EXPORT std::shared_ptr<ui::Menu> QVBehaviorPresetsMenuForChannel(const QVLibraryPresetsMap& presets,
                                                                    QVChannelBase* channel,
                                                                    const std::string& command,
                                                                    bool dropEmptyGroups);

/// A copy of the parameter behaviour a preset of such a menu stands for, not
/// yet on any channel (the caller owns it): null unless the preset loads as
/// exactly one single-channel behaviour whose factory copies it.
QV_EXPORT QVSingleChannelBehavior* QVCopyParameterBehaviorPreset(const QVLibraryPresetsMapDatum* datum);

/// The rule for a Stop behaviour just put on a channel: it starts at `now`
/// and keeps its end, and is at least one frame long (the playhead past its
/// end would make the length negative). Any other behaviour, or one on no
/// channel, is left as it is. True when the extent was set.
QV_EXPORT bool QVStartStopBehaviorNow(QVSingleChannelBehavior* behavior, const CMTime& now);

class QV_EXPORT QVYtAnimStatusCell : public QVAnimStatusCell {
public:
    /// States above the kit's.
    static constexpr int kBehaviorState = 5;
    static constexpr int kBehaviorRecordState = 6;
    static constexpr int kBehaviorMixedState = 7;
    static constexpr int kRiggedState = 8;

    QVYtAnimStatusCell();
    ~QVYtAnimStatusCell() override;

    /// The kit's state, then: rigged 8; driven by an enabled behaviour 5, 6
    /// (kit state 4) or 7 (kit state 3).
    void updateState(QVViewController* controller) override;
    std::string enableAnimMenuImage() const override;
    bool allowsShowInCurveEditor() const override { return true; }

    void addCustomMenuItems(ui::Menu& menu) override;
    void addPublishedChanMenuItems(ui::Menu& menu);
    bool performCommand(const std::string& command, const ui::MenuItem* item = nullptr) override;

    /// "Inspector Add Parameter Behavior" with the library's parameter
    /// behaviours (none for folders that are not compound, channels with flag
    /// 0x100, over-range channels, or when the library lists none). The form
    /// with a map takes the presets given.
    void addApplyBehaviorMenu(ui::Menu& menu);
    void addApplyBehaviorMenu(ui::Menu& menu, std::unique_ptr<QVLibraryPresetsMap> presets);
    /// The presets that can act on the channel, groups as submenus; empty for
    /// a channel that cannot take keys or a switch.
    std::shared_ptr<ui::Menu> newMenuForPresets(const QVLibraryPresetsMap& presets);
    /// Applies the item's preset (a presets-map datum): one parameter
    /// behaviour, copied, added to the channel, selected and shown. A Stop
    /// starts at the current time and keeps its end (at least one frame).
    void applyBehavior(const ui::MenuItem* item);
    /// "Inspector Add To Rig": a new rig, and each rig of the scene with its
    /// widgets; nothing for a channel that cannot be rigged.
    void addAddToRigMenu(ui::Menu& menu);
    /// The reveal and remove items of a rig behaviour's widget; true when
    /// the widget is selected (the menu then ends).
    bool addGoToAndRemoveWidgetMenuItem(ui::Menu& menu, QVRigBehavior* behavior);
    /// The channel on a new widget of type (1 checkbox, 2 pop-up, 3 slider)
    /// in the rig; without one in a new rig, one undo step.
    void addWidgetTypeToRig(unsigned type, QVRig* rig);
    void addToWidget(QVRigWidget* widget);
    void removeFromWidget(QVRigBehavior* behavior);
    void showWidget(QVRigWidget* widget);
    void revealTargetRiggedParameter();
    /// Selects the object whose parameter is published (up past nested and
    /// emitter nodes) and shows the channel.
    void revealOriginalPublishedParameter();

    /// Shows the behaviour: in the inspector when it sits on the channel's
    /// own object, else selected, with the behaviours tab.
    void showBehavior(QVBehavior* behavior);
    /// Publishes the channel, or unpublishes it when it is published (for a
    /// text style, the parameter of every style the cell stands for).
    void publish();

    /// The channel publishing acts on: a rig widget's value channel for the
    /// widget's object root, else the channel itself.
    static QVChannelBase* publishChannelForChannel(QVChannelBase* channel);
    /// Whether the channel (every shown child of a folder that is not
    /// published as a unit, recursively) is published.
    static bool areAllSubchannelsPublished(const QVChannelBase* channel);
    /// The cell's answer: for a text style, true as soon as the parameter
    /// of one of its styles is published.
    bool areAllSubchannelsPublished() const;
    /// Whether the nearest gradient above the channel is published.
    static bool isChanDescendantOfPublishedGradient(const QVChannelBase* channel);
    /// Over the cell's channels: 1 all have an enable button, 0 none (or no
    /// channels), 2 they differ.
    int doAllChannelsHaveEnableButton() const;
    /// Whether the publish item can be chosen.
    bool validatePublish() const;

private:
    QVScene* scene() const;
    /// The cell's channel, then the others it stands for (each once).
    std::vector<QVChannelBase*> cellChannels() const;
    /// Whether the cell's channel belongs to a text style.
    bool ownerIsTextStyle() const;
    /// Keeps the presets of the apply-behaviour menu alive while it is up.
    std::shared_ptr<QVLibraryPresetsMapOwnershipWrapper> _presetsOwner;
};

/// The indicator that makes the application's cells.
class QV_EXPORT QVYtAnimIndicator : public QVAnimIndicator {
public:
    using QVAnimIndicator::QVAnimIndicator;
    /// The cell of the row's channel: the status-cell component of the
    /// channel's most specific type in the application's registry (cellFor).
    std::unique_ptr<QVAnimStatusCell> newCellWithChannel(QVChannelBase* channel, YNBuildContext* context) override;
    /// The cell that the status-cell component found along the channel's
    /// factory chain in registry makes (a plug-in may register one for its
    /// own channel type); the application's cell when none is found or the
    /// component makes no cell.
    static std::unique_ptr<QVAnimStatusCell> cellFor(QVChannelBase* channel, const QVUIComponents& registry);
    /// Makes every row's indicator one of this class.
    static void install();
};
