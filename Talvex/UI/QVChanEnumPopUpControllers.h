#pragma once

// Enumeration pop-ups that change one thing about the kit's pop-up: pictures
// beside the items while the menu is open, a blend mode written through the
// element, the layer of an image element, a group's dimension.

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/TalvexExport.h>

#include <paneline/QVChanParamControllers.h>
#include <widgetry/WGPopUpButton.h>

#include <array>
#include <string>
#include <vector>

class QVDocument;
class QVSceneNode;

namespace ui {
class Menu;
class MenuItem;
} // namespace ui

/// An enumeration that carries an image list: every item shows the picture
/// of its choice while the menu is open (with a mixed selection the two
/// leading items keep theirs).
class QV_EXPORT QVChanEnumWithImagesController : public QVChanEnumController {
public:
    QVChanEnumWithImagesController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanEnumWithImagesController() override;
    bool isKindOfClass(const std::string& name) const override;

    /// The kit's items, then this controller listens to the menu's opening
    /// and closing (once).
    virtual void updatePopUpMenu();
    void menuWillOpen(ui::Menu& menu);
    void menuDidClose(ui::Menu& menu);
    /// Gives every item its picture (show) or takes them away.
    virtual void setImagesForPopUp(bool show);
    /// The image resource name of choice `index`: empty for a channel that
    /// is not an enumeration, no entry or "-".
    virtual std::string imageForMenuItemIndex(int index) const;

protected:
    void rebuildItems(bool mixed) override;
};

/// The environment-map enumeration: its choices 2 to 10 show the icons of a
/// fixed table while the menu is open.
class QV_EXPORT QVEnvironmentMapController : public QVChanEnumWithImagesController {
public:
    using QVChanEnumWithImagesController::QVChanEnumWithImagesController;
    bool isKindOfClass(const std::string& name) const override;
    void setImagesForPopUp(bool show) override;
    /// The icon resource of a menu item ("<entry>_EnvMapIcon"), empty for
    /// choices below 2, of 11 or more, and items not of the menu.
    std::string imageForMenuItem(const ui::MenuItem* item, const ui::Menu& menu) const;
    /// The table entry of choice `index` (empty outside 2 … 10).
    static std::string environmentIconName(int index);
};

/// A blend-mode pop-up: the chosen mode goes through each element's own
/// setter (which adjusts what depends on it); a group shows its own blend
/// mode, and the group-only mode 34 is disabled while the group has to be
/// precomposed.
class QV_EXPORT QVChanBlendModeController : public QVChanEnumController {
public:
    static constexpr int kPassThroughMode = 34;
    QVChanBlendModeController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanBlendModeController() override;
    bool isKindOfClass(const std::string& name) const override;
    void setValue(double value, QVChannelBase* channel, const CMTime& time) override;
    /// A group's blend mode at time zero; else the channel's value at the
    /// delegate's current time for it.
    int valueForChannel(QVChannelBase* channel);
    void update() override;

protected:
    void rebuildItems(bool mixed) override;
};

/// The layer pop-up of an image element: after a change the element fits
/// its picture again.
class QV_EXPORT QVChanEnumLayerController : public QVChanEnumController {
public:
    using QVChanEnumController::QVChanEnumController;
    bool isKindOfClass(const std::string& name) const override;
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
};

/// The frame-blending pop-up of an image element (its retime-sampling
/// channel): choosing the last item (optical flow) starts the element's
/// analysis and opens its cache file before the value is stored; any
/// other item closes the file and cancels the analysis first. For a
/// channel of any other owner it only stores the value.
class QV_EXPORT QVChanEnumRetimeController : public QVChanEnumController {
public:
    using QVChanEnumController::QVChanEnumController;
    bool isKindOfClass(const std::string& name) const override;
    void setValue(double value, QVChannelBase* channel, const CMTime& time) override;
};

/// A group's dimension pop-up (2D, 3D, 360): a change that alters the
/// group's visible parameters rebuilds the inspector (0x80000); in a 360
/// project 2D cannot be chosen for a top-level group.
class QV_EXPORT QVChanEnumDimensionController : public QVChanEnumController {
public:
    QVChanEnumDimensionController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanEnumDimensionController() override;
    bool isKindOfClass(const std::string& name) const override;
    void notify(std::uint32_t flags) override;
    void update() override;
    /// Enables or disables item 0 (2D) as the project and the groups say.
    void updatePopUpMenu();
    bool isAnyAssociatedGroup2DAndAtTopLevel() const;
    static bool isGroup2DAndAtTopLevel(const QVChannelBase* channel);

protected:
    void rebuildItems(bool mixed) override;
};

/// The target and source alignment pop-ups of an align-to behaviour: a
/// picture beside each alignment point of the object the list is for (the
/// centre only for a light or camera), and for a text object the five text
/// alignments, each a submenu of left, centre and right (values 14 to 28).
/// The pictures follow the behaviour's source object.
class QV_EXPORT QVAlignBehaviorEnumController : public QVChanEnumWithImagesController,
                                               public QVNotificationManager::QVInterfaceObserver {
public:
    /// The values of the text submenus: row (metric) × 3 + column (left,
    /// centre, right).
    static const std::array<int, 15> sTextAlignmentTags;

    QVAlignBehaviorEnumController(QVChannelBase* channel, YNBuildContext* context);
    ~QVAlignBehaviorEnumController() override;
    bool isKindOfClass(const std::string& name) const override;

    /// The object whose points the pop-up lists: the behaviour's source
    /// object for its source alignment, its target for the target alignment.
    QVSceneNode* associatedObject() const;
    bool hasText() const;
    bool hasLightOrCamera() const;
    /// One picture name per item ("-": none) for the associated object.
    void updateImageNames();
    const std::vector<std::string>& imageNames() const { return _imageNames; }
    std::string imageForMenuItemIndex(int index) const override;
    /// The kit's items (separators for "-"), then the text submenus.
    void updatePopUpMenu() override;
    /// Shows the value: a top-level item, else the submenu item that holds
    /// it (checked; the pop-up titled with its name).
    void update() override;
    /// A submenu item was chosen: its tag becomes every channel's value.
    void setChannelValue(ui::MenuItem* item);
    /// The chosen value; the behaviour's alignment it sets is then no longer
    /// the one it was made with (its untouched mark goes).
    void setValue(double value, QVChannelBase* channel, const CMTime& time) override;
    /// A change of the behaviour's source object rebuilds pictures and menu.
    void notify(std::uint32_t flags) override;
    /// The localised title of a text alignment value (empty for others).
    static std::string textAlignmentTitle(int value);

private:
    std::vector<std::string> _imageNames;
    QVDocument* _document = nullptr;
};

/// A nib pop-up of the eight mask colours: a swatch beside each item.
class QV_EXPORT QVColorPopUpButton : public WGPopUpButton {
public:
    using WGPopUpButton::WGPopUpButton;
    /// Gives items 0 to 7 their swatch images (the nib's items become a menu).
    void awakeFromNib();
    /// The swatch resource of item `index` (empty past the eighth).
    static std::string swatchForItem(int index);
};

/// Registers the five classes by name, and names the images class for plain
/// enumerations that carry an image list.
QV_EXPORT void QVRegisterEnumPopUpControllers();
