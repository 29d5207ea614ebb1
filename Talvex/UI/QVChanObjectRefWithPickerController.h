#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVChanFolderController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>

#include <ui/Image.h>
#include <ui/TextStyle.h>
#include <ui/View.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

class QVChanObjectRefWithPicker;
class QVDocument;
class QVObjectDragTarget;
class QVObjectManipulator;
class QVRenderNode;
class QVScene;
class WGMenu;
class WGPopUpButton;

namespace ui {
class Menu;
class MenuItem;
} // namespace ui

/// The label of a reference row: runs of text, each with its attributes.
/// The last run is cut at its end when the whole does not fit.
struct QV_EXPORT QVAttributedLabelText {
    struct Run {
        std::string text;
        ui::TextAttributes attributes;
        bool operator==(const Run& other) const
        {
            return text == other.text && attributes.font == other.attributes.font &&
                   attributes.color == other.attributes.color &&
                   attributes.lineBreak == other.attributes.lineBreak;
        }
    };
    std::vector<Run> runs;
    bool empty() const { return runs.empty(); }
    /// The runs' texts one after the other.
    std::string string() const;
    bool operator==(const QVAttributedLabelText& other) const { return runs == other.runs; }
};

/// A one-line label that draws attributed runs, the last one cut at its end
/// (with an ellipsis) when the whole does not fit the label's width.
class QV_EXPORT QVAttributedLabel : public ui::View {
public:
    explicit QVAttributedLabel(const ui::Rect& frame = ui::Rect());
    const QVAttributedLabelText* attributedStringValue() const { return _hasText ? &_text : nullptr; }
    void setAttributedStringValue(QVAttributedLabelText text);
    std::string stringValue() const { return _text.string(); }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool on);
    /// What fits in `width` with `painter`'s metrics: every run but the last
    /// in full, the last cut at its end with "…" when needed.
    static std::vector<QVAttributedLabelText::Run> fitted(const QVAttributedLabelText& text, double width,
                                                          const ui::Painter& painter);
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    QVAttributedLabelText _text;
    bool _hasText = false;
    bool _enabled = true;
};

/// The inspector's texts of reference rows: "Name: " in the light face and
/// grey 179, then the referenced name in the regular italic face and grey
/// 215, cut at its end when it does not fit.
QV_EXPORT QVAttributedLabelText QVReferenceLabelText(const std::string& channelName, const std::string& name);

/// The row of a picker reference (a behaviour's target, an image layer's
/// media, an audio behaviour's track): a well showing the referenced object
/// that takes objects dropped on it, a label with the channel's and the
/// object's names, and a pull-down listing every object the channel may
/// reference. The menu is rebuilt from the scene each time it opens; every
/// change goes through the kit's edit order, one undo step per change.
class QV_EXPORT QVChanObjectRefWithPickerController : public QVViewControllerGroup {
public:
    QVChanObjectRefWithPickerController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanObjectRefWithPickerController() override;

    bool isKindOfClass(const std::string& name) const override;

    // --- Refresh ---------------------------------------------------------------------
    void update() override;
    /// The base first; then update on any bit of 0x800010.
    void notify(std::uint32_t flags) override;
    void enable() override;
    void disable() override;

    // --- Queries ---------------------------------------------------------------------
    /// The scene of the object owning the main channel (null without).
    QVScene* thisScene() const;
    /// That scene's document (null when a link is missing).
    QVDocument* document() const;
    /// The pull-down's menu (null without a button).
    WGMenu* menu() const;
    bool areAllChannelsEqual() override;
    bool doesAllowSelfReference() const { return _allowsSelfReference; }
    void allowSelfReference(bool allows) { _allowsSelfReference = allows; }
    /// Whether every edited channel may reference `object`.
    virtual bool doesAllowLink(QVObjectManipulator* object);
    /// Whether the reference may be cleared by dragging it out of the well.
    bool doesAllowDelete();

    // --- Edits -----------------------------------------------------------------------
    /// Points every edited channel at `object` (null clears); always true.
    virtual bool linkSceneNode(QVObjectManipulator* object);
    /// A menu item was chosen: the object of its tag is linked.
    void setChannelValue(const ui::MenuItem& item);
    /// Runs what the item stands for (the pull-down calls it on a choice).
    void performMenuItem(const ui::MenuItem& item);

    // --- Menu ------------------------------------------------------------------------
    /// Told what happens while the pull-down's menu is up: it opened, the
    /// pointer highlights an item (null: it left the items; an object's item
    /// has the object's ID as tag), it closed.
    struct MenuDelegate {
        virtual ~MenuDelegate() = default;
        virtual void menuWillOpen(ui::Menu& menu) = 0;
        virtual void menuWillHighlightItem(ui::Menu& menu, ui::MenuItem* item) = 0;
        virtual void menuDidClose(ui::Menu& menu) = 0;
    };
    /// The menu's delegate (none by default); it is handed every menu the
    /// pull-down pops up, submenus' highlights included.
    MenuDelegate* menuDelegate() const { return _menuDelegate; }
    void setMenuDelegate(MenuDelegate* delegate) { _menuDelegate = delegate; }
    virtual void buildDummyMenu();
    /// The pull-down's menu is about to open: it is rebuilt from the scene.
    void menuNeedsUpdate(ui::Menu& menu);
    virtual void buildMenu(QVChannelBase* channel);
    /// The candidates of the channel's kind appended to `menu` (a new
    /// menu when null), leaving out `ignoreObjID`.
    virtual std::shared_ptr<ui::Menu> buildObjectMenu(std::shared_ptr<ui::Menu> menu, std::uint32_t ignoreObjID);
    /// The item of one candidate, or null when it is refused.
    virtual ui::MenuItem* addMenuItem(QVObjectManipulator* object, std::uint32_t ignoreObjID, ui::Menu& menu);
    QVAttributedLabelText attributedStringForNodeName(const std::string& name) const;
    /// The referenced object's name and identifier ("Name (10004)"), the
    /// text of no reference, or of a mixed selection (what a person reads).
    std::string displayedValue();
    /// Links the object named by `text` (an identifier or a name of this
    /// scene; "0" clears) as one edit; false, changing nothing, for an
    /// object that is not there or that the link test refuses.
    bool setValueFromString(const std::string& text);

    // --- Outlets (the nibs set them) -------------------------------------------------
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<QVObjectDragTarget> _pTarget;
    std::shared_ptr<QVAttributedLabel> _pName;
    std::shared_ptr<WGPopUpButton> _pPopUp;

    const ui::Image& speakerImage() const { return _speakerImage; }
    const ui::Image& effectImage() const { return _effectImage; }
    const ui::Image& behaviorImage() const { return _behaviorImage; }

    /// The text of a menu item for `object`: its name, or for an effect or
    /// behaviour of a scene node the node's and its own name.
    static std::string menuTitleForObject(QVObjectManipulator* object);

protected:
    /// The channel as a picker (null for another kind).
    QVChanObjectRefWithPicker* picker() const;
    /// The edited channels: the associated list, then the main channel.
    std::vector<QVChannelBase*> editedChannels() const;
    /// The main channel, then every associated channel, each with an undo
    /// step, set to `id`.
    void setEveryChannel(std::uint32_t id);
    /// Appends the item of `object` (title, tag, action) to `menu`.
    ui::MenuItem* appendItem(QVObjectManipulator* object, ui::Menu& menu);
    /// Whether `object` may be registered and accepted: a registered class,
    /// a kind of an accepted class, of no rejected one.
    bool isAcceptedClass(QVObjectManipulator* object) const;
    /// The object owning the main channel.
    QVObjectManipulator* owner() const;

    // The well (set once the well's class is in the tree).
    void wellDisplay(QVRenderNode* node);
    QVRenderNode* wellRenderNode() const;
    void wellSetImage(const ui::Image& image);
    void wellSetEnabled(bool on);

    std::shared_ptr<WGMenu> _menu;
    YNBuildContext* _context = nullptr;

private:
    ui::Image _speakerImage;
    ui::Image _effectImage;
    ui::Image _behaviorImage;
    bool _allowsSelfReference = false;
    MenuDelegate* _menuDelegate = nullptr;
    /// While a menu is built: for each edited channel's owner, the nodes
    /// that reference it (directly or not), which the link test refuses.
    std::map<std::uint32_t, std::set<std::uint32_t>> _cycleCache;
    bool _cycleCacheOn = false;
};

/// Scene-node references: the base unchanged.
class QV_EXPORT QVChanSceneNodeRefWithPickerController : public QVChanObjectRefWithPickerController {
public:
    using QVChanObjectRefWithPickerController::QVChanObjectRefWithPickerController;
    bool isKindOfClass(const std::string& name) const override;
};

/// Media references of image layers: the base unchanged.
class QV_EXPORT QVChanFootageRefWithPickerController : public QVChanObjectRefWithPickerController {
public:
    using QVChanObjectRefWithPickerController::QVChanObjectRefWithPickerController;
    bool isKindOfClass(const std::string& name) const override;
};

/// Camera references: the base unchanged.
class QV_EXPORT QVChanCameraRefWithPickerController : public QVChanObjectRefWithPickerController {
public:
    using QVChanObjectRefWithPickerController::QVChanObjectRefWithPickerController;
    bool isKindOfClass(const std::string& name) const override;
};

/// Audio-track references: an audio behaviour owning the channel takes up
/// the newly chosen track.
class QV_EXPORT QVChanAudioTrackRefWithPickerController : public QVChanObjectRefWithPickerController {
public:
    using QVChanObjectRefWithPickerController::QVChanObjectRefWithPickerController;
    bool isKindOfClass(const std::string& name) const override;
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
};

/// Shape references: the menu leaves out the owner's own scene node
/// instead of the current reference.
class QV_EXPORT QVChanRotoshapeRefWithPickerController : public QVChanSceneNodeRefWithPickerController {
public:
    using QVChanSceneNodeRefWithPickerController::QVChanSceneNodeRefWithPickerController;
    bool isKindOfClass(const std::string& name) const override;
    void buildMenu(QVChannelBase* channel) override;
};

/// Tracker references: an icon-only button; behaviours of the whole scene
/// are offered, tested against the behaviour itself.
class QV_EXPORT QVChanTrackerMixedRefWithPickerController : public QVChanObjectRefWithPickerController {
public:
    QVChanTrackerMixedRefWithPickerController(QVChannelBase* channel, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    void buildDummyMenu() override;
    void buildMenu(QVChannelBase* channel) override;
    std::shared_ptr<ui::Menu> buildObjectMenu(std::shared_ptr<ui::Menu> menu, std::uint32_t ignoreObjID) override;
    ui::MenuItem* addMenuItem(QVObjectManipulator* object, std::uint32_t ignoreObjID, ui::Menu& menu) override;
    bool doesAllowLink(QVObjectManipulator* object) override;
    /// The image of the icon-only button and its items.
    static constexpr const char* kButtonImage = "M_LayersList_Behaviors-On";
};

/// A labelled row whose label column is at least 150 points wide.
class QV_EXPORT QVCustomWidthLabeledParamController : public QVLabeledParamController {
public:
    QVCustomWidthLabeledParamController(QVChannelBase* channel, YNBuildContext* context);
    double minLabelWidth() const { return 150.0; }
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
};

/// A folder whose rows keep their labels whole: its labelled rows get a
/// label column of at least 150 points. Chosen by a folder that names
/// "QVNonTruncatingFolderGroupController" as its controller class.
class QV_EXPORT QVNonTruncatingFolderGroupController : public QVChanFolderController {
public:
    QVNonTruncatingFolderGroupController(QVChannelBase* folder, YNBuildContext* context);
    /// A new labelled row of the folder's kind (the caller owns it).
    std::unique_ptr<QVLabeledParamController> newLabeledParamController(QVChannelBase* channel,
                                                                        YNBuildContext* context);
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
};

/// A reference row's value as text: the referenced object's name and
/// identifier, the text of no reference, or of a mixed selection.
QV_EXPORT std::string QVReferenceValueText(QVScene* scene, QVChannelBase* channel, bool mixed);
/// The object of `scene` that `text` names (its identifier or its name);
/// `clears` is set for "0" (no object).
QV_EXPORT QVObjectManipulator* QVReferencedObjectForText(QVScene* scene, const std::string& text, bool& clears);

/// The steps every reference row shares when it links and refreshes.
struct QV_EXPORT QVReferenceSteps {
    /// Each channel that is an object reference records its state for undo
    /// (with its object root), then points at `id` (0 clears).
    static void linkChannels(const std::vector<QVChannelBase*>& channels, std::uint32_t id);
    /// The label of a reference row: "Inspector Multiple Selected" when the
    /// selected channels differ, else the referenced object's name (set in
    /// `object`) at time t, or "Channel Node Ref None".
    static std::string labelName(QVScene* scene, QVChannelBase* channel, bool mixed, const CMTime& t,
                                 QVObjectManipulator** object = nullptr);
    /// A row's value typed as text (an identifier or a name; "0" clears):
    /// clearing asks allowsDelete, an object must pass allows; then link
    /// runs. False, changing nothing, when refused.
    static bool linkFromText(QVScene* scene, const std::string& text, const std::function<bool()>& allowsDelete,
                             const std::function<bool(QVObjectManipulator*)>& allows,
                             const std::function<void(QVObjectManipulator*)>& link);
};

/// Registers the nibs "ChanObjectRefWithPicker" and
/// "ChanObjectRefWithPickerHUD" and the folder class by name.
QV_EXPORT void QVRegisterObjectRefWithPickerNibs();
