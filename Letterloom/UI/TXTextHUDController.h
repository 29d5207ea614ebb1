#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/TXChannelCapture.h>

#include <Talvex/UI/QVHUDController.h>

#include <paneline/QVViewCtlrRoot.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVChannelColorNoAlpha;
class QVChannelDouble;
class QVDocument;
class QVScene;
class TXAlignmentColorController;
class TXTextLayout;
class TXTextScrollBehavior;
class TXTextSequenceBehavior;
class TXTextStyle;

namespace rt {
struct Notification;
}

/// The colour a style shows in the heads-up display's well: in 3D text the
/// colour of the first enabled layer of its selected layered materials that
/// has one, else (and in flat text) its face colour.
TXUI_EXPORT QVChannelColorNoAlpha* ColorChannelForStyle(const std::shared_ptr<TXTextStyle>& style);

/// The root of the text heads-up display's rows: it keeps the character
/// rows pointed at the styles of the selected characters of every selected
/// text layer, follows selection changes, and makes a run of edits (from the
/// first before-change hook to the next change) one undo step.
class TXUI_EXPORT TXTextHUDViewControllerGroup : public QVViewCtlrRoot {
public:
    explicit TXTextHUDViewControllerGroup(YNBuildContext* context);
    ~TXTextHUDViewControllerGroup() override;

    /// The layers the rows edit (the HUD's objects).
    void setTextList(const std::vector<QVObjectManipulator*>& objects) { _textList = objects; }
    /// Before a row changes channel: the capture opens (once), and with the
    /// text tool editing, the selected characters get styles of their own
    /// which the rows then edit.
    void aboutToChangeChannel(QVChannelBase* channel, bool isFirstController);
    using QVViewCtlrRoot::aboutToChangeChannel;
    /// After a change: the capture closes (one undo step).
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    void addOrResetAssociatedStyle(const std::shared_ptr<TXTextStyle>& style, bool isAdd);
    void setAssociatedStyles(const std::vector<std::shared_ptr<TXTextStyle>>& styles);
    /// The line-spacing row edits the selected paragraphs of every layer of
    /// objects (nothing changes when one is no text layer).
    void updateLineSpacingController(const std::vector<QVObjectManipulator*>& objects);
    void setAssociatedLineSpacingChannels(const std::vector<QVChannelDouble*>& channels);
    void updateFor3D(bool is3D);
    void notify(std::uint32_t flags) override;
    /// The kit's rule, with the style preset row shown: its channel is
    /// hidden only from the automatic rows.
    void updateHideShowState() override;
    void textSelectionChanged(const rt::Notification& notification);
    /// The rows go to the styles and the selected paragraphs the layers have
    /// now (after a change of selection, and at once after an undo or redo
    /// of text, whose dropped paragraphs are gone).
    void reassociate();
    bool useGlyphTool();
    QVDocument* document();
    /// The styles of layer the rows edit (glyph-selected ones in glyph mode).
    void stylesOf(TXTextLayout& layer, std::vector<std::shared_ptr<TXTextStyle>>& out);

    bool isCapturingChannels() const { return _capture.isOpen(); }
    const std::vector<std::shared_ptr<TXTextStyle>>& styles() const { return _styles; }

    QVViewController* _presetCtrl = nullptr;
    QVViewController* _fontCtrl = nullptr;
    QVViewController* _sizeCtrl = nullptr;
    QVViewController* _trackingCtrl = nullptr;
    QVViewController* _extrusionDepthCtrl = nullptr;
    QVViewController* _lineSpacingCtrl = nullptr;
    TXAlignmentColorController* _alignmentCtrl = nullptr;

private:
    class Forwarder;
    void startCapture(QVChannelBase* channel, QVScene* scene);
    void endCapture();
    TXTextLayout* ownText() const;

    std::unique_ptr<Forwarder> _forwarder;
    std::vector<QVObjectManipulator*> _textList;
    std::vector<std::shared_ptr<TXTextStyle>> _styles;
    TXChannelCapture _capture;
    std::uint64_t _selectionObserver = 0;
    std::uint64_t _undoObserver = 0;
};

/// The heads-up display of text layers: opacity and blend mode of the
/// layers, then for the selected characters font, alignment and colour,
/// size, tracking, line spacing and extrusion depth, and the rows of the
/// layer's kind of generator.
class TXUI_EXPORT TXTextHUDController : public QVAutoHUDController {
public:
    explicit TXTextHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~TXTextHUDController() override;
    const char* moduleClassName() const override { return "TXTextHUDController"; }
    QVChannelBase* getRootChan(QVObjectManipulator* object) override;
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    /// Words with 0x80000 (an inspector rebuild) are not this HUD's.
    void notify(std::uint32_t flags) override;
    bool useGlyphTool();

    TXTextHUDViewControllerGroup* group() const;
    QVViewController* opacityCtrl() const { return _opacityCtrl; }
    QVViewController* blendingCtrl() const { return _blendingCtrl; }

protected:
    std::shared_ptr<ui::View> loadView() override;
    std::unique_ptr<QVViewCtlrRoot> makeRootController(YNBuildContext* context) override;

private:
    QVViewController* _opacityCtrl = nullptr;
    QVViewController* _blendingCtrl = nullptr;
};

/// The heads-up display of first-generation sequence behaviours: the
/// behaviours' rows, with Start and End, Offset and Repeat shown, hidden or
/// disabled by the Select and Offset Behavior settings after each change.
class TXUI_EXPORT TXSequenceHUDController : public QVAutoHUDController {
public:
    explicit TXSequenceHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~TXSequenceHUDController() override;
    const char* moduleClassName() const override { return "TXSequenceHUDController"; }
    QVChannelBase* getRootChan(QVObjectManipulator* object) override;
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void showHideChannelsForBehavior(TXTextSequenceBehavior& behavior);
    void showHideChannels();
    void notify(std::uint32_t flags) override;
    const std::vector<TXTextSequenceBehavior*>& sequenceBehaviors() const { return _sequenceBehaviors; }

private:
    std::vector<TXTextSequenceBehavior*> _sequenceBehaviors;
};

/// The heads-up display of scroll-text behaviours: the automatic behaviour
/// HUD, knowing its behaviour.
class TXUI_EXPORT TXTextScrollBHHUDController : public QVAutoBehaviorHUDController {
public:
    using QVAutoBehaviorHUDController::QVAutoBehaviorHUDController;
    const char* moduleClassName() const override { return "TXTextScrollBHHUDController"; }
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    TXTextScrollBehavior* textScrollBehavior() const { return _textScrollBH; }

private:
    TXTextScrollBehavior* _textScrollBH = nullptr;
};
