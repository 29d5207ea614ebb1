/*
 * Builds a single row of four paragraph segments, three box segments and a colour well, and keeps
 * it in step with a text layer. A click runs from the segment's action through performEdit to a
 * value setter called for each channel; update goes the other way and reads the layer into the
 * segments. The colour well is shared: the row places it in its view, while a child controller
 * handles its actions. Two flags in that child keep programmatic colour changes from coming back
 * as edits and keep the start and end of a drag paired.
 */
#include <Letterloom/UI/TXAlignmentColorController.h>

#include <Letterloom/UI/TXAlignmentController.h>

#include <Letterloom/TXChannelAlignment.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVKitViews.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>

#include <kernwell/KWColor.h>

#include <widgetry/WGSegmentedControl.h>

#include <ui/Color.h>
#include <ui/View.h>

#include <algorithm>
#include <vector>

namespace {

// The tip is a key that goes through QVLocalizedString before it reaches the segment, not the text
// shown as it stands.
struct HUDRowGlyph {
    const char* image;
    const char* tip;
};
// Paragraph segments 0–3 (values 0, 1, 2 and 6), horizontal then vertical text.
constexpr HUDRowGlyph kHUDRowParagraph[2][4] = {
    {{"M_Inspector_TextAlignment-Left", "Text Horizontal Align Left"},
     {"M_Inspector_TextAlignment-HorizontalCenter", "Text Horizontal Align Center"},
     {"M_Inspector_TextAlignment-Right", "Text Horizontal Align Right"},
     {"M_Inspector_TextAlignment-JustifyHorizontalAll", "Text Horizontal Align Justify All"}},
    {{"M_Inspector_TextAlignment-Top", "Text Vertical Align Top"},
     {"M_Inspector_TextAlignment-VerticalCenter", "Text Vertical Align Middle"},
     {"M_Inspector_TextAlignment-Bottom", "Text Vertical Align Bottom"},
     {"M_Inspector_TextAlignment-JustifyVerticalAll", "Text Vertical Align Justify All"}},
};
// Box segments 0–2, horizontal then vertical text.
constexpr HUDRowGlyph kHUDRowBox[2][3] = {
    {{"M_Inspector_TextBoxAlignment-Top", "Text Horizontal Align Top"},
     {"M_Inspector_TextBoxAlignment-VerticalCenter", "Text Horizontal Align Middle"},
     {"M_Inspector_TextBoxAlignment-Bottom", "Text Horizontal Align Bottom"}},
    {{"M_Inspector_TextBoxAlignment-Right", "Text Vertical Align Right"},
     {"M_Inspector_TextBoxAlignment-HorizontalCenter", "Text Vertical Align Center"},
     {"M_Inspector_TextBoxAlignment-Left", "Text Vertical Align Left"}},
};

// Reaches the layer through the channel's manipulator; the result is null for a null channel or
// when the manipulator is another kind of object, so callers test it.
TXTextLayout* hudRowLayerOf(QVChannelBase* channel)
{
    return channel ? dynamic_cast<TXTextLayout*>(channel->getObjectManipulator()) : nullptr;
}

} // namespace

// --- The colour well ------------------------------------------------------------------------------

TXHUDColorController::TXHUDColorController(QVChannelBase* channel, YNBuildContext* context,
                                           std::shared_ptr<QVColorWell> well)
    : QVViewController(channel, context), _colorWell(std::move(well))
{
    if (view())
        view()->setFrame(ui::Rect(0, 0, 224, 21));
    if (!_colorWell)
        return;
    // The handlers capture this, but the well is shared and can outlive the controller, which is
    // why the destructor takes them off again.
    _colorWell->setAction([this](WGColorWell& w) { setColorValue(static_cast<QVColorWell*>(&w)); });
    // A drag in the colour panel is one undo step.
    _colorWell->setTrackingActions([this](WGColorWell& w) { startColorChange(&w); },
                                   [this](WGColorWell& w) { endColorChange(&w); });
    // Alpha is offered only for a QVChannelColor. A channel that is just a QVChannelColorNoAlpha
    // gets a well without it.
    _colorWell->setShowsAlpha(dynamic_cast<QVChannelColor*>(channel) != nullptr);
    // The well works in the colour space the channel's object reports for
    // parameter colours.
    if (auto* colour = dynamic_cast<QVChannelColorNoAlpha*>(channel))
        _colorWell->setColorSpaceID(QVColorWellSpaceIDForChannel(*colour));
    // Has to follow the colour space setup, because the channel's colour is converted into the
    // space the well reports at that moment.
    updateColorWell();
}

TXHUDColorController::~TXHUDColorController()
{
    // An active well is deactivated while its handlers are still attached; only then are they
    // removed, since they hold a pointer to this object.
    if (_colorWell) {
        if (_colorWell->isActive())
            _colorWell->deactivate();
        _colorWell->setAction(nullptr);
        _colorWell->setTrackingActions(nullptr, nullptr);
    }
}

void TXHUDColorController::setChannelColor(const KWColor& colour)
{
    // The associated channel is the gate: if it is not a colour channel, no edit is opened at all.
    // Inside the edit, channels of other kinds are passed over one by one.
    if (!dynamic_cast<QVChannelColorNoAlpha*>(associatedChannel()))
        return;
    performEdit([&](QVChannelBase* channel) {
        // Each channel takes the colour converted into its own space.
        if (auto* each = dynamic_cast<QVChannelColorNoAlpha*>(channel))
            each->setColor(currentTime(), colour, true);
    });
}

void TXHUDColorController::setColorValue(QVColorWell* well)
{
    auto* colour = dynamic_cast<QVChannelColorNoAlpha*>(associatedChannel());
    // The flag test breaks a loop: updateColorWell sets the well, and should the well answer with
    // its action, the same colour would otherwise return as an edit.
    if (!well || !colour || _isUpdatingColorWell)
        return;
    // The well's colour, in the well's space, carried into the channel's.
    setChannelColor(QVColorWellColorForChannel(well->color(), well->colorSpaceID(), *colour));
}

void TXHUDColorController::startColorChange(void* sender)
{
    if (_isUpdatingColorWell || _inColorChange)
        return;
    // Raised before the slider action starts, so a second start without an end is ignored. The
    // sequence start, start, end opens and closes one action.
    _inColorChange = true;
    startSliderAction(sender);
}

void TXHUDColorController::endColorChange(void* sender)
{
    if (_isUpdatingColorWell || !_inColorChange)
        return;
    // Lowered first, so a repeated end returns early and endSliderAction runs once for each
    // accepted start.
    _inColorChange = false;
    abort();
    endSliderAction(sender);
}

void TXHUDColorController::updateColorWell()
{
    auto* colour = dynamic_cast<QVChannelColorNoAlpha*>(associatedChannel());
    if (!colour || !_colorWell)
        return;
    // Up only while the well is being filled. It must come down again afterwards, or every later
    // choice by the user would be ignored.
    _isUpdatingColorWell = true;
    const KWColor c = QVColorWellColorOfChannel(*colour, currentTime(), _colorWell->colorSpaceID());
    _colorWell->setColor(ui::Color::rgb(c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()));
    _isUpdatingColorWell = false;
}

void TXHUDColorController::update()
{
    QVViewController::update();
    updateColorWell();
}

// --- The row --------------------------------------------------------------------------------------

TXAlignmentColorController::TXAlignmentColorController(QVChannelBase* alignmentChannel, QVChannelBase* colorChannel,
                                                       YNBuildContext* context)
    : QVViewControllerGroup(alignmentChannel, context), _text(hudRowLayerOf(alignmentChannel))
{
    const double width = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
    auto view = std::make_shared<QVFlippedView>(ui::Rect(0, 0, width, 22));
    // Each segment is 24 wide and the parts stand 8 apart: paragraph segments from 8 to 104, box
    // segments from 112 to 184, the well from 192 to 224. Widening one part means moving those to
    // its right.
    _horizontalAlignmentSC = std::make_shared<WGSegmentedControl>(4, ui::Rect(8, 0, 96, 22));
    _verticalAlignmentSC = std::make_shared<WGSegmentedControl>(3, ui::Rect(112, 0, 72, 22));
    _colorWell = std::make_shared<QVColorWell>(ui::Rect(192, 1, 32, 20));
    _horizontalAlignmentSC->setTrackingMode(WGSegmentedControl::kSelectOne);
    _verticalAlignmentSC->setTrackingMode(WGSegmentedControl::kSelectOne);
    _horizontalAlignmentSC->setAction([this](WGSegmentedControl& sender) { setHorizontalAlignment(&sender); });
    _verticalAlignmentSC->setAction([this](WGSegmentedControl& sender) { setVerticalAlignment(&sender); });
    view->addSubview(_horizontalAlignmentSC);
    view->addSubview(_verticalAlignmentSC);
    view->addSubview(_colorWell);
    setView(view);
    encloseViewInBox();
    setMinWidth(150);
    // The well already sits in the row: the colour controller adds no view.
    auto colour = std::make_unique<TXHUDColorController>(colorChannel, context, _colorWell);
    // The raw pointer is taken before the move empties the unique_ptr. It does not own the
    // controller, so it is valid only while the group keeps that child.
    _colorCtrl = colour.get();
    addController(std::move(colour), false);
    if (ui::View* v = this->view()) {
        const ui::Rect f = v->frame();
        v->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), f.height() + 14));
    }
    setGlyphs();
    update();
}

TXAlignmentColorController::~TXAlignmentColorController() = default;

void TXAlignmentColorController::setGlyphs()
{
    // Row 1 of both glyph tables serves vertical text and row 0 horizontal text; without a layer
    // the horizontal glyphs are used.
    const int v = _text && _text->isVerticalLayout() ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        alignmentSetSegmentImage(*_horizontalAlignmentSC, i, kHUDRowParagraph[v][i].image);
        _horizontalAlignmentSC->segment(i).toolTip = QVLocalizedString(KWString(kHUDRowParagraph[v][i].tip)).toUTF8();
    }
    for (int i = 0; i < 3; ++i) {
        alignmentSetSegmentImage(*_verticalAlignmentSC, i, kHUDRowBox[v][i].image);
        _verticalAlignmentSC->segment(i).toolTip = QVLocalizedString(KWString(kHUDRowBox[v][i].tip)).toUTF8();
    }
    _horizontalAlignmentSC->setBordered(false);
    _verticalAlignmentSC->setBordered(false);
}

QVChannelEnum* TXAlignmentColorController::horizontalAlignmentChannel()
{
    return _text ? _text->getHorizontalAlignmentChannel() : nullptr;
}

QVChannelEnum* TXAlignmentColorController::verticalAlignmentChannel(QVChannelBase* alignment)
{
    auto* compound = dynamic_cast<TXChannelAlignment*>(alignment);
    return compound ? &compound->getVerticalAlignment() : nullptr;
}

void TXAlignmentColorController::clearHorizontalAlignmentSelection()
{
    // update may mark more than one segment for a mixed selection, so each one is cleared instead
    // of just the selected one.
    for (int i = 0; i < 4; ++i)
        _horizontalAlignmentSC->setSelected(false, i);
}

void TXAlignmentColorController::setHorizontalAlignment(WGSegmentedControl* sender)
{
    int segment = 0;
    if (sender == _horizontalAlignmentSC.get()) {
        // The index is read before the selection is cleared, or it would be lost. A negative
        // index, meaning no selection, becomes segment 0.
        segment = std::max(0, sender->selectedSegment());
        clearHorizontalAlignmentSelection();
        _horizontalAlignmentSC->setSelected(true, segment);
    }
    if (!horizontalAlignmentChannel())
        return;
    const double chosen = segment;
    performEdit([&](QVChannelBase* each) { setHorizontalAlignmentValue(chosen, each, currentTime()); }, 0x8);
}

void TXAlignmentColorController::setHorizontalAlignmentValue(double segment, QVChannelBase* channel, const CMTime&)
{
    // update holds the reverse of this mapping, 6 back to segment 3, and the two must change
    // together. The value goes to the layer of the channel being edited, not into the channel
    // itself.
    const double value = segment == 3 ? 6 : segment;
    if (TXTextLayout* layer = hudRowLayerOf(channel))
        layer->setAlignmentAtCursor(value, TXAlignmentController::appliesToWholeText(*this));
    if (_text)
        _text->invalidateCachedOriginalBounds();
}

void TXAlignmentColorController::setVerticalAlignment(WGSegmentedControl* sender)
{
    // Here an empty selection is refused, unlike in the paragraph handler, which reads it as
    // segment 0. The box value equals the segment index, so no mapping is needed.
    if (!sender || sender->selectedSegment() < 0 || !verticalAlignmentChannel(associatedChannel()))
        return;
    const double value = sender->selectedSegment();
    performEdit([&](QVChannelBase* each) { setVerticalAlignmentValue(value, each, currentTime()); }, 0x8);
}

void TXAlignmentColorController::setVerticalAlignmentValue(double value, QVChannelBase* channel, const CMTime&)
{
    // Written at time zero whatever time is passed in. update reads the value at time zero as
    // well, and both have to use the same time for the row to show what was set.
    if (QVChannelEnum* vertical = verticalAlignmentChannel(channel))
        vertical->setValue(kCMTimeZero, value, true);
    if (_text)
        _text->invalidateCachedOriginalBounds();
}

// Judges the paragraph alignments within the selection, not the channels' values. With no layer
// there is nothing to differ, so the answer is true.
bool TXAlignmentColorController::areAllChannelsEqual() { return !_text || _text->areAllSelectedAlignmentsEqual(false); }

void TXAlignmentColorController::update()
{
    clearHorizontalAlignmentSelection();
    if (_text) {
        std::vector<int> alignments;
        _text->getSelectedAlignments(&alignments, false);
        // Each alignment in the selection marks its own segment: 0 and 6 together mark segments 0
        // and 3. Values 3 to 5 have no segment in this compact row and mark none.
        for (int v : alignments) {
            if (v >= 0 && v <= 2)
                _horizontalAlignmentSC->setSelected(true, v);
            else if (v == 6)
                _horizontalAlignmentSC->setSelected(true, 3);
        }
        const int box = _text->getAlignmentCompound().getVerticalAlignment().getValueAsInt(kCMTimeZero);
        // A box value outside 0 to 2 matches no index and leaves the three segments unselected.
        for (int i = 0; i < 3; ++i)
            _verticalAlignmentSC->setSelected(i == box, i);
    }
    QVViewControllerGroup::update();
}

void TXAlignmentColorController::repointChannel(QVChannelBase* channel, bool recursive)
{
    QVViewControllerGroup::repointChannel(channel, recursive);
    // A null channel keeps the previous layer, while a channel that does not lead to a text layer
    // sets the pointer to null.
    if (channel)
        _text = hudRowLayerOf(channel);
}

bool TXAlignmentColorController::addOrResetAssociatedColorChannel(QVChannelBase* channel, bool isAdd, bool force)
{
    // Colour channels are associated with the child controller, because this group's own channel
    // is the alignment.
    return _colorCtrl && _colorCtrl->addOrResetAssociatedChannel(channel, isAdd, force);
}
