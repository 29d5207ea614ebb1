#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVImagePreview.h>
#include <Talvex/UI/QVProViewModule.h>

#include <cmtime/CMTime.h>
#include <ui/Image.h>
#include <ui/View.h>
#include <widgetry/WGImageView.h>

#include <memory>
#include <string>

class QVFootage;
namespace rt {
class RunLoopTimer;
}
class QVInspectorModule;
class QVLibraryPreviewCtrl;
class QVRenderNode;
class QVSceneNode;
class QVUIComponents;
class QVUIObject;
class WGButton;
class WGTextField;

/// What the play button expects of its owner: whether something is
/// selected for preview, whether it can be played, and the toggle.
class QV_EXPORT QVPreviewModule {
public:
    virtual ~QVPreviewModule();
    virtual void togglePreviewPlayback(void* sender) = 0;
    virtual bool selectedObjectHasPlayablePreview() const = 0;
    virtual bool hasSelection() const = 0;
};

/// The play and pause overlay of a preview: a frame round it, the area
/// dimmed while nothing is selected, and a play (or pause) image that fades
/// in while the pointer is over it (20 steps of 0.05 on a 0.01 s timer) and
/// out when it leaves. A click asks the owner to start or stop playback.
/// Nothing reacts while the selection cannot be played.
class QV_EXPORT QVPreviewPlayButtonView : public WGImageView {
public:
    /// The fade's timer interval and step, in single precision as the
    /// timer and the step were always given.
    static constexpr double kFadeInterval = static_cast<double>(0.01f);
    static constexpr double kFadeStep = static_cast<double>(0.05f);

    explicit QVPreviewPlayButtonView(const ui::Rect& frame = ui::Rect());
    ~QVPreviewPlayButtonView() override;
    QVPreviewPlayButtonView(const QVPreviewPlayButtonView&) = delete;
    QVPreviewPlayButtonView& operator=(const QVPreviewPlayButtonView&) = delete;

    void setOwner(QVPreviewModule* owner) { _owner = owner; }
    QVPreviewModule* owner() const { return _owner; }
    bool showPauseButton() const { return _showPauseButton; }
    bool showsPauseButton() const { return _showPauseButton; }
    void setShowPauseButton(bool on);
    void* playButtonLayer() const { return _playButtonLayer; }
    void setPlayButtonLayer(void* layer) { _playButtonLayer = layer; }

    /// Opacity 0, not held, pointer outside.
    void resetMouseState();
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void mouseEntered(const ui::Event& e) override;
    void mouseExited(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// The tracking area follows the bounds.
    void frameDidChange(const ui::Rect& old) override;

    /// One step of the fade: up while the pointer is inside, else down; at
    /// either end the opacity is clamped and the timer stopped.
    void updatePlayButtonOpacity();
    double playButtonOpacity() const { return _playButtonOpacity; }
    bool isMouseOver() const { return _mouseOver; }
    bool isMouseDown() const { return _mouseDown; }
    /// Whether a fade is running.
    bool isFading() const { return _animationTimer != nullptr; }
    /// The image drawn at this moment (null while the opacity is 0).
    const ui::Image* currentImage() const;

private:
    void _init();
    bool playable() const { return _owner && _owner->selectedObjectHasPlayablePreview(); }
    void stopAnimation();
    void startAnimation();

    bool _mouseOver = false;
    bool _mouseDown = false;
    ui::Image _playImageNormal;
    ui::Image _playImagePressed;
    ui::Image _pauseImageNormal;
    ui::Image _pauseImagePressed;
    double _playButtonOpacity = 0;
    std::shared_ptr<rt::RunLoopTimer> _animationTimer;
    void* _playButtonLayer = nullptr;
    QVPreviewModule* _owner = nullptr;
    bool _showPauseButton = false;
    int _trackingTag = 0;
};

/// The inspector header's still image: a light grey frame, the background
/// unless the grey bezel is drawn, the picture centred.
class QV_EXPORT QVSelectedObjectPreview : public QVImagePreview {
public:
    using QVImagePreview::QVImagePreview;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
};

/// The header above the inspector's tabs: a picture of the one object shown
/// (for a scene node its animated preview, when the node preview component
/// is registered; for other objects a still), its name and, for media, four description lines, the play
/// button and the pin button that locks the inspector.
class QV_EXPORT QVInspectorPreviewModule : public QVProViewModule, public QVPreviewModule {
public:
    static constexpr double kHeight = 76;
    QVInspectorPreviewModule();
    ~QVInspectorPreviewModule() override;
    const char* moduleClassName() const override { return "QVInspectorPreviewModule"; }

    void removeApplyButton();
    void setInspectorController(QVInspectorModule* inspector);
    void updateInspectorLock();
    void toggleInspectorLock(void* sender);
    void setPreviewNode(QVRenderNode* node, bool multipleSelection);
    void updatePreview(const CMTime& time);
    void updateText(bool multipleSelection);
    void togglePlay(void* sender);
    void togglePreviewPlayback(void* sender) override { togglePlay(sender); }
    void apply(void*) {}
    bool selectedObjectHasPlayablePreview() const override { return _pPreviewNode != nullptr; }
    bool hasSelection() const override { return _pPreviewNode != nullptr; }
    bool isPlaying() const { return _isPlaying; }
    QVRenderNode* previewNode() const { return _pPreviewNode; }
    /// The animated preview of the scene node shown, or null.
    QVLibraryPreviewCtrl* previewController() const { return _pImagePreviewCtrl.get(); }
    /// The registry the node preview component comes from (null: the process's).
    void setComponentRegistry(const QVUIComponents* registry) { _registry = registry; }

    static std::string getDescriptionLine1(const QVFootage& item);
    static std::string getDescriptionLine2(const QVFootage& item);
    static std::string getDescriptionLine3(const QVFootage& item);
    static std::string getDescriptionLine4(const QVFootage& item);
    static std::string getDescriptionLine5(const QVFootage& item);

    // Outlets.
    QVSelectedObjectPreview* imagePreview() const { return _pImagePreview.get(); }
    QVPreviewPlayButtonView* playButtonView() const { return _playButtonView.get(); }
    WGButton* lockedButton() const { return _pLockedButton.get(); }
    WGTextField* nameTextField() const { return _pNameTextField.get(); }
    WGTextField* typeTextField() const { return _pTypeTextField.get(); }
    WGTextField* depthTextField() const { return _pDepthTextField.get(); }
    WGTextField* sizeTextField() const { return _pSizeTextField.get(); }
    WGTextField* durationTextField() const { return _pDurationTextField.get(); }

protected:
    std::shared_ptr<ui::View> makeView() override;

private:
    void viewDidLoad();
    void installPreviewController(QVRenderNode* node, QVSceneNode& sceneNode);
    void removePreviewController();

    std::shared_ptr<QVSelectedObjectPreview> _pImagePreview;
    std::shared_ptr<QVPreviewPlayButtonView> _playButtonView;
    std::shared_ptr<WGTextField> _pNameTextField, _pTypeTextField, _pDepthTextField, _pSizeTextField,
        _pDurationTextField;
    std::shared_ptr<WGButton> _pButton;
    std::shared_ptr<WGButton> _pLockedButton;
    std::unique_ptr<QVLibraryPreviewCtrl> _pImagePreviewCtrl;
    bool _isPlaying = false;
    QVRenderNode* _pPreviewNode = nullptr;
    QVInspectorModule* _pInspectorController = nullptr;
    const QVUIComponents* _registry = nullptr;
};
