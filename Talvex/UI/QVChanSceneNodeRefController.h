#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>

#include <paneline/QVViewControllerGroup.h>

#include <cstdint>
#include <memory>
#include <string>

class QVChannelMoveableImage;
class QVObjectManipulator;
class QVRenderNode;
class QVScene;
class QVSceneNodeDragTarget;

/// The row of a scene-node reference (the layer a filter takes its picture
/// from): a well showing the referenced node and a label naming it. There is
/// no menu: a node is dropped on the well, and dragging the picture out
/// clears the reference. Every change is one undo step.
class QV_EXPORT QVChanSceneNodeRefController : public QVViewControllerGroup {
public:
    QVChanSceneNodeRefController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanSceneNodeRefController() override;

    bool isKindOfClass(const std::string& name) const override;
    /// Lays the well out at the value column's right end, the label beside.
    void positionControls(bool isHUD);
    QVScene* thisScene() const;
    void update() override;
    void didBuildUI();
    /// The well shows the referenced node.
    void displaySceneNodeRefImagePreview();
    /// The base first; update on 0x10; the preview again on any bit of 0x803c.
    void notify(std::uint32_t flags) override;
    void enable() override;
    void disable() override;
    /// Whether every edited channel may reference `object`'s scene node.
    virtual bool doesAllowLink(QVObjectManipulator* object);
    /// Points every edited channel at `object`'s scene node (null clears).
    bool linkSceneNode(QVObjectManipulator* object);
    bool doesAllowDelete();
    QVAttributedLabelText attributedStringForNodeName(const std::string& name) const;
    /// The referenced object's name and identifier ("Name (10004)"), the
    /// text of no reference, or of a mixed selection (what a person reads).
    std::string displayedValue();
    /// Links the object named by `text` (an identifier or a name of this
    /// scene; "0" clears) as one edit; false, changing nothing, for an
    /// object that is not there or that the link test refuses.
    bool setValueFromString(const std::string& text);
    /// The same referenced node, and for moveable pictures the same offset.
    bool areAllChannelsEqual() override;

    // Outlets of the nibs.
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<QVSceneNodeDragTarget> _pTarget;
    std::shared_ptr<QVAttributedLabel> _pName;

protected:
    struct NoNib {};
    QVChanSceneNodeRefController(QVChannelBase* channel, YNBuildContext* context, NoNib);
    bool loadNib(const char* name);
    void setLabel(const std::string& name);
    std::vector<QVChannelBase*> editedChannels() const;

    void wellDisplay(QVRenderNode* node);
    void wellSetEnabled(bool on);

    YNBuildContext* _context = nullptr;
};

/// Element references: anything but an element is refused first.
class QV_EXPORT QVChanElementRefController : public QVChanSceneNodeRefController {
public:
    using QVChanSceneNodeRefController::QVChanSceneNodeRefController;
    bool isKindOfClass(const std::string& name) const override;
    bool doesAllowLink(QVObjectManipulator* object) override;
};

/// Transform-node references.
class QV_EXPORT QVChanTransformNodeRefController : public QVChanSceneNodeRefController {
public:
    using QVChanSceneNodeRefController::QVChanSceneNodeRefController;
    bool isKindOfClass(const std::string& name) const override;
    bool doesAllowLink(QVObjectManipulator* object) override;
};

/// Image-node references.
class QV_EXPORT QVChanImageNodeRefController : public QVChanSceneNodeRefController {
public:
    using QVChanSceneNodeRefController::QVChanSceneNodeRefController;
    bool isKindOfClass(const std::string& name) const override;
    bool doesAllowLink(QVObjectManipulator* object) override;
};

/// A picture reference whose picture can be moved in its well (with the
/// Command key held): the offset belongs to the channel.
class QV_EXPORT QVChannelMoveableImageController : public QVChanSceneNodeRefController {
public:
    QVChannelMoveableImageController(QVChannelBase* channel, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    /// The main channel as a moveable picture (null otherwise).
    QVChannelMoveableImage* getImageChannel() const;
};

/// Registers the nibs "ChanSceneNodeRef" and "ChannelMoveableImage".
QV_EXPORT void QVRegisterSceneNodeRefNibs();
