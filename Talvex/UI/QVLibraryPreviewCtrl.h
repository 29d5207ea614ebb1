#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVImagePreview.h>

#include <Talvex/UI/QVUIComponentFamilies.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <paneline/QVUIObject.h>
#include <widgetry/WGViewModule.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace rt {
class RunLoopTimer;
}
class QVRenderNode;
class QVScene;
class QVSceneNode;

/// The base of the library's custom previews: a scene node, its scene and
/// the range it loops over. It may own the document that holds the
/// preview's scene. Its play operations do nothing. The interface
/// components that make previews answer one as their object.
class QV_EXPORT QVLibraryPreviewCtrl : public WGViewModule, public QVUIObject {
public:
    QVLibraryPreviewCtrl(QVRenderNode* renderNode, QVScene* scene);
    ~QVLibraryPreviewCtrl() override;
    const char* moduleClassName() const override { return "QVLibraryPreviewCtrl"; }

    void setSceneNodeID(std::uint32_t id) { _pSceneNodeID = id; }
    std::uint32_t sceneNodeID() const { return _pSceneNodeID; }
    /// With true, the controller deletes the scene's document when it goes,
    /// after the renders of its scene have been aborted.
    void setShouldDeleteDocument(bool shouldDelete) { _shouldDeleteDoc = shouldDelete; }
    void setTimeRange(const KWTimeRange& range);
    KWTimeRange timeRange() const { return KWTimeRange(_timeStart, _duration); }
    QVSceneNode* sceneNode() const { return _pSceneNode; }
    QVScene* scene() const { return _pScene; }

    /// The time one frame after `t`, back at the range's start before it
    /// and after the range's last whole frame; `t` itself without a scene.
    CMTime nextPlayTime(const CMTime& t) const;
    /// Seconds between frames: 1 ÷ the scene's frame rate (1/30 without a
    /// scene, or for a rate of 0 or one that is not finite).
    double frameInterval() const;

    using WGViewModule::update;
    virtual void update(void* sender) { (void)sender; }
    /// The picture at `time` (the inspector's header follows the scene's
    /// time); the plain update here.
    virtual void updateAtTime(const CMTime& time)
    {
        (void)time;
        update(nullptr);
    }
    virtual void togglePlay(void* sender) { (void)sender; }
    virtual void stopPlaying() {}
    virtual bool isPlaying() const { return false; }

    /// What deleting an owned document does after the aborts (deletes it;
    /// tests count).
    static void setDocumentDeleter(std::function<void(QVScene& scene)> deleter);

protected:
    QVSceneNode* _pSceneNode = nullptr;
    std::uint32_t _pSceneNodeID = 0;
    QVScene* _pScene = nullptr;
    CMTime _timeStart = kCMTimeZero;
    CMTime _duration = kCMTimeZero;
    bool _shouldDeleteDoc = false;
};

/// What a node preview asks of the view that renders and shows its node:
/// render again at the view's own time, or at a time; the view calls the
/// controller's renderComplete once each requested frame is shown.
struct QV_EXPORT QVNodePreviewRenderer {
    std::function<void()> display;
    std::function<void(const CMTime& time)> displayForTime;
};

/// A node preview: renders its node through its image preview and animates
/// it with a repeating timer, with at most one frame in flight. Ticks,
/// render completions, start and stop are serialised by the render lock.
class QV_EXPORT QVLibraryNodePreviewCtrl : public QVLibraryPreviewCtrl, public QVImagePreviewRenderDelegate {
public:
    QVLibraryNodePreviewCtrl(QVRenderNode* renderNode, QVScene* scene);
    ~QVLibraryNodePreviewCtrl() override;
    const char* moduleClassName() const override { return "QVLibraryNodePreviewCtrl"; }

    /// The interface component's creator: a controller for the node.
    static std::unique_ptr<QVLibraryNodePreviewCtrl> create(QVRenderNode* renderNode, QVScene* scene);

    QVRenderNode* getRenderNode() const { return _pRenderNode; }
    /// The image well that renders and shows the node; the controller
    /// becomes its render delegate.
    void setImagePreview(const std::shared_ptr<QVImagePreview>& preview);
    const std::shared_ptr<QVImagePreview>& imagePreview() const { return _imagePreviewView; }
    /// How frames are asked for (the image well's display calls once one is
    /// set); tests render through a function of their own.
    const QVNodePreviewRenderer& imagePreviewView() const { return _pImagePreview; }
    void setImagePreviewView(QVNodePreviewRenderer view) { _pImagePreview = std::move(view); }
    /// The view: a new image well for the node.
    std::shared_ptr<ui::View> makeView() override;

    /// The preview was resized: its picture is rendered again.
    void previewDidResize();
    /// Renders the current picture again when not playing.
    void update(void* sender) override;
    /// Renders the picture at `time` when not playing (the view's own
    /// time when it renders at no other).
    void updateAtTime(const CMTime& time) override;
    void togglePlay(void* sender) override;
    void togglePlayNoLock();
    void stopPlaying() override;
    bool isPlaying() const override { return _isPlaying; }

    /// The image preview rendered and showed the frame last asked for.
    void renderComplete();
    void renderComplete(QVImagePreview*) override { renderComplete(); }
    /// The frame timer's action.
    void playCB();

    // State, for tests.
    const CMTime& playTime() const { return _playTime; }
    bool isRenderComplete() const { return _isRenderComplete; }
    bool shouldRerender() const { return _shouldRerender; }
    bool hasTimer() const { return _pPlayingTimer != nullptr; }

private:
    void startTimer();
    void stopTimer();
    /// Asks for the frame at the play time, rounded down to whole frames,
    /// while the node is still in the controller's own scene.
    void requestFrame();

    QVRenderNode* _pRenderNode = nullptr;
    QVNodePreviewRenderer _pImagePreview;
    std::shared_ptr<QVImagePreview> _imagePreviewView;
    bool _isPlaying = false;
    std::unique_ptr<std::recursive_mutex> _pRenderLock;
    bool _shouldRerender = false;
    bool _isRenderComplete = true;
    std::shared_ptr<rt::RunLoopTimer> _pPlayingTimer;
    CMTime _playTime = kCMTimeZero;
};

/// The preview component of scene nodes (the one the inspector's header
/// asks for by its identifier): it makes a node preview of the node in its
/// scene.
class QV_EXPORT QVLibraryNodePreviewCtrl_UIComponent : public QVLibraryPreviewComponent {
public:
    using QVLibraryPreviewComponent::QVLibraryPreviewComponent;
    std::unique_ptr<QVUIObject> create(QVRenderNode* node, QVScene* scene) override;
};
