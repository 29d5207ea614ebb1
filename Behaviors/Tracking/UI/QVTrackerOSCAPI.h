#pragma once

// The common base of the two tracker canvas controls (the point tracker's
// and the dominant-motion tracker's mask). A plain object, not an onscreen
// control: the tracking behaviours' control owns one of each kind and
// forwards every canvas request to the one that matches the behaviour's
// tracker. The base picks what lies under the pointer with GL selection
// mode (the kit's CPU recorder stands in without a context), turns the hit
// records into an active part and a list of hit tracks, and keeps the
// user's selection of tracks.

#include <Behaviors/BehaviorsExport.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class HKCPUPickRecorder;
class HKHostDelegate;
class HKObjectDelegate;
class HKViewDelegate;
class QVBehavior;
class QVChannelBase;
class QVRenderState;
class QVTrack;
class QVTracker;
class QVTrackerBehavior;

namespace ui {
class Menu;
struct Event;
} // namespace ui

class BH_EXPORT QVTrackerOSCAPI {
public:
    /// Modifier masks of the events the controls read.
    static constexpr std::uint32_t kShift = 0x20000;
    static constexpr std::uint32_t kOption = 0x80000;
    static constexpr std::uint32_t kCommand = 0x100000;
    /// Entries of the selection buffer.
    static constexpr int kBufferSize = 512;
    /// The name under every object's name in a pick at the pointer.
    static constexpr unsigned kPickBaseName = 1000;

    /// Stores the delegates (the channel is not used).
    QVTrackerOSCAPI(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    virtual ~QVTrackerOSCAPI();
    QVTrackerOSCAPI(const QVTrackerOSCAPI&) = delete;
    QVTrackerOSCAPI& operator=(const QVTrackerOSCAPI&) = delete;

    HKViewDelegate* viewDelegate() const { return _viewDelegate; }
    HKHostDelegate* delegate() const { return _delegate; }
    HKObjectDelegate* objectDelegate() const { return _objDelegate; }

    /// The object delegate's object as a behaviour, or null.
    QVBehavior* getBehavior() const;
    QVTrackerBehavior* getTrackerBehavior() const;
    std::uint32_t getActivePart() const { return _activePart; }
    /// The tracker the control edits (none in the base).
    virtual QVTracker* getTracker() const;

    /// Picks at the pointer; answers the number of hit records.
    virtual std::int32_t hitCheck(const ui::Event& e);
    /// Parses the selection buffer's _numHits records.
    void processHits();

    /// A GL name for the object, fresh since the last pick.
    unsigned createGLNameForObject(void* object);
    /// The object of a name of this pick, or null.
    void* objectForGLName(unsigned name) const;
    /// Empties the name map; names start at 1 again.
    void clearGLNamesForObjects();

    /// Draws the control: mode 0 display, 1 picking (the base draws nothing).
    virtual void drawOSC(QVRenderState* state, const KWMatrix44Tmpl<double>& worldToView, int mode);

    virtual void draw();
    virtual void mouseDown(const ui::Event& e);
    virtual void mouseDragged(const ui::Event& e);
    virtual void mouseUp(const ui::Event& e);
    virtual void mouseMoved(const ui::Event& e);
    virtual bool keyDownOSC(const ui::Event& e);
    virtual bool keyUpOSC(const ui::Event& e);
    virtual bool deleteSelection();
    virtual bool selectAll();
    virtual std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e);
    virtual bool needsOSC();

    /// The tracker source's transform (or its inverse) at the state, when
    /// the source is a transform node; the matrix is left alone otherwise.
    void getTransformMatrix(KWMatrix44Tmpl<double>& m, const QVRenderState& state) const;
    void getInvTransformMatrix(KWMatrix44Tmpl<double>& m, const QVRenderState& state) const;
    /// The handle size in view pixels (six points).
    static int getTrackerHandleSize();

    // What a pick left, for the owner and its tests.
    std::int32_t numHits() const { return _numHits; }
    const std::vector<QVTrack*>& currentSelection() const { return _currentSelection; }
    const std::vector<QVTrack*>& selection() const { return _selection; }
    std::size_t glNameCount() const { return _GLNames.size(); }
    unsigned nextGLName() const { return _nextGLName; }
    /// The selection buffer (raw GL hit records after a pick).
    std::uint32_t* selectionBuffer() { return _buffer; }
    void setNumHits(std::int32_t n) { _numHits = n; }

protected:
    /// The world-to-view matrix of the view delegate (identity without one).
    KWMatrix44Tmpl<double> worldToView() const;
    QVRenderState* renderState() const;
    /// Starts a pick: the names of the last one are forgotten. Answers the
    /// processor recorder that stands in for GL selection when no context is
    /// current (else null); it records while the caller keeps it.
    std::unique_ptr<HKCPUPickRecorder> beginPick();

    std::int32_t _numHits = 0;
    std::uint32_t _buffer[kBufferSize] = {};
    std::map<unsigned, void*> _GLNames;
    unsigned _nextGLName = 1;
    std::vector<QVTrack*> _selection;
    std::vector<QVTrack*> _currentSelection;
    bool _isModifyingTracker = false;
    bool _startDrag = false;
    std::uint32_t _activePart = 0;
    double _mouseOrigin[2] = {0.0, 0.0};
    double _lastMouse[2] = {0.0, 0.0};
    HKViewDelegate* _viewDelegate = nullptr;
    HKHostDelegate* _delegate = nullptr;
    HKObjectDelegate* _objDelegate = nullptr;
};
