#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVImagePreview.h>
#include <Talvex/UI/QVProViewModule.h>

#include <cmtime/CMTime.h>
#include <ui/View.h>

#include <memory>
#include <string>

class QVFootage;
class QVInspectorModule;
class QVRenderNode;
class QVUIComponents;
class QVUIObject;
class WGButton;
class WGTextField;

/// What the play button expects of its owner.
class QV_EXPORT QVPreviewModule {
public:
    virtual ~QVPreviewModule();
    virtual void togglePreviewPlayback(void* sender) = 0;
    virtual bool selectedObjectHasPlayablePreview() const = 0;
};

/// The play and pause symbol laid over a preview; a click toggles its
/// owner's playback.
class QV_EXPORT QVPreviewPlayButtonView : public ui::View {
public:
    explicit QVPreviewPlayButtonView(const ui::Rect& frame = ui::Rect());
    ~QVPreviewPlayButtonView() override;
    void setOwner(QVPreviewModule* owner) { _owner = owner; }
    QVPreviewModule* owner() const { return _owner; }
    bool showsPauseButton() const { return _showPause; }
    void setShowPauseButton(bool on);
    void mouseDown(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    QVPreviewModule* _owner = nullptr;
    bool _showPause = false;
};

/// The inspector header's still image: a light grey frame, the background
/// unless the grey bezel is drawn, the picture centred.
class QV_EXPORT QVSelectedObjectPreview : public QVImagePreview {
public:
    using QVImagePreview::QVImagePreview;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
};

/// The header above the inspector's tabs: a picture of the one object shown
/// (the animated node preview when its component is registered, else the
/// still), its name and, for media, four description lines, the play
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
    bool hasSelection() const { return _pPreviewNode != nullptr; }
    bool isPlaying() const { return _isPlaying; }
    QVRenderNode* previewNode() const { return _pPreviewNode; }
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

    std::shared_ptr<QVSelectedObjectPreview> _pImagePreview;
    std::shared_ptr<QVPreviewPlayButtonView> _playButtonView;
    std::shared_ptr<WGTextField> _pNameTextField, _pTypeTextField, _pDepthTextField, _pSizeTextField,
        _pDurationTextField;
    std::shared_ptr<WGButton> _pButton;
    std::shared_ptr<WGButton> _pLockedButton;
    std::unique_ptr<QVUIObject> _pImagePreviewCtrl;
    bool _isPlaying = false;
    QVRenderNode* _pPreviewNode = nullptr;
    QVInspectorModule* _pInspectorController = nullptr;
    const QVUIComponents* _registry = nullptr;
};
