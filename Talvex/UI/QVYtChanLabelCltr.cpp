/*
 * Gives channel labels and folder headings a badge for forced rasterizing, and makes the headings
 * of behaviours and effects renamable. Both label families get the badge from newPrecompBadge and
 * switch it in update() through showBadge, which takes the badge's room from the label text and
 * gives it back. Folder headings decide through the virtual enableBadge, which the lighting and
 * shadow headings answer from their group. QVYtFolderLabelCtlr::make chooses the heading class,
 * and setName is where a folder heading gains its badge and, if editable, its rename actions.
 * Labels in a HUD get no badge.
 */
#include <Talvex/UI/QVYtChanLabelCltr.h>

#include <ui/View.h>
#include <ui/Window.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVYtAnimStatusCell.h>

#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <widgetry/WGImageView.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kBadgeImage = "M_Inspector_RasterizedIndicator";
// Folder headings keep the badge at this x; a channel label moves it to the right edge of its
// view.
constexpr double kBadgeX = 116;
// A folder with this fold flag keeps its folder heading even when none of its children is shown.
constexpr std::uint32_t kFoldFlagKeepFolderLabel = 0x800000;

/// Shows or hides the badge, narrowing the label text to end where the
/// badge begins (and widening it back); nothing when it is as it should be.
void showBadge(WGImageView* badge, QVLabelText* text, bool show, bool isHUD, double viewHeight)
{
    if (!badge || !text)
        return;
    // The badge's hidden state records which layout is in force, so repeated calls change nothing.
    // A text starting at 10 with the badge at 116 becomes 106 wide.
    if (show && badge->isHidden()) {
        const ui::Rect f = text->frame();
        text->setFrame(ui::Rect(f.minX(), f.minY(), badge->frame().minX() - f.minX(), f.height()));
        badge->setHidden(false);
    } else if (!show && !badge->isHidden()) {
        // This is the standard frame, not the one the text had before, so a label fitted to a
        // column has to be fitted again by the caller.
        text->setFrame(YNBuildContext::labelTextViewFrame(viewHeight, isHUD));
        badge->setHidden(true);
    }
}

bool hasVisibleDescendant(const QVChannelFolder& folder)
{
    // Looks at direct children alone: a shown sub-folder counts whatever it holds, and an empty
    // folder gives false.
    for (const QVChannelBase* child : folder.getChildren())
        if (!child->testFlag(kQVChannelFlagHidden | kQVChannelFlagHiddenForNow))
            return true;
    return false;
}

} // namespace

std::shared_ptr<WGImageView> QVYtChanLabelCltr::newPrecompBadge()
{
    const ui::Image image = KWImageForResource(kBadgeImage);
    auto badge = std::make_shared<WGImageView>(ui::Rect(kBadgeX, 0, image.size().width, image.size().height));
    badge->setImage(image);
    badge->setImageAlignment(WGImageView::Alignment::centre);
    badge->setEditable(false);
    // Starts hidden to match a text at full width; showBadge narrows the text on the change from
    // hidden to shown.
    badge->setHidden(true);
    return badge;
}

const std::type_info& QVYtLabelText::animStatusClass() { return typeid(QVYtAnimStatusCell); }

QVYtChanLabelCltr::QVYtChanLabelCltr(QVChannelBase* channel, YNBuildContext* context)
    : QVChanLabelController(channel, context, false)
{
    // The frame comes first because the height for the text and the badge is read from it.
    view()->setFrame(YNBuildContext::labelViewFrame());
    const double height = view()->frame().height();
    auto text = std::make_shared<QVYtLabelText>(YNBuildContext::labelTextViewFrame(height, isHUD()));
    text->setController(this);
    // Without a context the parameter menu is offered.
    text->setOffersParameterMenu(context ? context->shouldDisplayParameterMenu() : true);
    text->setAlignment(ui::TextAlignment::left);
    if (isHUD())
        HUDifyTextField(*text);
    text->setStringValue(labelTextForChannel(channel).toUTF8());
    // The pointer is moved away here; from now on the text is reached through labelText().
    setLabelText(std::move(text));
    if (!isHUD()) {
        _pPrecompBadge = newPrecompBadge();
        const ui::Rect b = _pPrecompBadge->frame();
        // Flush with the right edge and centred in whole units: a badge 13 high in a view 20 high
        // sits at floor(3.5) = 3.
        _pPrecompBadge->setFrame(ui::Rect(view()->frame().width() - b.width(), std::floor((height - b.height()) / 2),
                                          b.width(), b.height()));
        view()->addSubview(_pPrecompBadge);
    }
    // Once boxed, view() is the box and the label's own view is its first subview, which
    // fitLabelText relies on. Work on the own view through view() therefore comes before this.
    encloseViewInBox();
}

QVYtChanLabelCltr::~QVYtChanLabelCltr() = default;

void QVYtChanLabelCltr::update()
{
    QVChanLabelController::update();
    if (!pChan || !_pPrecompBadge)
        return;
    // The flag alone is not enough; QVElement has to confirm that the channel really forces
    // rasterizing.
    const bool show = pChan->testFlag(kQVChannelFlagForceRasterize) && QVElement::IsChannelForcingRasterize(*pChan);
    // Read before showBadge changes it, so that the refit below happens just on the change from
    // shown to hidden and not on each update.
    const bool wasHidden = _pPrecompBadge->isHidden();
    showBadge(_pPrecompBadge.get(), labelText(), show, isHUD(), YNBuildContext::labelViewFrame().height());
    // A label laid out for a column of its own gets that column's room back.
    if (!show && !wasHidden && _labelColumnWidth >= 0)
        fitLabelText(_labelColumnWidth);
}

void QVYtChanLabelCltr::fitLabelText(double labelWidth)
{
    QVChanLabelController::fitLabelText(labelWidth);
    ui::View* box = view();
    if (!box || box->subviews().empty())
        return;
    ui::View* own = box->subviews().front().get();
    // The own view takes the box's width and the badge moves by the same difference, keeping its
    // distance from the right edge. Going from 132 to 200 moves a badge at 116 to 184.
    const ui::Rect f = own->frame();
    const double width = box->frame().width();
    if (f.width() != width) {
        own->setFrame(ui::Rect(f.minX(), f.minY(), width, f.height()));
        if (_pPrecompBadge) {
            const ui::Rect b = _pPrecompBadge->frame();
            _pPrecompBadge->setFrame(ui::Rect(b.minX() + width - f.width(), b.minY(), b.width(), b.height()));
        }
    }
    QVLabelText* text = labelText();
    if (text && _pPrecompBadge && !_pPrecompBadge->isHidden()) {
        // The base has just fitted the text without regard to the badge, so it is cut short again.
        // In a very narrow column the badge can land left of the text; the width then becomes 0
        // instead of negative.
        const ui::Rect t = text->frame();
        text->setFrame(ui::Rect(t.minX(), t.minY(), std::max(0.0, _pPrecompBadge->frame().minX() - t.minX()), t.height()));
    }
}

namespace {

/// A behaviour's or an effect's root: its name is edited in its heading.
bool isBehaviourOrEffectRoot(QVChannelBase* channel)
{
    // Just the root qualifies: a folder inside a behaviour or an effect has the same kind of
    // object behind it but is no object root.
    auto* root = dynamic_cast<QVChannelObjectRootBase*>(channel);
    QVObjectManipulator* object = root ? root->getObjectManipulator() : nullptr;
    return dynamic_cast<QVBehavior*>(object) || dynamic_cast<QVEffect*>(object);
}

} // namespace

std::unique_ptr<QVChanLabelController> QVYtFolderLabelCtlr::make(QVChannelBase* channel, YNBuildContext* context)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(channel);
    // The kit's plain label serves a HUD and a folder with nothing to unfold. An object root keeps
    // its heading even without shown children, and so does a channel that is no folder.
    const bool plain = (context && context->isHUD()) ||
                       (folder && !hasVisibleDescendant(*folder) && !dynamic_cast<QVChannelObjectRootBase*>(channel) &&
                        !folder->testFoldFlag(kFoldFlagKeepFolderLabel));
    if (plain)
        return std::make_unique<QVChanLabelController>(channel, context);
    if (isBehaviourOrEffectRoot(channel))
        return std::make_unique<QVYtFolderEditableLabelCtlr>(channel, context, true);
    return std::make_unique<QVYtFolderLabelCtlr>(channel, context);
}

QVYtFolderLabelCtlr::QVYtFolderLabelCtlr(QVChannelBase* channel, YNBuildContext* context)
    : QVFolderLabelController(channel, context)
{
    // A setName call made by the base constructor does not reach this class, so the name is set
    // again here to add the badge.
    setName(channel ? channel->getName() : KWString(), enableButton() != nullptr, context);
}

QVYtFolderLabelCtlr::QVYtFolderLabelCtlr(QVChannelBase* channel, YNBuildContext* context, bool hasDisclosureButton,
                                         bool hideEnableButton)
    : QVFolderLabelController(channel, context, hasDisclosureButton, hideEnableButton)
{
    setName(channel ? channel->getName() : KWString(), enableButton() != nullptr, context);
}

QVYtFolderLabelCtlr::~QVYtFolderLabelCtlr() = default;

void QVYtFolderLabelCtlr::setName(const KWString& name, bool hasEnableButton, YNBuildContext* context)
{
    QVFolderLabelController::setName(name, hasEnableButton, context);
    // The badge is made once and kept through later name changes. Without a label text there is
    // nothing to centre it on, and a later call can still add it.
    if (isHUD() || _pPrecompBadge || !labelText())
        return;
    _pPrecompBadge = QVYtChanLabelCltr::newPrecompBadge();
    const ui::Rect b = _pPrecompBadge->frame();
    const double y = std::floor((labelText()->frame().height() - b.height()) / 2);
    _pPrecompBadge->setFrame(ui::Rect(b.minX(), y, b.width(), b.height()));
    view()->addSubview(_pPrecompBadge);
}

void QVYtFolderLabelCtlr::update()
{
    QVFolderLabelController::update();
    if (!pChan || !_pPrecompBadge)
        return;
    showBadge(_pPrecompBadge.get(), labelText(), enableBadge(), isHUD(), YNBuildContext::labelViewFrame().height());
}

// Reports selected channels at any depth, but a folder's own selected flag is not looked at, and a
// channel that is no folder gives false.
bool QVYtFolderLabelCtlr::anyChannelSelected(const QVChannelBase* folder)
{
    auto* children = dynamic_cast<const QVChannelFolder*>(folder);
    if (!children)
        return false;
    for (const QVChannelBase* child : children->getChildren()) {
        if (dynamic_cast<const QVChannelFolder*>(child)) {
            if (anyChannelSelected(child))
                return true;
        } else if (child->testFlag(kQVChannelFlagSelected)) {
            return true;
        }
    }
    return false;
}

void QVYtFolderLabelCtlr::deleteThis()
{
    if (!pChan)
        return;
    postNotification(0x30);
    QVObjectManipulator* object = pChan->getObjectManipulator();
    if (!object)
        return;
    // Scene and node ID are read now because the object may be gone after the deletion; 0 stands
    // for no node.
    auto* scene = dynamic_cast<QVScene*>(object->getScene());
    const std::uint32_t nodeID = object->getSceneNode() ? object->getSceneNode()->getInstanceID() : 0;
    abortAndWait();
    // The undo state has to be recorded while the object is still there, so this stays ahead of
    // deleteThis.
    object->addToUndo(QVLocalizedString("Undo Delete Scene Object"), 2);
    object->deleteThis(pChan);
    // Looking the node up by ID avoids using a pointer to a node that the deletion may have
    // removed.
    if (scene)
        scene->setCurrentObject(nodeID ? scene->getNode(nodeID) : nullptr);
}

void QVYtFolderLabelCtlr::cut()
{
    if (!pChan)
        return;
    postNotification(0x30);
    QVObjectManipulator* object = pChan->getObjectManipulator();
    if (!object)
        return;
    abortAndWait();
    object->addToUndo(QVLocalizedString("Undo Cut"), 2);
    object->deleteThis(pChan);
}

void QVYtFolderLabelCtlr::copyAction()
{
    if (QVObjectManipulator* object = pChan ? pChan->getObjectManipulator() : nullptr)
        object->copy(pChan);
}

void QVYtFolderLabelCtlr::paste()
{
    if (QVObjectManipulator* object = pChan ? pChan->getObjectManipulator() : nullptr)
        object->paste(pChan);
}

namespace {

/// Fold flag of a folder whose heading shows the enable box.
constexpr std::uint32_t kFoldFlagEnableButton = 0x20000;

// The answer is turned round because the base constructor asks whether to hide the box; a channel
// that is no folder hides it too.
bool hidesEnableButton(QVChannelBase* channel)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(channel);
    return !(folder && folder->testFoldFlag(kFoldFlagEnableButton));
}

} // namespace

QVYtFolderEditableLabelCtlr::QVYtFolderEditableLabelCtlr(QVChannelBase* channel, YNBuildContext* context)
    : QVYtFolderLabelCtlr(channel, context)
{
    // While the base constructor runs, setName resolves to the base's version, so the actions are
    // connected here once more.
    connectLabelText();
}

QVYtFolderEditableLabelCtlr::QVYtFolderEditableLabelCtlr(QVChannelBase* channel, YNBuildContext* context,
                                                         bool hasDisclosureButton)
    : QVYtFolderLabelCtlr(channel, context, hasDisclosureButton, hidesEnableButton(channel))
{
    connectLabelText();
}

std::unique_ptr<QVViewController> QVYtFolderEditableLabelCtlr::makeHeading(QVChannelBase* folder,
                                                                         YNBuildContext* context)
{
    // Null tells the caller that no renamable heading applies; unlike make(), no plain label is
    // made in its place.
    if ((context && context->isHUD()) || !isBehaviourOrEffectRoot(folder))
        return nullptr;
    return std::make_unique<QVYtFolderEditableLabelCtlr>(folder, context, true);
}

void QVYtFolderEditableLabelCtlr::setName(const KWString& name, bool hasEnableButton, YNBuildContext* context)
{
    QVYtFolderLabelCtlr::setName(name, hasEnableButton, context);
    // Setting the name may change the label text, so the actions are attached again afterwards.
    connectLabelText();
}

void QVYtFolderEditableLabelCtlr::connectLabelText()
{
    QVLabelText* text = labelText();
    if (!text)
        return;
    // Ending the edit runs setChannelName; a double click opens it through beginRenaming.
    text->setAction([this](WGTextField& field) { setChannelName(field); });
    text->setDoubleClickAction([this](QVLabelText&) { beginRenaming(); });
}

void QVYtFolderEditableLabelCtlr::beginRenaming()
{
    QVLabelText* text = labelText();
    // The new name goes to the channel's object, so without one renaming does not start.
    if (!text || !pChan || !pChan->getObjectManipulator())
        return;
    // The field is made editable before it asks for the keyboard focus.
    text->setEditable(true);
    if (ui::Window* window = text->window())
        window->makeFirstResponder(text);
}

bool QVYtFolderEditableLabelCtlr::isKindOfClass(const std::string& name) const
{
    return name == "QVYtFolderEditableLabelCtlr" || name == "QVYtFolderLabelCtlr";
}

void QVYtFolderEditableLabelCtlr::setChannelName(WGTextField& field)
{
    if (!pChan)
        return;
    if (QVObjectManipulator* object = pChan->getObjectManipulator())
        object->setNewName(KWString(field.stringValue()), true);
    // Undoes what beginRenaming switched on, so another double click is needed to edit again.
    field.setEditable(false);
    // The edit is over: typing goes back to the window.
    if (ui::Window* window = field.window(); window && window->firstResponder() == &field)
        window->makeFirstResponder(nullptr);
    // Refreshes from the root down, since other rows may show the same name.
    rootCtlr()->update();
}

// --- Lighting and shadow folder labels ------------------------------------------------------------

namespace {

/// The group whose folder the label shows, or null.
QVGroup* groupOfLabel(const QVViewController& label)
{
    // Goes by way of the object's scene node, so the result is null when the channel has no object
    // or the node is no group.
    QVChannelBase* channel = label.associatedChannel();
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    return object ? dynamic_cast<QVGroup*>(object->getSceneNode()) : nullptr;
}

} // namespace

bool QVLightingFolderLabelController::isKindOfClass(const std::string& name) const
{
    return name == "QVLightingFolderLabelController" || QVYtFolderLabelCtlr::isKindOfClass(name);
}

bool QVLightingFolderLabelController::enableBadge()
{
    QVGroup* group = groupOfLabel(*this);
    return group && group->lightingForcesPrecomp();
}

void QVLightingFolderLabelController::notify(std::uint32_t flags)
{
    QVYtFolderLabelCtlr::notify(flags);
    // Bit 0x8 has the badge worked out again through update() and enableBadge: flags 0x18 contain
    // it, 0x30 do not.
    if (flags & 0x8)
        update();
}

bool QVShadowFolderLabelController::isKindOfClass(const std::string& name) const
{
    return name == "QVShadowFolderLabelController" || QVYtFolderLabelCtlr::isKindOfClass(name);
}

bool QVShadowFolderLabelController::enableBadge()
{
    // Asks about shadows alone, so the lighting and shadow headings of one group can differ in
    // their badges.
    QVGroup* group = groupOfLabel(*this);
    return group && group->shadowForcesPrecomp();
}

void QVShadowFolderLabelController::notify(std::uint32_t flags)
{
    QVYtFolderLabelCtlr::notify(flags);
    // As in the lighting heading, the base sees the notice first and the badge follows when bit
    // 0x8 is set.
    if (flags & 0x8)
        update();
}
