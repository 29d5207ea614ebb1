#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVExposeObject.h>
#include <Talvex/Viewer/QVOverlay.h>

#include <Vantrix/VxGroup.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWVector2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QVDropTargetInfo;
class QVGLViewer;
class QVGroup;
class QVObjectManipulator;
class QVRenderParams;
class QVSceneNode;
namespace rt {
class Pasteboard;
class RunLoopTimer;
}

/// Bits of expose's flag word.
enum : std::uint32_t {
    kQVExposeActiveNow = 0x002,   ///< only objects active at the current time
    kQVExposeLayers = 0x004,      ///< layers mode: the layers of one level
    kQVExposeImageLayers = 0x008, ///< only image layers
    kQVExposeTextLayers = 0x010,  ///< only text layers
    kQVExposeAudio = 0x060,       ///< only audio tracks (either bit)
    kQVExposeNoGroups = 0x100,    ///< never groups
};

/// Lays every listed object of the project side by side over the canvas
/// for picking: each flies in 0.3 s from its own place into a tile of a
/// layout without overlaps that fills the view; a click selects (and the
/// tiles fly back), a double click on a group shows its layers in layers
/// mode, and a drag drops onto the tile under the pointer.
///
/// Drawn after every other overlay, in view space, whatever the viewer's
/// show-overlays switch. Main thread only; the animation runs on a 1/60 s
/// timer of the main loop in the default, modal-panel and event-tracking
/// modes.
class QV_EXPORT QVExposeOverlay : public QVOverlay {
public:
    QVExposeOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVExposeOverlay() override;

    int getDrawingOrder() override { return 1000; }
    bool isEnabled() const { return _isEnabled; }
    bool isDisabling() const { return _isDisabling; }
    bool isDrilling() const { return _isDrilling; }
    bool isDragging() const { return _isDragging; }
    bool anythingExposed() const override { return _anythingExposed; }
    bool postRedisplayOnActivePartChange() override { return true; }
    std::uint32_t flags() const { return _flags; }

    /// Opens with the flag word mode (pasteboard and record given for a
    /// drag), or re-lists an open overlay in layers mode.
    void enable(int mode, void* pasteboard, void* dropInfo) override;
    /// Starts the close animation; the overlay removes itself at its end.
    void disable() override;

    void clearExposeList();
    void clearSelection() override;
    /// Appends an entry for node (nothing for a missing node or without a listing).
    void createExposeObject(QVSceneNode* node, int index);
    bool buildExposeList(std::uint32_t flags, rt::Pasteboard* board, QVDropTargetInfo* info);
    bool buildExposeListForDrilling(std::uint32_t flags, rt::Pasteboard* board, QVDropTargetInfo* info);
    /// Computes every tileRect from the start rectangles, for a view of W × H.
    void calculateNewRects();
    static void calculateNewRects(std::vector<QVExposeObject*>& entries, float W, float H);
    /// Rebuilds the world of the objects' pictures: one graph per entry,
    /// each with the transform that shows it where it stands and the one
    /// that shows it in its tile.
    void buildRenderGraph();
    /// Sets the entries' transforms for the animation's progress t (0: own
    /// places, 1: tiles).
    void updateRenderGraph(double t);
    /// The ease of the animation: 0.5·sin(πt − π/2) + 0.5.
    static double ease(double t);
    /// One animation tick.
    void heartbeat();
    void draw() override;

    std::int32_t hitCheckPoint(const KWVector2<float>& viewPoint);
    std::int32_t hitCheck(const ui::Event& e) override;
    /// The object of the tile under the view point, or none.
    QVObjectManipulator* hitCheckNode(const KWVector2<float>& viewPoint);
    void highlightObjectWithID(std::uint32_t id);
    void highlightObject(QVExposeObject* entry);
    void mouseDown(const ui::Event& e) override;
    void incrementNumDone();
    std::int32_t numDone() const;

    /// The listing, in listing order (none before the first build).
    const std::vector<std::unique_ptr<QVExposeObject>>* exposeObjects() const { return _exposeObjects.get(); }
    QVExposeObject* currentSelectedObject() const { return _currSelectedObject; }
    /// The animation's progress now (0..1, running back while closing).
    double animationProgress() const;
    bool timerRuns() const { return _timer != nullptr; }
    /// The drawing's last pass: whether the tile outlines were drawn.
    bool outlinesDrawn() const { return _outlinesDrawn; }
    /// The drawing's last pass: whether the objects' pictures were drawn.
    bool picturesDrawn() const { return _picturesDrawn; }
    /// The drawing's last pass: how many drop-zone highlights it drew.
    int dropZoneHighlights() const { return _dropZoneHighlights; }
    /// The world of the objects' pictures (none before the first build).
    const KWPtr<VxGroup>& world() const { return _world; }
    const KWMatrix44Tmpl<double>& pixelTransform() const { return _pixelTransform; }
    /// The seconds clock of the animation (the main loop's by default).
    using Clock = std::function<double()>;
    static void setClock(Clock clock);
    static double now();

private:
    QVGLViewer* viewer() const;
    void startTimer();
    void stopTimer();
    /// Whether the entry's node exists and is an image node.
    QVSceneNode* liveNode(const QVExposeObject& entry) const;
    void measureStartRect(QVExposeObject& entry, QVSceneNode* node);
    void endTip();
    /// Renders the world over the view and draws it (the texture road on
    /// the graphics processor, a bitmap uploaded on the processor).
    void drawPictures(double W, double H);

    std::unique_ptr<std::vector<std::unique_ptr<QVExposeObject>>> _exposeObjects;
    mutable std::mutex _mutex;
    std::shared_ptr<rt::RunLoopTimer> _timer;
    std::int32_t _numDone = 0;
    bool _isEnabled = false;
    bool _isDisabling = false;
    bool _isDrilling = false;
    bool _isDragging = false;
    QVGroup* _rootGroup = nullptr;
    double _startTime = 0.0;
    double _exposeTime = 0.3;
    std::uint32_t _flags = 0;
    QVExposeObject* _currSelectedObject = nullptr;
    bool _anythingExposed = false;
    KWPtr<VxGroup> _world;
    /// What the world's graphs were built with: they read it when rendered.
    std::unique_ptr<QVRenderParams> _graphParams;
    KWMatrix44Tmpl<double> _pixelTransform;
    bool _outlinesDrawn = false;
    bool _picturesDrawn = false;
    int _dropZoneHighlights = 0;
    bool _tipShown = false;
};
