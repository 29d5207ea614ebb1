#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/QVAutoTextInspectorController.h>

#include <kernwell/KWString.h>

#include <memory>
#include <vector>

class QVFolderGroupController;
class QVSceneNode;
class QVViewControllerGroup;
class TXTextViewController;

/// The reset command of a brick's heading: the group's reset as one undo
/// step named undoString.
class TXUI_EXPORT QVTextCtrlResetDelegate {
public:
    QVTextCtrlResetDelegate(QVViewController* ctrl, KWString undoString)
        : _ctrl(ctrl), _undoString(std::move(undoString))
    {
    }
    void resetChannel(void* sender);
    QVViewController* ctrl() const { return _ctrl; }
    const KWString& undoString() const { return _undoString; }

private:
    QVViewController* _ctrl;
    KWString _undoString;
};

/// The Format pane: the character format of the edited styles (collection,
/// font, size, alignment, spacing, tracking, kerning, baseline; scale,
/// offset, rotation, slant, monospace, capitals), enabled by layout method.
class TXUI_EXPORT QVAutoTextFormatController : public QVAutoTextInspectorController {
public:
    ~QVAutoTextFormatController() override;
    QVChannelBase* getRootChan(QVSceneNode* node) override;
    void buildUI(QVSceneNode* node, YNBuildContext* context) override;
    /// Generated text replaces it; here the text entry brick's place.
    virtual void appendCustomTextUI(QVSceneNode* node, YNBuildContext* context);
    /// The text entry brick: the box that edits an editable layer's string.
    void buildTextView(YNBuildContext* context);
    void resetOrAddAssociatedStyle(const std::shared_ptr<TXTextStyle>& style, bool reset) override;
    /// The alignment and line-spacing rows edit every layer's channels.
    void updateLayoutControllers(const std::vector<QVSceneNode*>& nodes);
    void update() override;
    /// The kit's rule, with the style preview row shown: its channel is
    /// hidden only from the automatic rows.
    void updateHideShowState() override;
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    void enableDisableUI(int layoutMethod);
    void enableDisableLayoutUI(int layoutMethod);
    /// Stores the insertion style's font as the default for new text.
    void _saveDefaultFont(int position);

    QVViewController* _presetCtrl = nullptr;
    QVViewController* _collectionCtrl = nullptr;
    QVViewController* _fontCtrl = nullptr;
    QVViewController* _sizeCtrl = nullptr;
    QVViewController* _alignmentCtrl = nullptr;
    QVViewController* _verticalAlignmentCtrl = nullptr;
    QVViewController* _lineSpacingCtrl = nullptr;
    QVViewController* _trackingCtrl = nullptr;
    QVViewController* _kerningCtrl = nullptr;
    QVViewController* _baselineCtrl = nullptr;
    QVFolderGroupController* _basicFormattingOuterCtrl = nullptr;
    QVFolderGroupController* _advancedFormattingOuterCtrl = nullptr;
    QVViewController* _scaleParamCtrl = nullptr;
    QVViewController* _scaleXCtrl = nullptr;
    QVViewController* _scaleYCtrl = nullptr;
    QVViewController* _scaleZCtrl = nullptr;
    QVViewController* _scaleAffectsLayoutCtrl = nullptr;
    QVViewController* _offsetCtrl = nullptr;
    QVViewController* _rotateCtrl = nullptr;
    QVViewController* _rotateCtrlGrp = nullptr;
    QVViewController* _slantCtrl = nullptr;
    QVViewController* _monospaceCtrl = nullptr;
    QVViewController* _allCapsCtrl = nullptr;
    QVViewController* _allCapsSizeCtrl = nullptr;
    QVViewController* _rltEditableCtrl = nullptr;
    QVFolderGroupController* _textEntryOuterCtrl = nullptr;
    TXTextViewController* _textViewCtrl = nullptr;
    /// Whether tracking shows the older point-valued channel.
    bool showsPointTracking() const { return _pointTracking; }
    QVTextCtrlResetDelegate* basicFormatCtrlResetDelegate() const { return _basicFormatCtrlResetDelegate.get(); }
    QVTextCtrlResetDelegate* advancedFormatCtrlResetDelegate() const { return _advancedFormatCtrlResetDelegate.get(); }

protected:
    using QVAutoTextInspectorController::QVAutoTextInspectorController;
    friend class QVAutoInspectorController;

private:
    std::unique_ptr<QVTextCtrlResetDelegate> _basicFormatCtrlResetDelegate;
    std::unique_ptr<QVTextCtrlResetDelegate> _advancedFormatCtrlResetDelegate;
    bool _pointTracking = false;
};
