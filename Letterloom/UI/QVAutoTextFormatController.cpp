/*
 * Builds the format pane of a text layer as bricks of rows and keeps those rows aimed at the
 * styles and layers being edited. buildUI puts each row on a channel and, for style rows, records
 * through bindStyleRow how to find the same channel in another style; resetOrAddAssociatedStyle
 * depends on these bindings. Rows that belong to the layer have no binding and are aimed by
 * updateLayoutControllers. The layout method, read at time zero, decides which rows are enabled.
 * Edits arrive in channelChanged, which marks the layer's text stale before the base class handles
 * them. Row pointers only observe and may be null, so later code tests them.
 */
#include <Letterloom/UI/QVAutoTextFormatController.h>

#include <Letterloom/UI/TXAlignmentController.h>
#include <Letterloom/UI/TXKerningController.h>
#include <Letterloom/UI/TXStylePreviewController.h>
#include <Letterloom/UI/TXTextViewController.h>

#include <Letterloom/TXChannelAlignment.h>
#include <Letterloom/TXChannelFont.h>
#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXCollectionEnum.h>
#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVFolderGroupController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <ui/View.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// A missing layer counts as method 0, which leaves the transform rows enabled and the vertical
// alignment row disabled.
int formatMethodOf(const TXTextLayout* layer)
{
    return layer ? layer->getLayoutMethodChannel().getValueAsInt(kCMTimeZero) : 0;
}

// Accepts null because some rows exist only under a condition, such as the Z scale row, and their
// pointers otherwise stay null.
void formatSetEnabled(QVViewController* row, bool on)
{
    if (!row)
        return;
    if (on)
        row->enable();
    else
        row->disable();
}

} // namespace

// Finds the scene and its document from the controller's channel, then resets the rows inside an
// undo group. The sender is ignored, which is why the brick callbacks can pass nullptr.
void QVTextCtrlResetDelegate::resetChannel(void*)
{
    if (!_ctrl)
        return;
    QVChannelBase* channel = _ctrl->channel();
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    // When the channel's manipulator leads to no scene, the style that owns the channel gives one
    // through its layer. A style without a layer leaves the scene null, and the reset then runs
    // without undo.
    if (!scene) {
        if (auto* style = TXStyleOfChannel(channel); style && style->getTextLayer())
            scene = style->getTextLayer()->getScene();
    }
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    // The group's reset: the channels of its rows (with those of the other
    // selected styles and layers), not the folder the brick stands on.
    auto reset = [this] {
        // For a brick the walk starts at its inner group, so the heading is not visited; any other
        // controller is walked from itself.
        auto* brick = dynamic_cast<QVFolderGroupController*>(_ctrl);
        QVViewController* rows = brick ? brick->group() : _ctrl;
        // Both format bricks stand on the same style root, so this channel covers more than one
        // group's rows and is kept out of the list.
        QVChannelBase* own = _ctrl->channel();
        std::vector<QVChannelBase*> channels;
        // Walks the rows depth first, parents before children. It is a std::function because the
        // lambda has to call itself by name. A channel shared by a row and its child row is found
        // twice but listed once, so it is reset once.
        std::function<void(QVViewController&)> collect = [&](QVViewController& c) {
            for (const auto& row : c.controllers()) {
                for (QVChannelBase* each : row->allChannels())
                    if (each && each != own && std::find(channels.begin(), channels.end(), each) == channels.end())
                        channels.push_back(each);
                collect(*row);
            }
        };
        if (rows)
            collect(*rows);
        // The list is complete before the first reset, so the walk over the rows never overlaps
        // with changes to their channels. willBeModified comes first, while the channel still
        // holds its old value.
        for (QVChannelBase* each : channels) {
            each->willBeModified(1);
            each->reset();
        }
        _ctrl->update();
    };
    // Without a document there is no undo group to open and nobody to notify, but the values are
    // still reset.
    if (!document) {
        reset();
        return;
    }
    // One undo step: the channels the reset modifies are captured under the
    // group's name.
    const KWString name = QVLocalizedString(_undoString);
    // The document was reached through the scene, so the scene is not null here. The capture opens
    // inside the undo group and closes before it; keep this nesting, and keep the reset between
    // the two capture calls.
    document->beginUndoGroup(name);
    scene->startCaptureModifiedChannels(name);
    reset();
    scene->endCaptureModifiedChannels();
    document->endUndoGroup();
    // The values changed: the canvas and the rows follow.
    document->postNotification(0x8);
}

QVAutoTextFormatController::~QVAutoTextFormatController() = default;

QVChannelBase* QVAutoTextFormatController::getRootChan(QVSceneNode* node)
{
    return node ? node->getRootChannel() : nullptr;
}

// Builds the preview row, the basic and advanced bricks and the text entry brick, in that order,
// then sets the enabled states. Without a current style nothing is built. The layer is stored
// first, and its later dereference relies on a current style existing only when there is a layer.
void QVAutoTextFormatController::buildUI(QVSceneNode* node, YNBuildContext* context)
{
    _text = dynamic_cast<TXTextLayout*>(node);
    std::shared_ptr<TXTextStyle> style = getCurrentStyle();
    if (!style)
        return;
    TXTextLayout& layer = *_text;
    repointChannel(node->getRootChannel(), false);
    QVChannelBase* root = style->getRootChannel();

    // The style as a whole first: its preview and presets.
    if (QVChannelBase* preview = TXChannelWithID(root, TXTextStyle::kStylePreviewID)) {
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The
        // same pattern is used for the other rows made by hand below.
        auto presets = std::make_unique<TXStylePreviewController>(preview, context, false);
        _presetCtrl = presets.get();
        addController(std::move(presets), true);
        bindStyleRow(_presetCtrl, [](TXTextStyle& s) { return TXChannelWithID(s.getRootChannel(), TXTextStyle::kStylePreviewID); });
    }
    // Layers below version 4.0 use the old tracking channel: 3.9 gives true, 4.0 gives false. The
    // result is kept as the fallback for styles that have no layer.
    _pointTracking = layer.getVersionChannel().getValueAsDouble(kCMTimeZero) < 4.0;
    const bool point = _pointTracking;
    // The lambda captures locals of buildUI by reference, so it must run before buildUI returns.
    // It must not be stored for later.
    _basicFormattingOuterCtrl = buildUIBrick(
        QVLocalizedString(KWString("Text Basic Formatting Header")), root, context, [&](QVViewControllerGroup& g) {
            _collectionCtrl = appendRow(g, &style->getCollectionChannel(), context);
            bindStyleRow(_collectionCtrl, [](TXTextStyle& s) { return &s.getCollectionChannel(); });
            _fontCtrl = appendRow(g, &style->getFontChannel(), context);
            bindStyleRow(_fontCtrl, [](TXTextStyle& s) { return &s.getFontChannel(); });
            _sizeCtrl = appendRow(g, &style->getSizeChannel(), context);
            bindStyleRow(_sizeCtrl, [](TXTextStyle& s) { return &s.getSizeChannel(); });
            {
                // Alignment belongs to the layer, not the style, so this row gets no style
                // binding. The same holds for vertical alignment and line spacing.
                auto alignment = std::make_unique<TXAlignmentController>(
                    &layer.getAlignmentCompound().getHorizontalAlignment(), context);
                _alignmentCtrl = alignment.get();
                g.addController(std::move(alignment), true);
            }
            {
                auto vertical = std::make_unique<TXVerticalAlignmentController>(
                    &layer.getAlignmentCompound().getVerticalAlignment(), context);
                _verticalAlignmentCtrl = vertical.get();
                g.addController(std::move(vertical), true);
            }
            _lineSpacingCtrl = appendRow(g, layer.getLineSpacingChannel(), context);
            if (point) {
                // The row and its binding must name the same channel. resetOrAddAssociatedStyle
                // later replaces this binding when a style's layer has another version.
                _trackingCtrl = appendRow(g, &style->getOldTrackingChannel(), context);
                bindStyleRow(_trackingCtrl, [](TXTextStyle& s) { return &s.getOldTrackingChannel(); });
            } else {
                _trackingCtrl = appendRow(g, &style->getTrackingChannel(), context);
                bindStyleRow(_trackingCtrl, [](TXTextStyle& s) { return &s.getTrackingChannel(); });
            }
            // The animation indicator is turned off for the kerning row alone. The caller's
            // setting is saved and put back, so the baseline row and everything built after it see
            // the context unchanged.
            const bool indicator = context->shouldDisplayAnimIndicator();
            context->setShouldDisplayAnimIndicator(false);
            {
                auto kerning = std::make_unique<TXKerningController>(&style->getKerningChannel(), &layer, context);
                _kerningCtrl = kerning.get();
                g.addController(std::move(kerning), true);
            }
            context->setShouldDisplayAnimIndicator(indicator);
            bindStyleRow(_kerningCtrl, [](TXTextStyle& s) { return &s.getKerningChannel(); });
            _baselineCtrl = appendRow(g, &style->getBaselineChannel(), context);
            bindStyleRow(_baselineCtrl, [](TXTextStyle& s) { return &s.getBaselineChannel(); });
            g.setIsLevelOneBrick(true);
        });
    // Made after the brick because it keeps a raw pointer to it.
    _basicFormatCtrlResetDelegate = std::make_unique<QVTextCtrlResetDelegate>(
        _basicFormattingOuterCtrl, KWString("Text Basic Formatting Group Undo"));
    // The callback holds a bare pointer to the delegate owned by this controller, so the delegate
    // has to stay alive as long as the brick can call it.
    installBrickReset(_basicFormattingOuterCtrl, [d = _basicFormatCtrlResetDelegate.get()] { d->resetChannel(nullptr); },
                      context);

    _advancedFormattingOuterCtrl = buildUIBrick(
        QVLocalizedString(KWString("Text Advanced Formatting Header")), root, context, [&](QVViewControllerGroup& g) {
            QVChannelBase* scale = static_cast<QVChannelBase*>(&style->getScaleChannel());
            _scaleParamCtrl = appendRow(g, scale, context);
            bindStyleRow(_scaleParamCtrl, [](TXTextStyle& s) { return static_cast<QVChannelBase*>(&s.getScaleChannel()); });
            // The single scale row contains a row per axis, found by the folder's child channels.
            // The counts guard the second and third: a folder of two children gives X and Y rows
            // and a null Z.
            if (auto* folder = dynamic_cast<QVChannelFolder*>(scale)) {
                if (_scaleParamCtrl) {
                    _scaleXCtrl = _scaleParamCtrl->getControllerForChan(folder->getChild(0));
                    _scaleYCtrl = folder->getNumberOfChildren() > 1 ? _scaleParamCtrl->getControllerForChan(folder->getChild(1)) : nullptr;
                    _scaleZCtrl = folder->getNumberOfChildren() > 2 ? _scaleParamCtrl->getControllerForChan(folder->getChild(2)) : nullptr;
                }
            }
            // This setting is looked up in the layer's root rather than the style's, so it has no
            // style binding either.
            _scaleAffectsLayoutCtrl = appendRow(g, TXChannelWithID(layer.getRootChannel(), TXTextLayout::kScaleAffectsLayoutID), context);
            _offsetCtrl = appendRow(g, static_cast<QVChannelBase*>(&style->getOffsetChannel()), context);
            bindStyleRow(_offsetCtrl, [](TXTextStyle& s) { return static_cast<QVChannelBase*>(&s.getOffsetChannel()); });
            _rotateCtrl = appendRow(g, static_cast<QVChannelBase*>(&style->getRotation3DChannel()), context);
            bindStyleRow(_rotateCtrl, [](TXTextStyle& s) { return static_cast<QVChannelBase*>(&s.getRotation3DChannel()); });
            // The first controller inside the rotation row is remembered separately, so that
            // enableDisableUI can switch it together with the row itself.
            if (_rotateCtrl && !_rotateCtrl->controllers().empty())
                _rotateCtrlGrp = _rotateCtrl->controllers().front().get();
            _slantCtrl = appendRow(g, &style->getSlantChannel(), context);
            bindStyleRow(_slantCtrl, [](TXTextStyle& s) { return &s.getSlantChannel(); });
            _monospaceCtrl = appendRow(g, &style->getMonospaceChannel(), context);
            bindStyleRow(_monospaceCtrl, [](TXTextStyle& s) { return &s.getMonospaceChannel(); });
            {
                auto caps = std::make_unique<TXChanBoolController>(&style->getAllCapsChannel(), &layer, context);
                _allCapsCtrl = caps.get();
                g.addController(std::move(caps), true);
            }
            bindStyleRow(_allCapsCtrl, [](TXTextStyle& s) { return &s.getAllCapsChannel(); });
            _allCapsSizeCtrl = appendRow(g, &style->getAllCapsSizeChannel(), context);
            bindStyleRow(_allCapsSizeCtrl, [](TXTextStyle& s) { return &s.getAllCapsSizeChannel(); });
            // This row needs both a delegate of this type and a layer that takes typed input;
            // otherwise _rltEditableCtrl stays null.
            if (dynamic_cast<QVYtViewCtlrDelegate*>(delegate()) && dynamic_cast<TXTextInput*>(_text))
                _rltEditableCtrl = appendRow(g, TXChannelWithID(layer.getRootChannel(), TXTextLayout::kRLTEditableID), context);
            g.setIsLevelOneBrick(true);
        });
    _advancedFormatCtrlResetDelegate = std::make_unique<QVTextCtrlResetDelegate>(
        _advancedFormattingOuterCtrl, KWString("Text Advanced Formatting Group Undo"));
    installBrickReset(_advancedFormattingOuterCtrl,
                      [d = _advancedFormatCtrlResetDelegate.get()] { d->resetChannel(nullptr); }, context);

    appendCustomTextUI(node, context);
    // The states are set last, when all the rows exist. For methods 3 and 4 three transform rows
    // are turned off here, and enableDisableUI then covers the wider set.
    const int method = formatMethodOf(_text);
    enableDisableLayoutUI(method);
    if (method == 3 || method == 4) {
        formatSetEnabled(_offsetCtrl, false);
        formatSetEnabled(_rotateCtrl, false);
        formatSetEnabled(_scaleAffectsLayoutCtrl, false);
    }
    enableDisableUI(method);
}

void QVAutoTextFormatController::appendCustomTextUI(QVSceneNode*, YNBuildContext* context) { buildTextView(context); }

void QVAutoTextFormatController::buildTextView(YNBuildContext* context)
{
    // Only editable layers have a string to type into.
    auto* input = dynamic_cast<TXTextInput*>(_text);
    if (!input || !context)
        return;
    QVChannelBase* string = &input->getStringChannel();
    // The first lambda fills the inner group with the text box; the second builds the outer
    // controller, putting its own heading in place of the brick's label.
    _textEntryOuterCtrl = buildUIBrick(string->getName(), string, context, [&](QVViewControllerGroup& g) {
        auto box = std::make_unique<TXTextViewController>(string, context, true);
        _textViewCtrl = box.get();
        g.addController(std::move(box), true);
    }, [&](std::unique_ptr<QVViewController> brickLabel, std::unique_ptr<QVViewControllerGroup> inner) {
        // The heading is the box's label row, with the string's pull-down.
        auto heading = std::make_unique<TXTextViewLabelController>(string, context);
        // The heading keeps its own origin and height and takes only the width of the label it
        // replaces: a heading 120 by 18 with a label 300 wide becomes 300 by 18.
        if (brickLabel && brickLabel->view() && heading->view()) {
            const ui::Rect f = heading->view()->frame();
            heading->view()->setFrame(ui::Rect(f.minX(), f.minY(), brickLabel->view()->frame().width(), f.height()));
        }
        // Called after the frame is final and before the heading is moved into the folder
        // controller, when the local pointer becomes empty.
        heading->didBuildUI();
        return std::make_unique<QVFolderGroupController>(std::move(heading), std::move(inner), context);
    });
}

// With reset true the rows and bricks are aimed at this style alone; with false the style joins
// those already edited. A null style changes nothing.
void QVAutoTextFormatController::resetOrAddAssociatedStyle(const std::shared_ptr<TXTextStyle>& style, bool reset)
{
    if (!style)
        return;
    // Tracking follows the version of the style's own layer.
    TXTextLayout* layer = style->getTextLayer();
    // A style whose layer is version 3 selects the old tracking channel even if the pane was built
    // for a version 4 layer. Without a layer, the choice made in buildUI stands.
    const bool point = layer ? layer->getVersionChannel().getValueAsDouble(kCMTimeZero) < 4.0 : _pointTracking;
    // The tracking binding is replaced before the base class is called, so that the base works
    // with the channel that fits this style. There is one binding for the row, so it is set again
    // on each call.
    for (StyleRow& row : _styleRows)
        if (row.controller == _trackingCtrl)
            row.channel = point ? std::function<QVChannelBase*(TXTextStyle&)>([](TXTextStyle& s) { return &s.getOldTrackingChannel(); })
                                : std::function<QVChannelBase*(TXTextStyle&)>([](TXTextStyle& s) { return &s.getTrackingChannel(); });
    QVAutoTextInspectorController::resetOrAddAssociatedStyle(style, reset);
    // The bricks have to follow the style too, because their reset delegates start from the
    // brick's own channel to find the scene and the undo document.
    if (reset && style->getRootChannel()) {
        if (_basicFormattingOuterCtrl)
            _basicFormattingOuterCtrl->repointChannel(style->getRootChannel(), false);
        if (_advancedFormattingOuterCtrl)
            _advancedFormattingOuterCtrl->repointChannel(style->getRootChannel(), false);
    } else if (style->getRootChannel()) {
        if (_basicFormattingOuterCtrl)
            _basicFormattingOuterCtrl->addOrResetAssociatedChannel(style->getRootChannel(), true, true);
        if (_advancedFormattingOuterCtrl)
            _advancedFormattingOuterCtrl->addOrResetAssociatedChannel(style->getRootChannel(), true, true);
    }
}

// The first text layer replaces what the rows edit and later ones are added. For a list of a
// non-text node, layer A and layer B, the node is skipped, A repoints the rows and B is
// associated. A list without text layers leaves the rows as they were.
void QVAutoTextFormatController::updateLayoutControllers(const std::vector<QVSceneNode*>& nodes)
{
    // Two flags are needed because a layer may supply alignment but no line-spacing channels; the
    // next layer's first spacing must then still replace the old one.
    bool firstAlignment = true, firstSpacing = true;
    for (QVSceneNode* node : nodes) {
        auto* layer = dynamic_cast<TXTextLayout*>(node);
        if (!layer)
            continue;
        if (_alignmentCtrl) {
            QVChannelBase* alignment = &layer->getAlignmentCompound().getHorizontalAlignment();
            if (firstAlignment)
                _alignmentCtrl->repointChannel(alignment, true);
            else
                _alignmentCtrl->addOrResetAssociatedChannel(alignment, true, false);
            if (_verticalAlignmentCtrl) {
                QVChannelBase* vertical = &layer->getAlignmentCompound().getVerticalAlignment();
                if (firstAlignment)
                    _verticalAlignmentCtrl->repointChannel(vertical, true);
                else
                    _verticalAlignmentCtrl->addOrResetAssociatedChannel(vertical, true, false);
            }
            // Cleared only after both alignment rows have used it, so that the first layer
            // repoints both of them.
            firstAlignment = false;
        }
        if (_lineSpacingCtrl) {
            // One layer can give several spacing channels. If A gives two and B gives one, A's
            // first repoints the row and the other two are added to it.
            std::vector<QVChannelDouble*> spacings;
            layer->getLineSpacingChannels(&spacings);
            for (QVChannelDouble* spacing : spacings) {
                auto* channel = static_cast<QVChannelBase*>(spacing);
                if (firstSpacing)
                    _lineSpacingCtrl->repointChannel(channel, true);
                else
                    _lineSpacingCtrl->addOrResetAssociatedChannel(channel, true, false);
                firstSpacing = false;
            }
            _lineSpacingCtrl->update();
        }
    }
}

// The base class pass is handed over as a callback, so the preview helper can act around it with
// the preview row at hand.
void QVAutoTextFormatController::updateHideShowState()
{
    TXStylePreviewController::runHideShowPassShowingRow(_presetCtrl, [this] { QVAutoTextInspectorController::updateHideShowState(); });
}

void QVAutoTextFormatController::update()
{
    QVAutoTextInspectorController::update();
    if (!_text)
        return;
    // The Z scale row is hidden by its channel while the layer is not 3D, and shown again once it
    // is.
    if (_scaleZCtrl)
        setChannelRowHidden(_scaleZCtrl->channel(), !_text->is3D());
    const int method = formatMethodOf(_text);
    // The baseline row gets its state here, since enableDisableUI does not touch it. Methods 3 and
    // 4 disable it; all other methods enable it.
    if (getCurrentStyle()) {
        const bool on = method != 3 && method != 4;
        formatSetEnabled(_offsetCtrl, on);
        formatSetEnabled(_baselineCtrl, on);
        formatSetEnabled(_scaleAffectsLayoutCtrl, on);
    }
    enableDisableUI(method);
}

// Only method 4 disables these two rows; method 3 keeps them although it turns the transforms off.
void QVAutoTextFormatController::enableDisableLayoutUI(int layoutMethod)
{
    formatSetEnabled(_alignmentCtrl, layoutMethod != 4);
    formatSetEnabled(_lineSpacingCtrl, layoutMethod != 4);
}

// Methods 0 and 2 enable the transform rows but not vertical alignment, method 1 enables both, and
// 3 and 4 disable both. Above 4 the rows keep the state they have.
void QVAutoTextFormatController::enableDisableUI(int layoutMethod)
{
    if (layoutMethod > 4)
        return;
    const bool transforms = layoutMethod != 3 && layoutMethod != 4;
    formatSetEnabled(_offsetCtrl, transforms);
    formatSetEnabled(_rotateCtrl, transforms);
    formatSetEnabled(_rotateCtrlGrp, transforms);
    formatSetEnabled(_scaleAffectsLayoutCtrl, transforms);
    formatSetEnabled(_slantCtrl, transforms);
    formatSetEnabled(_verticalAlignmentCtrl, layoutMethod == 1);
}

void QVAutoTextFormatController::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    std::shared_ptr<TXTextStyle> style = _text ? getCurrentStyle() : nullptr;
    if (_text && style && channel) {
        // The layer comes from the style that owns the changed channel, not from _text, because
        // the rows can edit styles of several layers at once. A channel outside any style needs no
        // work here.
        TXTextStyle* owner = TXStyleOfChannel(channel);
        TXTextLayout* layer = owner ? owner->getTextLayer() : nullptr;
        const std::uint32_t id = channel->getID();
        if (owner && id == TXTextStyle::kAllCapsID) {
            if (layer) {
                // Capitals change the characters shown, so the display string is rebuilt before
                // the paragraphs are marked for a new layout.
                layer->updateDisplayString(kCMTimeZero);
                layer->setAllParagraphsDirty();
            }
        } else if (owner && id == TXTextStyle::kAllCapsSizeID) {
            // The capitals' size leaves the characters as they are, so only the layout is marked
            // stale.
            if (layer)
                layer->setAllParagraphsDirty();
        } else if (owner && (id == TXTextStyle::kSizeID || id == TXTextStyle::kCollectionID ||
                             id == TXTextStyle::kFormatFamilyID || id == TXTextStyle::kFormatTypefaceID ||
                             id == TXTextStyle::kFontID)) {
            // A new font or size changes the glyphs' measures, so their positions are computed
            // again.
            if (layer)
                layer->setRecomputeGlyphPositions();
        }
    }
    // Runs for every channel, even when none of the cases above applied, and after the layer has
    // been marked, so the base class never acts on text still taken as current.
    QVAutoTextInspectorController::channelChanged(channel, time, qualifiers);
    // Uses the style found on entry as its condition, and runs after any change, not just a change
    // of font.
    if (_text && style)
        _saveDefaultFont(0);
}

// The position serves only as a guard: a negative one cancels the call. The font is taken from the
// layer's insertion style, whatever the position.
void QVAutoTextFormatController::_saveDefaultFont(int position)
{
    if (position < 0 || !_text)
        return;
    std::shared_ptr<TXTextStyle> style = _text->getCurrentStyleForInsertion();
    TXFontManager* fonts = TXFontManager::getInstance();
    if (!style || !fonts)
        return;
    fonts->saveDefaultFont(style->getFontName());
}
