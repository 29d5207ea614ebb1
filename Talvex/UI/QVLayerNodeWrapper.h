#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVListRowThumbnail.h>

#include <widgetry/WGOutlineView.h>

#include <kernwell/KWPtr.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>
#include <ui/Image.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVChannelEnum;
class QVChannelObjectRootBase;
class QVDocument;
class QVGroup;
class QVLayerListModule;
class QVListNodeRenderer;
class QVObjectManipulator;
class QVScene;
class QVSceneNode;

namespace ui {
class Menu;
class Responder;
}

/// One row of the layers list. A row holds its object's identifier, never
/// the object, and finds the object again in the list's current scene on
/// every question, so a row whose object was deleted answers neutral values
/// (NO, 0, an empty name) until the list is rebuilt.
///
/// The row's children are walked once per rebuild of the list (the list's
/// generation) and kept as identifiers; counting them and reaching child i
/// then cost nothing, where walking for each question would cost the number
/// of children for each (and, with a search, again for every group below).
class QV_EXPORT QVLayerNodeWrapper : public WGOutlineItem {
public:
    /// The identifiers of the kinds that have no opacity and no blend mode
    /// although their factory is registered outside the application.
    static const KWUUID kNoOpacityClassID;

    QVLayerNodeWrapper(QVChannelObjectRootBase* root, QVLayerListModule* list);
    /// A row of no list, over a document's scene: the same answers and
    /// edits where no window shows the list (the command line).
    QVLayerNodeWrapper(QVChannelObjectRootBase* root, QVDocument* document);
    ~QVLayerNodeWrapper() override;

    std::uint32_t nodeID() const { return _id; }
    QVLayerListModule* list() const { return _list; }
    QVListNodeRenderer* nodeRenderer() const { return _nodeRenderer.get(); }

    // --- The object
    QVScene* scene() const;
    QVObjectManipulator* objectManipulator() const;
    QVSceneNode* sceneNode() const;
    QVChannelObjectRootBase* channelRoot() const;
    QVGroup* getGroup() const;

    // --- Name and pictures
    KWString nodeName() const;
    /// Renames the object in one undo step; a name that is empty or only
    /// spaces is refused (false) and the old name kept.
    bool setNodeName(const KWString& name);
    /// Whether the name may be given to an object (not empty, not only
    /// white space).
    static bool isAcceptableName(const KWString& name);
    bool matchesSearch(const KWString& search) const;
    /// The factory's black-and-white icon (for a clone of an image node,
    /// the source's); a null image without a factory.
    ui::Image nodeIcon() const;
    ui::Image nodeIconBW() const { return nodeIcon(); }
    /// The icon of an object's kind, for an object whose factory names
    /// none: behaviours (parameter behaviours their own), filters; empty
    /// for any other kind.
    static std::string defaultIconName(QVObjectManipulator* object);
    std::uint32_t nodeIconID() const;
    /// The thumbnail the row's renderer has for the scene node at the
    /// scene's current time (asking it starts a render when the picture is
    /// missing or out of date); null while none has arrived, and for
    /// effects and behaviours.
    std::shared_ptr<const ui::Image> nodeImage() const;
    bool hasImage() const;

    // --- Children (walked once per rebuild)
    long numberOfChildren() const;
    bool hasChildren() const { return numberOfChildren() > 0; }
    /// The identifier of child i, or 0.
    std::uint32_t childIDAtIndex(long index) const;

    // --- States
    /// Whether the row is folded (fold flag 0x1 of the object's root
    /// channel, saved with it).
    bool isCollapsed() const;
    /// Folds or unfolds the row, one undo step when the flag changes.
    void collapse(bool collapsed);
    bool isSelected() const;
    void select(bool selected);
    bool isLastSelected() const;
    void setIsLastSelected(bool last);
    bool isInTime() const;
    bool isActive() const;
    bool isEnabled() const;
    bool isAnyAncestorDisabled() const;
    /// 1 enabled (with everything beneath), −1 enabled with something
    /// beneath disabled, 0 disabled.
    int getEnableState() const;
    bool isRootGroupIn360Project() const;
    bool is360Group() const;
    bool isFrozen() const;
    bool isAnyAncestorFrozen() const;
    bool useFrozen() const;
    bool isLocked() const;
    bool isAnyAncestorLocked() const;
    bool isLinked() const;
    bool isLinkable() const;
    bool getSoloState() const;
    bool has3DFlag() const;
    bool is3DEnabled() const;
    bool hasMasks() const;
    bool useMasks() const;
    bool hasEffects() const;
    bool useEffects() const;
    bool hasBehaviors() const;
    bool useBehaviors() const;
    bool hasOpacity() const;
    double opacity() const;
    /// The blend mode as a menu position when the channel has tags.
    int blendMode() const;
    /// The channel the row's blend mode is read from and written to: an
    /// image mask's mask blend mode, a shape mask's mask blend mode, an
    /// element's blend mode; null for every other object.
    QVChannelEnum* blendModeChannel() const;
    bool isInActiveView() const;
    bool isInAnyView() const;

    // --- Edits. Each finds the object again and does nothing once it is
    // gone; the undoable ones are one undo step under their name.
    void enable(bool on);
    void lock(bool on);
    void link(bool on);
    void solo(bool on);
    void enable3D(bool on);
    void enableFrozen(bool on);
    void enableMasks(bool on);
    void enableBehaviors(bool on);
    void enableEffects(bool on);
    void setOpacity(double opacity);
    /// A menu position when the channel has tags (its tag is stored).
    void setBlendMode(int mode);

    // --- Menus of the row's masks, behaviours and effects (null when none)
    std::shared_ptr<ui::Menu> getMasksMenu() const;
    std::shared_ptr<ui::Menu> getBehaviorsMenu() const;
    std::shared_ptr<ui::Menu> getEffectsMenu() const;

private:
    QVDocument* document() const;
    void walkChildren() const;

    std::uint32_t _id = 0;
    /// The responder the items of the row's menus are sent to: the list's
    /// outline view (null: along the responder chain).
    ui::Responder* menuTarget() const;

    QVLayerListModule* _list = nullptr;
    QVDocument* _document = nullptr;
    // Shared with the render under way, which holds its client until the
    // picture has been handed over.
    KWPtr<QVListNodeRenderer> _nodeRenderer;
    mutable QVListRowThumbnail _thumbnail;
    mutable bool _isCollapsed = false;
    mutable std::vector<std::uint32_t> _children;
    mutable std::uint64_t _childrenGeneration = 0;
};
