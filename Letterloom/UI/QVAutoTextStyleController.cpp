/*
 * Builds the rows of the Style pane for one text style and hides those that its current values
 * make irrelevant. buildUI picks the style from the selection and makes the bricks, didBuildUI
 * runs the visibility rules, and channelChanged and notify later rerun just the rules a change
 * touches. The rows are bound with functions that find the matching channel in a given style, so
 * they can follow another style when resetOrAddAssociatedStyle brings one. The rules read _style,
 * with getCurrentStyle standing in while it is null.
 */
#include <Letterloom/UI/QVAutoTextStyleController.h>

#include <Letterloom/UI/QVMaterialControllerPlexaDelegate.h>
#include <Letterloom/UI/TXMaterialAssignmentController.h>
#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>
#include <Letterloom/UI/TXMaterialLabelCtlr.h>
#include <Letterloom/UI/TXStylePreviewController.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <ui/View.h>

#include <array>

namespace {

using QV3D = QV3DExtrusionProperties;

/// Colour, gradient and texture channels of each attribute.
constexpr std::array<std::array<std::uint32_t, 3>, 4> kSourceChannels{{
    {TXTextStyle::kFaceColorID, TXTextStyle::kFaceGradientID, TXTextStyle::kFaceTextureID},
    {TXTextStyle::kOutlineColorID, TXTextStyle::kOutlineGradientID, TXTextStyle::kOutlineTextureID},
    {TXTextStyle::kGlowColorID, TXTextStyle::kGlowGradientID, TXTextStyle::kGlowTextureID},
    {TXTextStyle::kDropShadowColorID, TXTextStyle::kDropShadowGradientID, TXTextStyle::kDropShadowTextureID},
}};
// Entry i of kSourceChannels and kSourceIDs belongs to the attribute that getAttributeFolder knows
// by the same number: 0 face, 1 outline, 2 glow, 3 drop shadow. applyColorSourceRule uses one
// index for all three, so the orders must stay the same.
constexpr std::array<std::uint32_t, 4> kSourceIDs{TXTextStyle::kFaceColorSourceID, TXTextStyle::kOutlineColorSourceID,
                                                  TXTextStyle::kGlowColorSourceID, TXTextStyle::kDropShadowColorSourceID};
constexpr std::array<std::uint32_t, 4> kMediaRefIDs{TXTextStyle::kFaceMediaRefID, TXTextStyle::kOutlineMediaRefID,
                                                    TXTextStyle::kGlowMediaRefID, TXTextStyle::kDropShadowMediaRefID};

/// The media references a style keeps for its four texture sources: hidden
/// (flag 2), and not waiting to be shown (0x400000 cleared).
void hideMediaRefs(TXTextStyle& style)
{
    // A style that lacks one of the references is passed over, and the others are still hidden.
    for (std::uint32_t id : kMediaRefIDs)
        if (QVChannelBase* ref = TXChannelWithID(style.getRootChannel(), id)) {
            ref->setFlag(kQVChannelFlagHidden, true);
            ref->setFlag(kQVChannelFlagHiddenForNow, false);
        }
}

// buildUI appends the rows of the extrusion brick in this order, so moving an entry moves its row.
constexpr std::array<std::uint32_t, 8> kExtrusionRows{QV3D::kDepthID,       QV3D::kDirectionID,    QV3D::kWeightID,
                                                      QV3D::kFrontProfileID, QV3D::kFrontSizeID,   QV3D::kBackProfileID,
                                                      QV3D::kBackSizeID,     QV3D::kCornerStyleID};
// These rows depend on the environment in use. updateEnvironmentController switches them together,
// except that the gradient has a case of its own.
constexpr std::array<std::uint32_t, 6> kEnvironmentRows{QV3D::kEnvironmentGradientID,  QV3D::kEnvironmentIntensityID,
                                                        QV3D::kEnvironmentRotationID,  QV3D::kEnvironmentContrastID,
                                                        QV3D::kEnvironmentSaturationID, QV3D::kAnisotropyEnableID};

// Reads the value at time zero, so an animated channel counts by what it holds there. A null
// channel, or one that is not a QVChannel, gives 0, which applyColorSourceRule then takes for the
// plain colour source.
int styleValueOf(QVChannelBase* channel)
{
    auto* value = dynamic_cast<QVChannel*>(channel);
    return value ? value->getValueAsInt(kCMTimeZero) : 0;
}

} // namespace

// C++ destroys the members of this class, _materialDelegate among them, before the base class and
// the rows it holds. For flat text there is no assignment folder row, and the cast gives null.
QVAutoTextStyleController::~QVAutoTextStyleController()
{
    // The editors (released with the pane's rows, after this body) must not
    // reach the delegate once it is gone.
    if (auto* folder = dynamic_cast<TXMaterialAssignmentFolderController*>(_materialAssignmentFolderCtrl))
        folder->setMaterialControllerDelegate(nullptr);
}

QVChannelBase* QVAutoTextStyleController::getRootChan(QVSceneNode* node)
{
    return node ? node->getRootChannel() : nullptr;
}

void QVAutoTextStyleController::buildUI(QVSceneNode* node, YNBuildContext* context)
{
    // For a node that is not a text layer _text stays null and no rows are made. notify and
    // postDocument test for that later.
    _text = dynamic_cast<TXTextLayout*>(node);
    if (!_text)
        return;
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    const TXSelectionRange& selection = _text->getSelectionRange();
    // The range is a start and a length, while the selection gives two ends: a selection from 3 to
    // 7 becomes {3, 4}.
    _text->getStylesInRange(styles, KWRange{selection.min(), selection.max() - selection.min()});
    // With several styles in the selection, the rows are built from the first. The others can be
    // added later through resetOrAddAssociatedStyle. Without any style in the range the current
    // style is used.
    _style = styles.empty() ? getCurrentStyle() : styles.front();
    if (!_style)
        return;
    TXTextStyle& style = *_style;
    // The pane itself stands for the layer's root channel, while the rows below show channels of
    // the style.
    repointChannel(node->getRootChannel(), false);
    // The style as a whole first: its preview and presets.
    if (QVChannelBase* preview = TXChannelWithID(style.getRootChannel(), TXTextStyle::kStylePreviewID)) {
        // addController takes the ownership, so the plain pointer is read back from the end of the
        // list at once, before another controller is added behind it.
        addController(std::make_unique<TXStylePreviewController>(preview, context, false), true);
        _stylePreviewCtrl = controllers().back().get();
        bindStyleRow(_stylePreviewCtrl,
                     [](TXTextStyle& s) { return TXChannelWithID(s.getRootChannel(), TXTextStyle::kStylePreviewID); });
    }
    // Done before the attribute folders get their rows, so the references already carry the hidden
    // flag when those rows are made.
    hideMediaRefs(style);
    QV3D& extrusion = style.getExtrusionProperties();
    // The first function fills the brick with rows. The second receives the finished label and row
    // group and puts them together under a heading of its own.
    _extrusionCtrl = buildUIBrick(extrusion.getName(), &extrusion, context, [&](QVViewControllerGroup& g) {
        for (std::uint32_t id : kExtrusionRows) {
            QVViewController* row = appendRow(g, TXChannelWithID(&extrusion, id), context);
            // The getter takes id by value, so it does not depend on the loop variable, which is
            // gone after each turn.
            bindStyleRow(row, [id](TXTextStyle& s) { return TXChannelWithID(&s.getExtrusionProperties(), id); });
        }
    }, [&](std::unique_ptr<QVViewController> brickLabel, std::unique_ptr<QVViewControllerGroup> inner) {
        // The heading is the 3D switch: its enable box turns the selected
        // text layers to extruded text and back.
        auto heading = std::make_unique<TX3DExtrusionPropsLabelController>(&extrusion, context);
        heading->setName(extrusion.getName(), true, context);
        // The heading keeps its own origin and height and takes only the width of the standard
        // label, so it lines up with the other bricks: a heading of 100 by 20 beside a label 280
        // wide becomes 280 by 20.
        if (brickLabel && brickLabel->view() && heading->view()) {
            const ui::Rect f = heading->view()->frame();
            heading->view()->setFrame(ui::Rect(f.minX(), f.minY(), brickLabel->view()->frame().width(), f.height()));
        }
        return std::make_unique<QV3DExtrusionPropertiesFolderGroupController>(&extrusion, std::move(heading),
                                                                             std::move(inner), context);
    });
    // Both bricks' headings carry their folder's parameter pull-down (its
    // Reset resets that folder).
    installBrickReset(dynamic_cast<QVFolderGroupController*>(_extrusionCtrl), nullptr, context);
    bindStyleRow(_extrusionCtrl, [](TXTextStyle& s) { return static_cast<QVChannelBase*>(&s.getExtrusionProperties()); });
    QVChannelFolder& lighting = extrusion.getLightingFolder();
    _lightingCtrl = buildUIBrick(lighting.getName(), &lighting, context, [&](QVViewControllerGroup& g) {
        for (std::uint32_t id : {QV3D::kLightingStyleID, QV3D::kLightingIntensityID, QV3D::kSelfShadowsFolderID,
                                 QV3D::kEnvironmentFolderID}) {
            QVViewController* row = appendRow(g, TXChannelWithID(&extrusion, id), context);
            // The getter starts its lookup at the extrusion properties, just as the line above
            // does. Both must use the same start, or the row would move to a different channel
            // when another style is bound.
            bindStyleRow(row, [id](TXTextStyle& s) { return TXChannelWithID(&s.getExtrusionProperties(), id); });
        }
    });
    installBrickReset(dynamic_cast<QVFolderGroupController*>(_lightingCtrl), nullptr, context);
    bindStyleRow(_lightingCtrl, [](TXTextStyle& s) { return static_cast<QVChannelBase*>(&s.getExtrusionProperties().getLightingFolder()); });
    // Only one kind of rows is built, for 3D or for flat text. A later switch between the two
    // therefore needs new rows and not just a visibility change, which is why channelChanged posts
    // 0x80000 when the extrusion changes.
    _built3D = style.is3D();
    if (_built3D) {
        // The material assignment: the mode, the facet summary and the
        // material editors (the folder channel itself is kept out of the
        // automatic rows).
        if (auto folder = QVControllerClasses::create("TXMaterialAssignmentFolderController",
                                                      TXChannelWithID(&extrusion, QV3D::kAssignmentFolderID), context)) {
            addController(std::move(folder), true);
            _materialAssignmentFolderCtrl = controllers().back().get();
        }
        // Its material editors drop presets once per text layer and rebuild
        // the inspector after a folder reset.
        if (auto* assignment = dynamic_cast<TXMaterialAssignmentFolderController*>(_materialAssignmentFolderCtrl)) {
            // The pane owns the delegate, and the assignment folder gets only a plain pointer to
            // it, which the destructor takes back.
            _materialDelegate = std::make_unique<QVMaterialControllerPlexaDelegate>(_text->getScene());
            assignment->setMaterialControllerDelegate(_materialDelegate.get());
        }
        bindStyleRow(_materialAssignmentFolderCtrl, [](TXTextStyle& s) {
            return TXChannelWithID(&s.getExtrusionProperties(), QV3D::kAssignmentFolderID);
        });
    } else {
        // In a 3D pane _faceCtrl and _outlineCtrl stay null, so code that uses them has to test
        // for it.
        _faceCtrl = appendRow(*this, style.getAttributeFolder(TXTextStyle::kFace), context);
        bindStyleRow(_faceCtrl, [](TXTextStyle& s) { return static_cast<QVChannelBase*>(s.getAttributeFolder(TXTextStyle::kFace)); });
        _outlineCtrl = appendRow(*this, style.getAttributeFolder(TXTextStyle::kOutline), context);
        bindStyleRow(_outlineCtrl, [](TXTextStyle& s) { return static_cast<QVChannelBase*>(s.getAttributeFolder(TXTextStyle::kOutline)); });
    }
    _glowCtrl = appendRow(*this, style.getAttributeFolder(TXTextStyle::kGlow), context);
    bindStyleRow(_glowCtrl, [](TXTextStyle& s) { return static_cast<QVChannelBase*>(s.getAttributeFolder(TXTextStyle::kGlow)); });
    _dropShadowCtrl = appendRow(*this, style.getAttributeFolder(TXTextStyle::kDropShadow), context);
    bindStyleRow(_dropShadowCtrl, [](TXTextStyle& s) { return static_cast<QVChannelBase*>(s.getAttributeFolder(TXTextStyle::kDropShadow)); });
    // A folder that creates its rows only when it is opened gets the rule again through
    // styleAttributeControllerDidCreateEnclosingGroup.
    for (int attribute = 0; attribute < 4; ++attribute)
        applyColorSourceRule(style, attribute);
}

void QVAutoTextStyleController::setRowHidden(QVChannelBase* channel, bool hidden)
{
    setChannelRowHidden(channel, hidden);
}

void QVAutoTextStyleController::showHideColorSourceChannels(int source, QVChannelBase* color, QVChannelBase* gradient,
                                                             QVChannelBase* texture, QVViewController* controller)
{
    // The controller is only tested, as a sign that the attribute has a row in this pane. The
    // hiding itself goes through the channels.
    if (source < 0 || source > 2 || !controller)
        return;
    QVChannelBase* const channels[3] = {color, gradient, texture};
    // With source 1, channels 0 and 2 are hidden and channel 1 is shown, so exactly one of the
    // three remains.
    for (int i = 0; i < 3; ++i)
        setChannelRowHidden(channels[i], i != source);
}

// Finds the attribute's folder, reads its source channel and shows the one channel that source
// uses. It ends without effect when the style has no such folder or the pane has no row for it, so
// callers may run it for all four attributes in flat and 3D text alike.
void QVAutoTextStyleController::applyColorSourceRule(TXTextStyle& style, int attribute)
{
    QVChannelFolder* folder = style.getAttributeFolder(attribute);
    if (!folder)
        return;
    QVViewController* controller = getControllerForChan(folder);
    if (!controller)
        return;
    const auto& ids = kSourceChannels[static_cast<std::size_t>(attribute)];
    showHideColorSourceChannels(styleValueOf(TXChannelWithID(folder, kSourceIDs[static_cast<std::size_t>(attribute)])),
                                TXChannelWithID(folder, ids[0]), TXChannelWithID(folder, ids[1]),
                                TXChannelWithID(folder, ids[2]), controller);
}

void QVAutoTextStyleController::styleAttributeControllerDidCreateEnclosingGroup(
    QVTXStyleAttributeFolderGroupController* folder)
{
    // The style is taken from the folder's own channel and not from _style, so the rule reads the
    // values of the style that this row shows.
    TXTextStyle* style = folder ? TXStyleOfChannel(folder->channel()) : nullptr;
    if (!style)
        return;
    // The position of the matching pointer gives the attribute number. The entries left null in a
    // 3D pane cannot match, because folder is known to be set here.
    const QVViewController* const attributes[4] = {_faceCtrl, _outlineCtrl, _glowCtrl, _dropShadowCtrl};
    for (int attribute = 0; attribute < 4; ++attribute)
        if (attributes[attribute] == folder)
            applyColorSourceRule(*style, attribute);
}

// Face and outline belong to flat text, lighting and the material assignment to 3D text. The
// extrusion brick is left alone because its heading holds the switch between the two, and glow and
// drop shadow apply to both.
void QVAutoTextStyleController::updateInspector2D3DBricks(bool is3D)
{
    for (QVViewController* flat : {_faceCtrl, _outlineCtrl})
        if (flat)
            setChannelRowHidden(flat->channel(), is3D);
    if (_lightingCtrl)
        setChannelRowHidden(_lightingCtrl->channel(), !is3D);
    if (_materialAssignmentFolderCtrl)
        setChannelRowHidden(_materialAssignmentFolderCtrl->channel(), !is3D);
}

void QVAutoTextStyleController::updateHideShowState()
{
    // The model keeps the assignment folder out of the automatic rows by its
    // hidden flag; here its row follows the folder's other state alone.
    // So is the style preview's channel (the row shows the style's presets).
    QVChannelBase* folder = _materialAssignmentFolderCtrl ? _materialAssignmentFolderCtrl->channel() : nullptr;
    // Remembers whether the flag was set, so that the end of the method restores it only in that
    // case and a folder that was not hidden does not become so.
    const bool kept = folder && folder->testFlag(kQVChannelFlagHidden);
    if (kept)
        folder->setFlag(kQVChannelFlagHidden, false);
    // The base pass has to run between clearing and restoring the flag, as it derives the shown
    // rows from the channels' state.
    TXStylePreviewController::runHideShowPassShowingRow(_stylePreviewCtrl,
                                                        [this] { QVAutoTextInspectorController::updateHideShowState(); });
    if (kept)
        folder->setFlag(kQVChannelFlagHidden, true);
}

// Lighting style 0 means no lighting, so its intensity and the self shadows have nothing to act on
// and are hidden. Any other style shows both.
void QVAutoTextStyleController::updateLightingIntensityController(QV3DExtrusionProperties& extrusion)
{
    const bool lit = extrusion.getLightingStyleChannel().getValueAsInt(kCMTimeZero) != 0;
    setRowHidden(TXChannelWithID(&extrusion, QV3D::kLightingIntensityID), !lit);
    setRowHidden(&extrusion.getSelfShadowsFolder(), !lit);
}

// A size row is hidden when its profile makes no use of it: the front for profile 0, the back for
// profiles 0 and 2. With front 2 and back 2, the front size is shown and the back size is not.
void QVAutoTextStyleController::updateCornerControllers(QV3DExtrusionProperties& extrusion)
{
    const int front = extrusion.getFrontProfileChannel().getValueAsInt(kCMTimeZero);
    const int back = extrusion.getBackProfileChannel().getValueAsInt(kCMTimeZero);
    setRowHidden(TXChannelWithID(&extrusion, QV3D::kFrontSizeID), front == 0);
    setRowHidden(TXChannelWithID(&extrusion, QV3D::kBackSizeID), back == 0 || back == 2);
}

void QVAutoTextStyleController::updateEnvironmentController(QV3DExtrusionProperties& extrusion)
{
    // The environment in use: off, a gradient or an image set (the old
    // files' environment-type channel is 0 in every current project).
    const int type = extrusion.environmentType();
    // A type outside 0 to 2 leaves the rows as they are.
    if (type < 0 || type > 2)
        return;
    const bool byFlag = getControllerForChan(&extrusion.getEnvironmentMapSelectionChannel()) == nullptr;
    for (std::uint32_t id : kEnvironmentRows) {
        // Type 0 hides all six rows, type 1 shows all six, and type 2 hides only the gradient,
        // whose place the image set takes.
        const bool hidden = type == 0 || (type == 2 && id == QV3D::kEnvironmentGradientID);
        QVChannelBase* channel = TXChannelWithID(&extrusion, id);
        if (!channel)
            continue;
        (void)byFlag; // both ways through the flag: the rows follow it
        setRowHidden(channel, hidden);
    }
}

void QVAutoTextStyleController::applyAllRules()
{
    // The local shared pointer keeps the style alive until all rules have run.
    std::shared_ptr<TXTextStyle> style = _style ? _style : getCurrentStyle();
    if (!style)
        return;
    updateInspector2D3DBricks(style->is3D());
    updateLightingIntensityController(style->getExtrusionProperties());
    updateCornerControllers(style->getExtrusionProperties());
    updateEnvironmentController(style->getExtrusionProperties());
    for (int attribute = 0; attribute < 4; ++attribute)
        applyColorSourceRule(*style, attribute);
}

void QVAutoTextStyleController::didBuildUI()
{
    // The rules run on both sides of the base step: before it, so that it starts with the right
    // channels hidden, and after it, so that they decide the final state whatever the base step
    // changed.
    applyAllRules();
    QVAutoTextInspectorController::didBuildUI();
    applyAllRules();
}

void QVAutoTextStyleController::resetOrAddAssociatedStyle(const std::shared_ptr<TXTextStyle>& style, bool reset)
{
    if (!style)
        return;
    // The base class handles the style first, and the rules follow, since applyColorSourceRule
    // needs to find a row for the style's folders.
    QVAutoTextInspectorController::resetOrAddAssociatedStyle(style, reset);
    // Only the style that starts a new set becomes _style. When A, B and C arrive with reset true,
    // false, false, the pane's rules go on reading A.
    if (reset)
        _style = style;
    // Every style the pane comes to edit, added or the pane's own, keeps its
    // texture sources' media references out of the rows.
    hideMediaRefs(*style);
    for (int attribute = 0; attribute < 4; ++attribute)
        applyColorSourceRule(*style, attribute);
}

void QVAutoTextStyleController::postDocument(std::uint32_t flags)
{
    // The notification goes to the whole document when the layer is in one, and otherwise to this
    // pane alone.
    QVScene* scene = _text ? _text->getScene() : nullptr;
    if (QVDocument* document = scene ? scene->getDocument() : nullptr)
        document->postNotification(flags);
    else
        postNotification(flags);
}

void QVAutoTextStyleController::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    // Without a style or a channel the method ends here, and the base class does not hear of the
    // change either.
    std::shared_ptr<TXTextStyle> current = _style ? _style : getCurrentStyle();
    if (!current || !channel)
        return;
    // The changed channel may belong to a style other than _style when several are edited
    // together. The rules then read the style that owns it, and the pane's style serves only for
    // channels outside any style.
    TXTextStyle* owner = TXStyleOfChannel(channel);
    TXTextStyle& style = owner ? *owner : *current;
    QV3D& extrusion = style.getExtrusionProperties();
    const std::uint32_t id = channel->getID();
    if (channel == style.getAttributeFolder(TXTextStyle::kGlow)) {
        if (TXTextLayout* layer = style.getTextLayer())
            layer->updateHiddenChannels(true);
    } else if (channel == &extrusion) {
        // The extrusion itself changes when its heading switches 3D on or off, and the pane then
        // needs the other kind of rows.
        postDocument(0x80000);
    } else if (channel == &extrusion.getLightingStyleChannel()) {
        updateLightingIntensityController(extrusion);
    } else if (channel == &extrusion.getFrontProfileChannel() || channel == &extrusion.getBackProfileChannel()) {
        updateCornerControllers(extrusion);
    } else if (channel == &extrusion.getEnvironmentMapSelectionChannel()) {
        // A new environment map brings its own normalization, which is written along with it,
        // before the rows are updated.
        if (auto* normalization = dynamic_cast<QVChannel*>(TXChannelWithID(&extrusion, QV3D::kEnvironmentNormalizationID)))
            normalization->setValue(kCMTimeZero, NormalizationForEnvironmentMap(extrusion.getEnvironmentMapSelectionChannel()));
        updateEnvironmentController(extrusion);
    } else if (channel == &extrusion.getEnvironmentFolder() ||
               (id == QV3D::kEnvironmentTypeID && channel->isDescendantOf(&extrusion))) {
        // For the type channel both the ID and the place below this style's extrusion must match,
        // so an equal ID elsewhere does not come here.
        updateEnvironmentController(extrusion);
    } else if (id == TXTextStyle::kOutlineMethodID) {
        // Outline method 1 also sets the layer order to 1. Other methods leave the order at its
        // present value.
        if (styleValueOf(channel) == 1)
            if (auto* order = dynamic_cast<QVChannel*>(TXChannelWithID(style.getRootChannel(), TXTextStyle::kOutlineLayerOrderID)))
                order->setValue(kCMTimeZero, 1.0);
    } else {
        // Both the ID and the parent folder must match, so a change of the glow's source reruns
        // the rule for attribute 2 alone.
        for (int attribute = 0; attribute < 4; ++attribute)
            if (id == kSourceIDs[static_cast<std::size_t>(attribute)] &&
                channel->getParent() == style.getAttributeFolder(attribute))
                applyColorSourceRule(style, attribute);
    }
    // Runs after the special cases, so the base class already finds the dependent channels and
    // rows updated.
    QVAutoTextInspectorController::channelChanged(channel, time, qualifiers);
}

void QVAutoTextStyleController::notify(std::uint32_t flags)
{
    QVAutoTextInspectorController::notify(flags);
    if ((flags & 0xc) && _text) {
        // Whether the text is 3D is asked of the layer here, not of the style. Either of the bits
        // 0x4 and 0x8 is enough, so 0xc and 0x8001c both lead here.
        updateInspector2D3DBricks(_text->is3D());
        if (std::shared_ptr<TXTextStyle> style = _style ? _style : getCurrentStyle()) {
            updateLightingIntensityController(style->getExtrusionProperties());
            updateCornerControllers(style->getExtrusionProperties());
            updateEnvironmentController(style->getExtrusionProperties());
        }
    }
    if (flags & 0x800000)
        if (std::shared_ptr<TXTextStyle> style = getCurrentStyle())
            resetOrAddAssociatedStyle(style, true);
}

TXMaterialAssignmentController* QVAutoTextStyleController::aboutToChangeMaterialChannel(QVChannelBase* channel)
{
    auto* folder = dynamic_cast<TXMaterialAssignmentFolderController*>(_materialAssignmentFolderCtrl);
    // Flat text has no assignment folder, so summary is null there, and the caller gets null back.
    TXMaterialAssignmentController* summary = folder ? folder->materialAssignmentCtrl() : nullptr;
    if (summary)
        summary->aboutToChangeMaterialChannel(channel);
    return summary;
}
