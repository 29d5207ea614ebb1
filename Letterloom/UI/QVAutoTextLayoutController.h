#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/QVAutoTextInspectorController.h>

#include <cstdint>
#include <memory>

class QVFolderGroupController;
class QVSceneNode;
class TXLayoutMethodController;
class TXTabStopsViewController;
class TXTextPathVerticesController;

/// The Layout pane: the layer's layout method, direction and margin
/// fitting, rendering switches, behaviour anchors, the path the text
/// follows, margins and tab stops, enabled and shown by method and shape.
class TXUI_EXPORT QVAutoTextLayoutController : public QVAutoTextInspectorController {
public:
    ~QVAutoTextLayoutController() override;
    QVChannelBase* getRootChan(QVSceneNode* node) override;
    void buildUI(QVSceneNode* node, YNBuildContext* context) override;
    void interlockMarginChannels(QVChannelBase* channel);
    void enableDisableLayoutUI(int layoutMethod);
    void showHidePathChannels(int pathShape);
    void _updateOnFlattenChange();
    void _updateOnFaceCameraChange();
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    void notify(std::uint32_t flags) override;
    void layoutMethodChanged();
    /// The layer goes and the pane stops hearing of layout changes; the
    /// inspector that replaces it keeps it alive a while (keepAlive).
    void delayedRelease();
    bool isDelayedRelease() const { return _delayedRelease; }
    /// Holds a released pane for 10 s of the main loop.
    static void keepAlive(std::unique_ptr<QVViewController> pane);
    static std::size_t heldPaneCount();

    TXLayoutMethodController* _layoutMethodCtrl = nullptr;
    QVViewController* _directionCtrl = nullptr;
    QVViewController* _scaleToMargins = nullptr;
    QVViewController* _cropToMargins = nullptr;
    QVViewController* _flattenCtrl = nullptr;
    QVViewController* _renderSpaceCtrl = nullptr;
    QVViewController* _faceCameraCtrl = nullptr;
    QVFolderGroupController* _pathCtrl = nullptr;
    QVViewController* _insidePathCtrl = nullptr;
    QVViewController* _alignToPathCtrl = nullptr;
    QVViewController* _wrapAroundCtrl = nullptr;
    /// The editable path's vertex rows (line or loop path only).
    TXTextPathVerticesController* _pVerticesController = nullptr;
    QVViewController* _leftMarginCtrl = nullptr;
    QVViewController* _rightMarginCtrl = nullptr;
    QVViewController* _topMarginCtrl = nullptr;
    QVViewController* _bottomMarginCtrl = nullptr;
    QVFolderGroupController* _marginsCtrl = nullptr;
    QVViewController* _tabFolderCtrl = nullptr;
    TXTabStopsViewController* _tabStopsViewCtrl = nullptr;
    unsigned _currentPara = 0;
    unsigned _numTabs = 0;

protected:
    using QVAutoTextInspectorController::QVAutoTextInspectorController;
    friend class QVAutoInspectorController;

private:
    QVChannelBase* layerChannel(std::uint32_t id) const;
    QVChannelBase* activePathChannel() const;
    void refreshCanvasTool();
    void postDocument(std::uint32_t flags);
    std::uint64_t _methodObserver = 0;
    bool _delayedRelease = false;
};
