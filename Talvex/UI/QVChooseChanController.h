#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVBehaviorInspectorController.h>

#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewController.h>

#include <widgetry/WGTextField.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVChannelBehavior;
class QVDocument;
class QVObjectManipulator;
class QVSingleChannelBehavior;
class WGPopUpButton;

namespace ui {
class Menu;
class MenuItem;
} // namespace ui

/// A row whose pop-up lists the channels of an object as nested submenus,
/// built the first time the user opens it. Subclasses say which object is
/// listed, which channels are left out and what a choice does.
class QV_EXPORT QVChooseChanController : public QVViewController {
public:
    explicit QVChooseChanController(YNBuildContext* context);
    ~QVChooseChanController() override;

    bool isKindOfClass(const std::string& name) const override;
    void update() override {}
    void enable() override;
    void disable() override;
    virtual QVDocument* document() const;
    /// The object whose channels are listed (none here).
    virtual QVObjectManipulator* appliedToObject() const { return nullptr; }
    /// A choice (nothing here).
    virtual void setChannelCB(const ui::MenuItem& item) {}
    /// Shape channels are left out.
    virtual bool shouldIgnoreChannel(QVChannelBase* channel);
    virtual bool shouldIgnoreSubchannels(QVChannelBase* folder) { return false; }
    virtual bool canAddChannelItem(QVChannelBase* channel) { return true; }
    /// The whole compound channel's item ("Parameter Compound Item").
    virtual void addToMenu(ui::Menu& menu, QVChannelBase* compound);
    /// The menu of folder's channels (a new one when menu is null).
    std::shared_ptr<ui::Menu> buildChannelMenu(QVChannelBase* folder, int depth, QVChannelBase* ignore,
                                               std::shared_ptr<ui::Menu> menu);
    /// The full menu below the one-item menu, once.
    void buildMenu(QVChannelBehavior* behavior);
    /// A one-item menu with the pop-up's title.
    void buildDummyMenu();
    /// The pop-up's menu is about to open: the full menu the first time.
    virtual void menuNeedsUpdate(ui::Menu& menu);
    /// An item of the menu was chosen: setChannelCB for a channel's item.
    virtual void chooseItem(const ui::MenuItem& item);
    bool didBuildMenu() const { return _didBuildMenu; }
    WGPopUpButton* popUp() const { return _pPopUp.get(); }
    ui::Menu* menu() const { return _menu.get(); }
    /// The field beside the pop-up that shows the current choice (none here).
    virtual WGTextField* pathField() const { return nullptr; }

    /// Lays the chooser's controls out `width` wide: the pop-up alone takes
    /// the whole width; beside a path field it keeps kPopUpWidth at the
    /// right end and the field takes the rest.
    void layOutControls(double width);
    /// Alone in a row, the controls take the row's whole width.
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    /// The width of the pop-up beside a path field.
    static constexpr double kPopUpWidth = 44;
    /// The gap between the path field and the pop-up.
    static constexpr double kControlGap = 4;

    /// A row with the label `label` in the label column and `chooser` in the
    /// value column, as the inspector's other rows are laid out.
    static std::unique_ptr<QVLabeledParamController> labelledRow(const KWString& label,
                                                                 std::unique_ptr<QVChooseChanController> chooser,
                                                                 YNBuildContext* context);

protected:
    /// Sends the choice of item to setChannelCB (also from submenus).
    void hookChoices(ui::Menu& menu);
    std::shared_ptr<WGPopUpButton> _pPopUp;
    std::shared_ptr<ui::Menu> _menu;
    QVChannelBehavior* _pChanBH = nullptr;
    bool _didBuildMenu = false;
    YNBuildContext* _context = nullptr;
};

/// The field of a chooser that shows the path of the current choice: a path
/// wider than the field is shortened in the middle (whole characters from
/// both ends around an ellipsis), so its end, the channel itself, stays in
/// sight and no character is cut.
class QV_EXPORT QVChooserPathField : public WGTextField {
public:
    using WGTextField::WGTextField;
    /// The text as drawn in the field's current width, measured by `painter`.
    std::string shownText(ui::Painter& painter) const;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    ui::TextAttributes shownAttributes() const;
};

/// A chooser's labelled row: the label in the label column, the chooser's
/// view in the value column, its controls laid out again to the value
/// column's width whenever the columns change.
class QV_EXPORT QVLabeledChooserRow : public QVLabeledParamController {
public:
    QVLabeledChooserRow(const KWString& label, std::unique_ptr<QVChooseChanController> chooser,
                        YNBuildContext* context);
    QVChooseChanController* chooser() const { return _chooser; }
    double suggestedMinParamWidth() override;
    void enable() override;
    void disable() override;

protected:
    void layOutValue() override;

private:
    QVChooseChanController* _chooser = nullptr;
};

/// Chooses the channel a list of single-channel behaviours is applied to:
/// the current channel's path in a text field, and the pop-up. A choice
/// applies every behaviour of the list to the new channel, each with its
/// undo step under "Object Applied To", on the next pass of the run loop.
class QV_EXPORT QVSetChanController : public QVChooseChanController {
public:
    QVSetChanController(const std::vector<QVBehavior*>& behaviors, YNBuildContext* context);
    ~QVSetChanController() override;

    bool isKindOfClass(const std::string& name) const override;
    /// The current channel's path ("Set Chan Controller None" without one).
    void update() override;
    QVDocument* document() const override;
    QVObjectManipulator* appliedToObject() const override;
    bool shouldIgnoreSubchannels(QVChannelBase* folder) override;
    bool shouldIgnoreChannel(QVChannelBase* channel) override;
    /// The whole channel, and for a 3D compound channel XY (4), XZ (2), YZ (1).
    void addToMenu(ui::Menu& menu, QVChannelBase* compound) override;
    void setChannelCB(const ui::MenuItem& item) override;
    /// Applies the choice now.
    void delayedAction(QVChannelBase* channel, std::uint32_t excludeFlags);
    static std::string getStringForExcludeFlags(std::uint32_t flags);
    const std::string& pathText() const;
    const std::vector<QVSingleChannelBehavior*>& behaviors() const { return _pSingleChanBHs; }
    WGTextField* pathField() const override { return _pTF.get(); }

protected:
    std::shared_ptr<QVChooserPathField> _pTF;
    std::vector<QVSingleChannelBehavior*> _pSingleChanBHs;
};

/// The chooser of the single-channel behaviour page: also leaves out the
/// channels the behaviour itself ultimately affects.
class QV_EXPORT QVSingleChanApplyToCtlr : public QVSetChanController {
public:
    using QVSetChanController::QVSetChanController;
    bool isKindOfClass(const std::string& name) const override;
    bool shouldIgnoreChannel(QVChannelBase* channel) override;
};

/// The page of single-channel behaviours: the behaviour's rows and an
/// "Object Applied To" row with the chooser. Several behaviours share a
/// page only when they are applied to the same channel.
class QV_EXPORT QVSingleChanBHController : public QVBehaviorInspectorController {
public:
    static std::unique_ptr<QVSingleChanBHController> initWithBehaviors(const std::vector<QVBehavior*>& behaviors);
    QVSingleChanApplyToCtlr* chooser() const { return _chooser; }

protected:
    explicit QVSingleChanBHController(const std::vector<QVBehavior*>& behaviors);

private:
    QVSingleChanApplyToCtlr* _chooser = nullptr;
};
