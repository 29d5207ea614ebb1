#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVUIObject.h>
#include <paneline/YNAnimController.h>

#include <ui/Menu.h>
#include <ui/View.h>

#include <memory>
#include <string>
#include <vector>

class QVChannel;
class QVChannelBase;
class QVViewController;

/// The keyframe status cell at the end of a row: it shows whether the
/// channels of the row are animated and offers the animation menu.
///
/// Kit states (animState): 0 not animated; 1 animated, the current time
/// between keys; 2 animated with a key at the current time; 3 some of the
/// row's channels animated and others not; 4 not animated, but a change
/// now sets a key (record is on). Subclasses add their own states above 4.
///
/// The menu: "Add Keyframe" or "Remove Keyframe", "Previous Keyframe",
/// "Next Keyframe", "Reset Parameter", then "Show in Curve Editor" when the
/// cell allows it, then the row's own items (its controller's
/// addCustomItemsToParameterPulldown), then the subclass's items. Items send
/// their command (performCommand) to the cell; an item with a target sends
/// it to its target.
class PN_EXPORT QVAnimStatusCell : public QVUIObject {
public:
    QVAnimStatusCell();
    virtual ~QVAnimStatusCell();

    /// The row the cell stands for: its channel, the channels it edits with
    /// it and its controller.
    void setChannels(QVChannelBase* channel, std::vector<QVChannelBase*> list, QVViewController* controller);
    QVChannelBase* channel() const { return _pChan; }
    const std::vector<QVChannelBase*>& channelList() const { return _pChanList; }
    QVViewController* viewController() const { return _pViewCtlr; }

    int animState() const { return _state; }
    void setAnimState(int state) { _state = state; }
    /// Works the kit's state out for the controller's channels.
    virtual void updateState(QVViewController* controller);

    /// 1 when every channel of the row can take keys, 0 when none can, 2 when
    /// they differ; allChansKeyframed likewise for having keys.
    int allChansKeyframable() const;
    int allChansKeyframed() const;

    /// The name of the image drawn for the state.
    virtual std::string imageNameForState() const;
    virtual std::string enableAnimMenuImage() const { return "animMenu"; }
    std::string behaviorMenuImage() const { return "behaviorMenu"; }
    virtual bool allowsShowInCurveEditor() const { return false; }

    /// The animation menu as it is now.
    std::shared_ptr<ui::Menu> menu();
    /// The subclass's items, appended after the kit's.
    virtual void addCustomMenuItems(ui::Menu& menu);
    /// Runs a menu command; false for a command the cell does not know.
    virtual bool performCommand(const std::string& command, const ui::MenuItem* item = nullptr);

    // The kit's actions (each one undo step through the row's controller).
    void addKeyframe();
    void removeKeyframe();
    void previousKeyframe();
    void nextKeyframe();
    void resetParameter();
    void showInCurveEditor();
    void enableAnimationForCell();
    void disableAnimationForCell();

    /// The value channels of the row: the channels themselves, or the value
    /// channels inside a folder (a compound channel's fields).
    std::vector<QVChannel*> valueChannels() const;

protected:
    QVChannelBase* _pChan = nullptr;
    std::vector<QVChannelBase*> _pChanList;
    QVViewController* _pViewCtlr = nullptr;

private:
    void jumpToKeyframe(bool forward);
    int _state = 0;
};

/// The view of a status cell in a row; it draws the cell's state.
class PN_EXPORT QVAnimIndicator : public ui::View {
public:
    explicit QVAnimIndicator(const ui::Rect& frame = ui::Rect());
    ~QVAnimIndicator() override;
    /// The cell made for the row (newCellWithChannel); the indicator owns it.
    QVAnimStatusCell* cell() const { return _cell.get(); }
    void setCell(std::unique_ptr<QVAnimStatusCell> cell) { _cell = std::move(cell); }
    /// A new cell; subclasses make their own kind.
    virtual std::unique_ptr<QVAnimStatusCell> newCellWithChannel(QVChannelBase* channel, YNBuildContext* context);
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    std::unique_ptr<QVAnimStatusCell> _cell;
};
