/*
 * Offers three editors for text alignment: a paragraph row made of two segmented controls, a box
 * alignment row and a paragraph pop-up. Each holds a text layer, by default the one found through
 * its channel's manipulator, sends the user's choice to a layer and reads the layer back in
 * update. Paragraph choices go through setAlignmentAtCursor, with appliesToWholeText deciding
 * their reach from the tool in use. Box alignment is read and written at time zero. Paragraph
 * values 0 to 6 also index the glyph tables, split as 0–2 and 3–6 between the two controls.
 */
#include <Letterloom/UI/TXAlignmentController.h>

#include <Letterloom/UI/QVTextInspectorController.h>

#include <Letterloom/TXChannelAlignment.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <paneline/QVKitViews.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSegmentedControl.h>

#include <ui/View.h>

#include <vector>

namespace {

// The image is a resource name and the tip a key for QVLocalizedString; neither is shown as it
// stands.
struct Glyph {
    const char* image;
    const char* tip;
};
// The position in the table is the alignment value, so entries cannot be reordered without
// changing what a segment stands for.
constexpr Glyph kHorizontal[7] = {
    {"M_Inspector_TextAlignment-Left", "Text Horizontal Align Left"},
    {"M_Inspector_TextAlignment-HorizontalCenter", "Text Horizontal Align Center"},
    {"M_Inspector_TextAlignment-Right", "Text Horizontal Align Right"},
    {"M_Inspector_TextAlignment-JustifyLeft", "Text Horizontal Align Justify Last Left"},
    {"M_Inspector_TextAlignment-JustifyHorizontalCenter", "Text Horizontal Align Justify Last Center"},
    {"M_Inspector_TextAlignment-JustifyRight", "Text Horizontal Align Justify Last Right"},
    {"M_Inspector_TextAlignment-JustifyHorizontalAll", "Text Horizontal Align Justify All"},
};
// Runs parallel to kHorizontal: the same index is the same stored value, only drawn and worded for
// vertical text.
constexpr Glyph kVertical[7] = {
    {"M_Inspector_TextAlignment-Top", "Text Vertical Align Top"},
    {"M_Inspector_TextAlignment-VerticalCenter", "Text Vertical Align Middle"},
    {"M_Inspector_TextAlignment-Bottom", "Text Vertical Align Bottom"},
    {"M_Inspector_TextAlignment-JustifyTop", "Text Vertical Align Justify Last Top"},
    {"M_Inspector_TextAlignment-JustifyVerticalCenter", "Text Vertical Align Justify Last Middle"},
    {"M_Inspector_TextAlignment-JustifyBottom", "Text Vertical Align Justify Last Bottom"},
    {"M_Inspector_TextAlignment-JustifyVerticalAll", "Text Vertical Align Justify All"},
};

// Indexed by the box alignment value, which is also the segment index.
constexpr const char* kAlignmentBoxImages[3] = {"M_Inspector_TextBoxAlignment-Top", "M_Inspector_TextBoxAlignment-VerticalCenter",
                                       "M_Inspector_TextBoxAlignment-Bottom"};

void alignmentSetSegmentsEnabled(WGSegmentedControl& control, bool enabled)
{
    for (int i = 0; i < control.segmentCount(); ++i)
        control.setEnabled(enabled, i);
}

// Gives null both for a null channel and for one whose manipulator is not a text layer. The
// controllers keep the result in _text and test it before use.
TXTextLayout* layerOfChannel(QVChannelBase* channel)
{
    return channel ? dynamic_cast<TXTextLayout*>(channel->getObjectManipulator()) : nullptr;
}

} // namespace

// Shared with the compact row in TXAlignmentColorController. The label is cleared so that the
// segment carries its image alone; the index must be a valid segment of the control.
void alignmentSetSegmentImage(WGSegmentedControl& control, int segment, const char* name)
{
    WGSegmentedControl::Segment& s = control.segment(segment);
    s.imageName = name;
    s.image = KWImageForResource(name);
    s.image.setTemplate(true);
    s.label.clear();
}

TXAlignmentController::TXAlignmentController(QVChannelBase* channel, YNBuildContext* context, bool indentRow)
    : QVViewControllerGroup(channel, context), _text(layerOfChannel(channel))
{
    if (indentRow)
        indent();
    const double width = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
    auto view = std::make_shared<QVFlippedView>(ui::Rect(0, 0, width, 22));
    // Both controls use 22 per segment, 66 for three and 88 for four. The second starts at offset
    // 74, which leaves a gap of 8 after the first.
    _horizontalAlignmentSC = std::make_shared<WGSegmentedControl>(3, ui::Rect(YNBuildContext::kLabelWidth, 0, 66, 22));
    _justificationSC = std::make_shared<WGSegmentedControl>(4, ui::Rect(YNBuildContext::kLabelWidth + 74, 0, 88, 22));
    // One action serves both controls; setHorizontalAlignment tells them apart by comparing the
    // sender's address.
    for (WGSegmentedControl* control : {_horizontalAlignmentSC.get(), _justificationSC.get()}) {
        control->setTrackingMode(WGSegmentedControl::kSelectOne);
        control->setAction([this](WGSegmentedControl& sender) { setHorizontalAlignment(&sender); });
    }
    view->addSubview(_horizontalAlignmentSC);
    view->addSubview(_justificationSC);
    setView(view);
    setMinWidth(150);
    // The parameter pull-down of the channel, in the inspector only.
    if (!(context && context->isHUD()))
        addPulldownControllerToController(this, channel, context);
    setGlyphs();
    update();
}

TXAlignmentController::~TXAlignmentController() = default;

// True sends an alignment choice to the whole text, false limits it because text is being edited.
// Under a QVYtViewCtlrDelegate the answer comes from the main canvas of the document's first
// window, and a missing document or canvas gives false. Under another delegate isTextToolActive
// decides, and no delegate at all gives true.
bool TXAlignmentController::appliesToWholeText(QVViewController& controller)
{
    QVViewCtlrDelegate* delegate = controller.delegate();
    if (dynamic_cast<QVYtViewCtlrDelegate*>(delegate)) {
        QVDocument* document = QVYtViewCtlrDelegate::documentFromCtlr(&controller);
        if (!document || !document->getObjCDocument())
            return false;
        const auto windows = QVProjectWindowController::controllersOfDocument(document->getObjCDocument());
        QVCanvasModule* canvas = windows.empty() ? nullptr : windows.front()->mainCanvasModule();
        if (!canvas)
            return false;
        // Checked ahead of the tool, since the glyph on-screen control rules out the whole text
        // whichever tool is current.
        if (canvas->getCurrentOSCClass() == QVTextInspectorController::kGlyphOSCClassID)
            return false;
        const QVTool* tool = canvas->getCurrentTool();
        // With no current tool nothing is editing text, so the choice covers all of it.
        return !tool || tool->getClassID() != QVTextInspectorController::kTextToolClassID;
    }
    return !(delegate && delegate->isTextToolActive(&controller));
}

void TXAlignmentController::setGlyphs()
{
    const Glyph* glyphs = _text && _text->isVerticalLayout() ? kVertical : kHorizontal;
    for (int i = 0; i < 3; ++i)
        _horizontalAlignmentSC->segment(i).toolTip = QVLocalizedString(KWString(glyphs[i].tip)).toUTF8();
    // Justification segments start at table entry 3: segment 0 takes entry 3 and segment 3 takes
    // entry 6. setHorizontalAlignment adds the same offset and update subtracts it.
    for (int i = 0; i < 4; ++i)
        _justificationSC->segment(i).toolTip = QVLocalizedString(KWString(glyphs[i + 3].tip)).toUTF8();
    for (int i = 0; i < 3; ++i)
        alignmentSetSegmentImage(*_horizontalAlignmentSC, i, glyphs[i].image);
    for (int i = 0; i < 4; ++i)
        alignmentSetSegmentImage(*_justificationSC, i, glyphs[i + 3].image);
    _horizontalAlignmentSC->setBordered(false);
    _justificationSC->setBordered(false);
}

// The first channel the layer reports stands for the whole selection. With no layer or an empty
// list the controller's own channel is used, which yields null if it is not an enum channel.
QVChannelEnum* TXAlignmentController::horizontalAlignmentChannel()
{
    if (!_text)
        return dynamic_cast<QVChannelEnum*>(channel());
    std::vector<QVChannelEnum*> channels;
    _text->getHorizontalAlignmentChannels(&channels);
    return channels.empty() ? dynamic_cast<QVChannelEnum*>(channel()) : channels.front();
}

void TXAlignmentController::clearHorizontalAlignmentSelection()
{
    for (int i = 0; i < 3; ++i)
        _horizontalAlignmentSC->setSelected(false, i);
}

void TXAlignmentController::clearJustificationSelection()
{
    for (int i = 0; i < 4; ++i)
        _justificationSC->setSelected(false, i);
}

void TXAlignmentController::setHorizontalAlignment(WGSegmentedControl* sender)
{
    double value = 0;
    // Read before the controls are cleared, as clearing would lose it. Segment 2 of the first
    // control gives value 2, and segment 2 of the justification control gives 5.
    int chosen = sender ? sender->selectedSegment() : -1;
    if (sender == _horizontalAlignmentSC.get() && chosen >= 0)
        value = chosen;
    else if (sender == _justificationSC.get() && chosen >= 0)
        value = chosen + 3;
    // Two controls act as one group of seven choices. kSelectOne works within a single control, so
    // both are cleared here and the sender's segment is then marked again.
    clearHorizontalAlignmentSelection();
    clearJustificationSelection();
    if (sender && chosen >= 0)
        sender->setSelected(true, chosen);
    if (!horizontalAlignmentChannel())
        return;
    performEdit(
        [&](QVChannelBase* each) {
            // setHorizontalAlignmentValue ignores its channel and writes to _text, so passes for
            // associated channels would only repeat the same write. The test lets one pass
            // through.
            if (each == channel())
                setHorizontalAlignmentValue(value, each, currentTime());
        },
        0x8);
}

void TXAlignmentController::setHorizontalAlignmentValue(double value, QVChannelBase*, const CMTime&)
{
    if (!_text)
        return;
    _text->setAlignmentAtCursor(value, appliesToWholeText(*this));
}

void TXAlignmentController::repointChannel(QVChannelBase* channel, bool recursive)
{
    QVViewControllerGroup::repointChannel(channel, recursive);
    // Null leaves the old layer in place; a channel without a text layer clears the pointer, and
    // the methods that use it test for that.
    if (channel)
        _text = layerOfChannel(channel);
}

bool TXAlignmentController::areAllChannelsEqual() { return !_text || _text->areAllSelectedAlignmentsEqual(false); }

void TXAlignmentController::update()
{
    if (!_text)
        return;
    std::vector<int> alignments;
    _text->getSelectedAlignments(&alignments, false);
    // One bit per segment collects the selection's alignments before the controls are touched.
    // Alignments 1, 5 and 6 give binary 010 and 1100, so segment 1 of the first control and
    // segments 2 and 3 of the second are marked. Values outside 0 to 6 are dropped.
    unsigned alignment = 0, justification = 0;
    for (int v : alignments) {
        if (v >= 0 && v <= 2)
            alignment |= 1u << v;
        else if (v >= 3 && v <= 6)
            justification |= 1u << (v - 3);
    }
    for (int i = 0; i < 3; ++i)
        _horizontalAlignmentSC->setSelected((alignment >> i) & 1u, i);
    for (int i = 0; i < 4; ++i)
        _justificationSC->setSelected((justification >> i) & 1u, i);
}

// --- Box alignment ------------------------------------------------------------------------------

TXVerticalAlignmentController::TXVerticalAlignmentController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewControllerGroup(channel, context), _text(layerOfChannel(channel))
{
    const double width = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
    auto view = std::make_shared<QVFlippedView>(ui::Rect(0, 0, width, 22));
    _segmentedControl = std::make_shared<WGSegmentedControl>(3, ui::Rect(YNBuildContext::kLabelWidth, 0, 66, 22));
    _segmentedControl->setTrackingMode(WGSegmentedControl::kSelectOne);
    _segmentedControl->setAction([this](WGSegmentedControl& sender) { setChannelValue(&sender); });
    for (int i = 0; i < 3; ++i)
        alignmentSetSegmentImage(*_segmentedControl, i, kAlignmentBoxImages[i]);
    _segmentedControl->setBordered(false);
    view->addSubview(_segmentedControl);
    setView(view);
    setMinWidth(150);
    if (!(context && context->isHUD()))
        addPulldownControllerToController(this, channel, context);
    update();
}

TXVerticalAlignmentController::~TXVerticalAlignmentController() = default;

void TXVerticalAlignmentController::setChannelValue(WGSegmentedControl* sender)
{
    // A negative index means that nothing is selected and must not be stored as an alignment.
    if (!sender || sender->selectedSegment() < 0)
        return;
    const double value = sender->selectedSegment();
    // Both the controller's own channel and the associated one must be enum channels before an
    // edit is opened.
    if (!dynamic_cast<QVChannelEnum*>(channel()) || !dynamic_cast<QVChannelEnum*>(associatedChannel()))
        return;
    performEdit([&](QVChannelBase* each) { setValue(value, each, currentTime()); }, 0x8);
}

void TXVerticalAlignmentController::setValue(double value, QVChannelBase* channel, const CMTime&)
{
    // Each edited channel leads to its own layer, so associated layers are all written. The time
    // passed in is not used: update reads at time zero, and the write has to match.
    if (TXTextLayout* layer = layerOfChannel(channel))
        layer->getAlignmentCompound().getVerticalAlignment().setValue(kCMTimeZero, value, true);
    if (_text)
        _text->invalidateCachedOriginalBounds();
}

void TXVerticalAlignmentController::update()
{
    // Comes before the segments are set: should enabling the parent reach this controller's
    // enable, which switches the segments on, the lines below still have the last word.
    if (parentController())
        parentController()->enable();
    // Layers that differ have no single value to show, so the segments are disabled and the
    // selection is not touched.
    if (!areAllChannelsEqual()) {
        alignmentSetSegmentsEnabled(*_segmentedControl, false);
        return;
    }
    alignmentSetSegmentsEnabled(*_segmentedControl, isEnabled());
    if (!_text)
        return;
    const int value = _text->getAlignmentCompound().getVerticalAlignment().getValueAsInt(kCMTimeZero);
    for (int i = 0; i < 3; ++i)
        _segmentedControl->setSelected(i == value, i);
}

void TXVerticalAlignmentController::repointChannel(QVChannelBase* channel, bool recursive)
{
    QVViewControllerGroup::repointChannel(channel, recursive);
    if (channel)
        _text = layerOfChannel(channel);
}

// Goes through enable and disable so that the segments change along with the controller's own
// state; the base class calls alone would not set them here.
void TXVerticalAlignmentController::setIsEnabled(bool enabled)
{
    if (enabled)
        enable();
    else
        disable();
}

void TXVerticalAlignmentController::enable()
{
    QVViewControllerGroup::enable();
    alignmentSetSegmentsEnabled(*_segmentedControl, true);
}

void TXVerticalAlignmentController::disable()
{
    QVViewControllerGroup::disable();
    alignmentSetSegmentsEnabled(*_segmentedControl, false);
}

// --- Paragraph alignment pop-up -------------------------------------------------------------------

TXLineAlignmentController::TXLineAlignmentController(QVChannelBase* channel, TXTextLayout* text, YNBuildContext* context)
    : QVChanEnumController(channel, context), _text(text ? text : layerOfChannel(channel))
{
    // By now _text is the layer passed in or, if that was null, the one found through the channel.
    popUp()->setAction([this](WGPopUpButton& p) { setChannelValue(p.indexOfSelectedItem()); });
    update();
}

void TXLineAlignmentController::setChannelValue(int index)
{
    // The kit maps the item past the mixed entries to the choice's value
    // (its tag where the choices have tags) and edits every channel.
    if (!dynamic_cast<QVChannelEnum*>(associatedChannel()))
        return;
    selectItem(index);
}

void TXLineAlignmentController::setValue(double value, QVChannelBase* channel, const CMTime&)
{
    // The value goes to the layer of each edited channel, not into the channel, and its reach
    // follows the same tool test as the segmented rows.
    if (TXTextLayout* layer = layerOfChannel(channel))
        layer->setAlignmentAtCursor(value, TXAlignmentController::appliesToWholeText(*this));
    if (_text)
        _text->invalidateCachedOriginalBounds();
}

bool TXLineAlignmentController::areAllChannelsEqual() { return !_text || _text->areAllSelectedAlignmentsEqual(false); }

void TXLineAlignmentController::update()
{
    if (!dynamic_cast<QVChannelEnum*>(channel()))
        return;
    if (parentController())
        parentController()->enable();
    const bool equal = areAllChannelsEqual();
    // The items are rebuilt only when the list no longer fits the state. Unequal alignments with
    // no mixed items showing call rebuildItems(true); unequal with them already showing leaves the
    // list alone.
    if (equal == showsMixedItems())
        rebuildItems(!equal);
    // Must follow the rebuild, because the mixed entries come first and shift the indices. Index 0
    // is the mixed entry here, while in the plain list the alignment value itself serves as the
    // index.
    if (!equal)
        popUp()->selectItemAtIndex(0);
    else if (_text)
        popUp()->selectItemAtIndex(static_cast<int>(_text->getAlignmentAtCursor()));
    // Names QVLabeledParamController instead of the direct base, so QVChanEnumController's own
    // update is bypassed and the item selected above stands.
    QVLabeledParamController::update();
}

void TXLineAlignmentHUDController::setChannelValue(int index)
{
    TXLineAlignmentController::setChannelValue(index);
    // Done after the choice has been applied, so the paragraphs are marked with their new
    // alignment in place. They are marked as well when the base method returns early without an
    // edit.
    if (_text)
        _text->setSelectedParagraphsDirty(true);
}
