#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVViewControllerGroup.h>

#include <cmtime/CMTime.h>

#include <memory>

class QVChannelEnum;
class TXTextLayout;
class WGSegmentedControl;

/// The paragraph alignment of the selected paragraphs as two segmented
/// controls: left, centre, right (values 0–2) and the four justified ones
/// (3–6). Paragraphs that differ light several segments.
class TXUI_EXPORT TXAlignmentController : public QVViewControllerGroup {
public:
    TXAlignmentController(QVChannelBase* channel, YNBuildContext* context, bool indent = false);
    ~TXAlignmentController() override;

    /// Whether an alignment goes to every paragraph: not while glyphs are
    /// edited one by one, nor while the text tool edits; never without a
    /// window (only the selection then).
    static bool appliesToWholeText(QVViewController& controller);

    void setGlyphs();
    QVChannelEnum* horizontalAlignmentChannel();
    /// The action of both controls (a segment of sender chosen).
    void setHorizontalAlignment(WGSegmentedControl* sender);
    void setHorizontalAlignmentValue(double value, QVChannelBase* channel, const CMTime& time);
    void clearHorizontalAlignmentSelection();
    void clearJustificationSelection();
    bool areAllChannelsEqual() override;
    void update() override;

    WGSegmentedControl* horizontalAlignmentSC() const { return _horizontalAlignmentSC.get(); }
    WGSegmentedControl* justificationSC() const { return _justificationSC.get(); }
    TXTextLayout* text() const { return _text; }

private:
    std::shared_ptr<WGSegmentedControl> _horizontalAlignmentSC;
    std::shared_ptr<WGSegmentedControl> _justificationSC;
    TXTextLayout* _text = nullptr;
};
