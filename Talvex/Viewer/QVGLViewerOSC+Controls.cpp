#include <Talvex/Viewer/QVGLViewerOSC.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVSelectedOSC.h>
#include <Talvex/Viewer/QVCanvasView.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVEditTool.h>

#include <handlewick/HKOnScreenControl.h>

#include <handlewick/HKScale3D.h>
#include <paneline/QVUIComponents.h>

#include <paramlink/QVChannelFlags.h>
#include <ui/Event.h>

#include <algorithm>

namespace {

const KWUUID kTransformOSC{0xBC2913EEu, 0x0E1011D7u, 0x88CC0003u, 0x93670732u};
const KWUUID kTransform3DOSC{0xAF0C5FAEu, 0x1C7E4AC0u, 0x9D56F6D4u, 0xBE8D6AC9u};
const KWUUID kTextGlyphTransform{0x8361F597u, 0x8381471Du, 0xB5808984u, 0x780C607Eu};
const KWUUID kRotoshapeOSC{0x78D3795Bu, 0x32E611D7u, 0x98680003u, 0x9389B702u};
const KWUUID kSelectedOSC{0xDFA6E40Au, 0x4DEB11D8u, 0xA212000Au, 0x95AF9F7Eu};
const KWUUID kAnimationPathOSC{0xAF6903AEu, 0xA5DA11D7u, 0x9B810003u, 0x9389B702u};
const KWUUID kGlyphAnimationPath{0xC6551BE9u, 0xBF4C45D6u, 0xAF1F7E02u, 0x801C18AEu};
const KWUUID kGeneratorGradient{0x693FE1FAu, 0x672E4D8Fu, 0xB2881143u, 0xBAF03230u};
const KWUUID kBehaviorWithCompanion{0x4D7B8B79u, 0x79444538u, 0x9E23B6CBu, 0x9170525Au};
const KWUUID kCompanion{0x422FF16Cu, 0x298A401Bu, 0x94BE5165u, 0xDC2DB365u};
/// The 3D scale gizmo: never a class of its own to choose; it comes with the
/// 3D transform control while that is the current class.
const KWUUID kScale3DOSC{0x504C5549u, 0x00010000u, 0u, 175u};

QVOnScreenControlComponent* componentWithID(const KWUUID& id)
{
    return QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(id);
}

/// The selected scene nodes of scene, in selection order.
std::vector<QVSceneNode*> selectedNodes(QVScene* scene)
{
    std::vector<QVSceneNode*> nodes;
    if (!scene)
        return nodes;
    for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it)
        if (auto* node = dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it)))
            if (node->isSelected())
                nodes.push_back(node);
    return nodes;
}

/// The components node offers of its own (a shape leaves out the edit
/// tools of other kinds of shape), in the registry's order.
std::vector<QVOnScreenControlComponent*> offeredComponents(QVSceneNode* node)
{
    std::vector<QVOnScreenControlComponent*> offered;
    if (node)
        node->getOnScreenControls(offered, true, false, false, false);
    return offered;
}

/// The object components of node: registered for its class or a parent
/// class, offered by the node and validating against its root channel.
std::vector<QVOnScreenControlComponent*> objectComponents(QVSceneNode* node)
{
    std::vector<QVOnScreenControlComponent*> all, list;
    QVUIComponents::getInstance().getUIComponents<QVOnScreenControlComponent>(node, all, true);
    const std::vector<QVOnScreenControlComponent*> offered = offeredComponents(node);
    QVChannelBase* root = node ? node->getRootChannel() : nullptr;
    for (QVOnScreenControlComponent* c : all)
        if (std::find(offered.begin(), offered.end(), c) != offered.end() && c->validate(root))
            list.push_back(c);
    return list;
}

bool isLockedChannel(QVChannelBase* channel) { return channel && channel->isLocked(true); }

} // namespace

QVScene* QVGLViewerOSC::oscScene() const
{
    const auto* viewer = dynamic_cast<const QVGLViewer*>(this);
    return viewer ? viewer->getScene() : nullptr;
}

std::unique_ptr<HKOnScreenControl> QVGLViewerOSC::makeOnScreenControl(QVOnScreenControlComponent* component,
                                                                      QVChannelBase* channel)
{
    auto* viewer = dynamic_cast<QVGLViewer*>(this);
    return viewer ? viewer->createOSCWithComponent(component, channel) : nullptr;
}

bool QVGLViewerOSC::showOSCsForNode(QVSceneNode* node, bool includeIsolatedNode)
{
    QVSceneNode* isolated = getIsolatedNode();
    if (!isolated)
        return true;
    if (!node)
        return false;
    if (!includeIsolatedNode && node == isolated)
        return false;
    for (QVSceneNode* n = node; n; n = n->getParent())
        if (n == isolated)
            return true;
    return false;
}

void QVGLViewerOSC::commonOnScreenControls(std::vector<QVOnScreenControlComponent*>& list)
{
    bool isolatedContributed = false;
    QVSceneNode* isolated = getIsolatedNode();
    for (QVSceneNode* node : selectedNodes(oscScene())) {
        if (!showOSCsForNode(node, true))
            continue;
        if (node == isolated)
            isolatedContributed = true;
        const std::vector<QVOnScreenControlComponent*> own = objectComponents(node);
        // While the list is empty the node's own components start it (a
        // node that offers none leaves it empty for the next one to fill);
        // after that each node keeps only the classes it has too.
        if (list.empty()) {
            list = own;
        } else {
            std::erase_if(list, [&](QVOnScreenControlComponent* c) {
                return std::none_of(own.begin(), own.end(),
                                    [&](QVOnScreenControlComponent* o) { return o->getClassID() == c->getClassID(); });
            });
        }
    }
    std::erase_if(list, [&](QVOnScreenControlComponent* c) {
        const KWUUID& id = c->getClassID();
        if (id == kAnimationPathOSC || id == kGlyphAnimationPath || id == kSelectedOSC || id == kScale3DOSC)
            return true;
        return isolatedContributed && !c->getIsolationFlag();
    });
    for (std::size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i]->getClassID() == kTransform3DOSC && list[i + 1]->getClassID() == kTransformOSC)
            std::swap(list[i], list[i + 1]);
}

HKOnScreenControl* QVGLViewerOSC::checkOnScreenControl(QVOnScreenControlComponent* component, bool add,
                                                       QVSceneNode* node)
{
    if (!component || !node)
        return nullptr;
    // The node's class must be the component's target class or derive from
    // it, and the node must offer it.
    const std::vector<QVOnScreenControlComponent*> own = offeredComponents(node);
    if (std::find(own.begin(), own.end(), component) == own.end())
        return nullptr;
    if (!add || !component->validate(node->getRootChannel()))
        return nullptr;
    std::unique_ptr<HKOnScreenControl> control = makeOnScreenControl(component, node->getRootChannel());
    if (!control)
        return nullptr;
    HKOnScreenControl* raw = control.get();
    addOnScreenControl(std::move(control), component->getClassID());
    return raw;
}

bool QVGLViewerOSC::checkEffectAndBehaviorOnScreenControls(QVSceneNode* node, bool add)
{
    if (!node)
        return false;
    bool allLocked = true, effectHit = false, behaviourHit = false, showSelected = true;
    for (QVEffect* effect : node->getEffects()) {
        if (!effect || !effect->isSelected())
            continue;
        QVChannelBase* channel = effect->getRootChannel();
        std::vector<QVOnScreenControlComponent*> components;
        QVUIComponents::getInstance().getUIComponents<QVOnScreenControlComponent>(effect, components, true);
        for (QVOnScreenControlComponent* c : components) {
            if (!c->validate(channel))
                continue;
            effectHit = true;
            if (isLockedChannel(channel))
                continue;
            allLocked = false;
            if (add)
                addOnScreenControl(makeOnScreenControl(c, channel), c->getClassID());
        }
    }
    for (QVBehavior* behaviour : node->getBehaviors()) {
        if (!behaviour || !behaviour->isSelected())
            continue;
        QVChannelBase* channel = behaviour->getRootChannel();
        std::vector<QVOnScreenControlComponent*> components;
        QVUIComponents::getInstance().getUIComponents<QVOnScreenControlComponent>(behaviour, components, true);
        for (QVOnScreenControlComponent* c : components) {
            if (!c->validate(channel))
                continue;
            behaviourHit = true;
            if (isLockedChannel(channel))
                continue;
            allLocked = false;
            if (!add)
                continue;
            if (std::unique_ptr<HKOnScreenControl> control = makeOnScreenControl(c, channel)) {
                showSelected = showSelected && control->showSelectedOSC();
                addOnScreenControl(std::move(control), c->getClassID());
                if (c->getClassID() == kBehaviorWithCompanion)
                    if (QVOnScreenControlComponent* companion = componentWithID(kCompanion))
                        addOnScreenControl(makeOnScreenControl(companion, channel), companion->getClassID());
            }
        }
    }
    if ((effectHit || behaviourHit) && showSelected)
        if (HKOnScreenControl* selected = checkOnScreenControl(componentWithID(kSelectedOSC), true, node)) {
            selected->setLocked(allLocked);
            selected->setEffectSelected(effectHit);
        }
    return effectHit || behaviourHit;
}

void QVGLViewerOSC::updateOnScreenControls()
{
    // The hit control: an overlay stays hit while the button is down.
    if (!_isMouseDown) {
        _pHitControl = nullptr;
        _hitActivePart = 0;
    } else if (std::any_of(_pOnScreenControls.begin(), _pOnScreenControls.end(),
                           [&](const auto& c) { return c.get() == _pHitControl; })) {
        _pHitControl = nullptr;
        _hitActivePart = 0;
    }
    // Which controls go: all but rotoshape controls of a still
    // selected object while the rotoshape class is current.
    const KWUUID current = currentOSCClass();
    std::vector<QVSceneNode*> keptNodes;
    std::vector<std::unique_ptr<HKOnScreenControl>> kept;
    std::vector<KWUUID> keptClassIDs;
    for (std::size_t i = 0; i < _pOnScreenControls.size(); ++i) {
        std::unique_ptr<HKOnScreenControl>& c = _pOnScreenControls[i];
        const HKOnScreenControl& control = *c;
        const std::string_view name = typeid(control).name();
        const bool roto = name.find("QVRotoshapeOnscreenControl") != std::string_view::npos ||
                          name.find("QVPlexaRotoOSC") != std::string_view::npos;
        if (roto)
            c->setOutlineOnly(false);
        QVSceneNode* node = c->objectDelegate() ? c->objectDelegate()->getSceneNode() : nullptr;
        if (roto && current == kRotoshapeOSC && node && node->isSelected()) {
            keptNodes.push_back(node);
            kept.push_back(std::move(c));
            keptClassIDs.push_back(_oscClassIDs[i]);
        }
    }
    _pOnScreenControls = std::move(kept);
    _oscClassIDs = std::move(keptClassIDs);
    clearOSCCursor();
    // Controls show only when the viewer's options ask for them.
    const QVViewerState* state = getViewerState();
    const std::uint32_t f = state ? state->getOSCOptions() : 0;
    const bool pathWanted =
        (f & 8) && (current == kTransformOSC || current == kTransform3DOSC || current == kTextGlyphTransform);
    // Expose shows its objects' controls even with the master switch off.
    if (!((f & 16) || exposeIsEnabled()) || !((f & 6) || pathWanted))
        return;
    // The current tool makes the controls, or the defaults are made for it.
    QVTool* tool = currentTool();
    QVScene* scene = oscScene();
    if (!getDocument() || !tool || !scene)
        return;
    std::vector<HKOnScreenControl*> filled;
    if (tool->updateOnScreenControls(filled)) {
        // The tool made the list itself (the controls stay the tool's).
    } else if (tool->displayDefaultOnScreenControls()) {
        // The components of the selection's controls, the current class's, the animation path's and the rotoshapes'.
        QVOnScreenControlComponent* S = componentWithID(kSelectedOSC);
        QVOnScreenControlComponent* K = (f & 6) ? componentWithID(current) : nullptr;
        QVOnScreenControlComponent* P =
            !pathWanted ? nullptr : componentWithID(current == kTextGlyphTransform ? kGlyphAnimationPath : kAnimationPathOSC);
        QVOnScreenControlComponent* R = current != kRotoshapeOSC ? componentWithID(kRotoshapeOSC) : nullptr;
        QVSceneNode* isolated = getIsolatedNode();
        const bool active = isActiveCanvasView();
        // Each selected node that shows controls gets them; in a view that is not the active canvas, only its
        // selection control.
        for (QVSceneNode* node : selectedNodes(scene)) {
            if (!showOSCsForNode(node, true) || node->isDescendantOf360Group())
                continue;
            QVChannelBase* root = node->getRootChannel();
            if (!active) {
                if (HKOnScreenControl* c = checkOnScreenControl(S, true, node))
                    c->setLocked(isLockedChannel(root));
                continue;
            }
            if (root && !root->testFlag(kQVChannelFlagHidden) && !(getOSCState() & 4)) {
                checkEffectAndBehaviorOnScreenControls(node, true);
                continue;
            }
            if (isLockedChannel(root)) {
                if (HKOnScreenControl* c = checkOnScreenControl(S, true, node))
                    c->setLocked(true);
                continue;
            }
            if (f & 6) {
                const bool keptNode = std::find(keptNodes.begin(), keptNodes.end(), node) != keptNodes.end();
                HKOnScreenControl* made = nullptr;
                if (!keptNode)
                    made = checkOnScreenControl(K, true, node);
                // In the 3D transform mode the scale gizmo joins the 3D
                // transform control, over it (its axis cubes are hit first)
                // but without its centre cube: the centre stays the free move.
                if (!keptNode && made && current == kTransform3DOSC)
                    if (auto* scale = dynamic_cast<HKScale3D*>(
                            checkOnScreenControl(componentWithID(kScale3DOSC), true, node)))
                        scale->setShowsUniformHandle(false);
                // A node the current control class makes nothing for (a
                // class not built yet, or one that refuses the node) shows
                // the selection outline, so that a selection always shows.
                if (!keptNode && !made && S)
                    checkOnScreenControl(S, true, node);
                if (R && node->isMask())
                    if (HKOnScreenControl* c = checkOnScreenControl(R, true, node))
                        c->setOutlineOnly(true);
                if (current == kGeneratorGradient)
                    checkOnScreenControl(S, true, node);
            }
            if (P && node != isolated)
                checkOnScreenControl(P, true, node);
        }
    }
    // A fresh hit check on the new controls.
    auto* canvas = dynamic_cast<QVCanvasView*>(superview());
    if (!_pHitControl && !(canvas && canvas->isRebuilding()) && window()) {
        if (auto* viewer = dynamic_cast<QVGLViewer*>(this)) {
            ui::Event moved;
            moved.type = ui::EventType::mouseMoved;
            moved.locationInWindow = viewer->pointerLocationInWindow();
            if (!_isMouseDown && isActiveCanvasView())
                hitCheck(moved);
        }
    }
    invalidateCursorRects();
    postRedisplay();
}

void QVGLViewerOSC::onScreenControlsSelectionChanged()
{
    std::vector<QVOnScreenControlComponent*> common;
    commonOnScreenControls(common);
    const KWUUID current = currentOSCClass();
    if (!common.empty() && std::none_of(common.begin(), common.end(),
                                        [&](QVOnScreenControlComponent* c) { return c->getClassID() == current; }))
        setCurrentOSCClass(common.front()->getClassID());
    bool effects = false;
    for (QVSceneNode* node : selectedNodes(oscScene())) {
        // Every node here is selected (its root carries the selected flag,
        // 0x1): the nodes left out are the hidden ones (0x2), whose effects
        // and behaviours show no controls.
        QVChannelBase* root = node->getRootChannel();
        if (root && root->testFlag(kQVChannelFlagHidden))
            continue;
        if (checkEffectAndBehaviorOnScreenControls(node, false))
            effects = true;
    }
    setOSCState(effects ? 2u : 4u);
    updateOnScreenControls();
    postRedisplay();
}

namespace {

/// Steps the current class through the common components.
void cycle(QVGLViewerOSC& viewer, bool forward)
{
    QVTool* tool = viewer.currentTool();
    if (!dynamic_cast<QVEditTool*>(tool)) {
        viewer.setCurrentToolID(QVToolClassID("QVEditTool"));
        return;
    }
    std::vector<QVOnScreenControlComponent*> list;
    viewer.commonOnScreenControls(list);
    std::uint32_t a = viewer.getOSCState();
    const std::uint32_t m = a & 6;
    std::optional<KWUUID> chosen;
    const KWUUID current = viewer.currentOSCClass();
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](QVOnScreenControlComponent* c) { return c->getClassID() == current; });
    if (m == 2) {
        a |= 4;
        if (!list.empty())
            chosen = forward ? list.front()->getClassID() : list.back()->getClassID();
    } else if (at == list.end()) {
        if (!list.empty())
            chosen = list.front()->getClassID();
    } else if (forward) {
        if (at + 1 != list.end()) {
            chosen = (*(at + 1))->getClassID();
        } else {
            chosen = list.front()->getClassID();
            a = (m == 6) ? (a & ~4u) : (a | 4u);
        }
    } else {
        if (at != list.begin()) {
            chosen = (*(at - 1))->getClassID();
        } else if (m == 6) {
            a &= ~4u; // adjust mode; the class stays
        } else {
            a |= 4u;
            chosen = list.back()->getClassID();
        }
    }
    viewer.setOSCState(a);
    if (QVDocument* document = viewer.getDocument())
        document->postNotification(0x40);
    if (chosen) {
        viewer.setCurrentOSCClass(*chosen);
        viewer.updateOnScreenControls();
        if (QVCanvasModule* module = viewer.canvasModule())
            module->updateToolbarState();
    }
}

} // namespace

void QVGLViewerOSC::cycleOSCsForward() { cycle(*this, true); }
void QVGLViewerOSC::cycleOSCsBackward() { cycle(*this, false); }

bool QVGLViewerOSC::performSelectorOnControls(const std::function<std::optional<bool>(HKOnScreenControl&)>& call)
{
    bool last = false;
    for (auto it = _pOnScreenControls.rbegin(); it != _pOnScreenControls.rend(); ++it)
        if (std::optional<bool> answer = call(**it)) {
            last = *answer;
            if (last)
                return true;
        }
    if (QVTool* tool = currentTool())
        if (std::optional<bool> answer = call(*tool))
            last = *answer;
    return last;
}
