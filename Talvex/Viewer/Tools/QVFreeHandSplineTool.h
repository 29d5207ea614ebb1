#pragma once

#include <Talvex/Viewer/Tools/QVFreeHandEvent.h>
#include <Talvex/Viewer/Tools/QVSplineTool.h>

#include <kernwell/KWMutex.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <widgetry/WGCursor.h>

class QVChannel;
class QVFootage;
class QVPasteList;
class QVSceneNode;
namespace rt {
class Pasteboard;
}

/// Told of each shape the free-hand tool finishes (a preset's preview).
class QV_EXPORT QVFreeHandPreviewDelegate {
public:
    virtual ~QVFreeHandPreviewDelegate() = default;
    virtual void setRotoshapeNode(QVRotoshape* shape) = 0;
};

/// Draws a shape as a free-hand stroke with the mouse or a pen. While the
/// button is held it records samples (position, pressure, tilt, time),
/// filling gaps of 5 units or more by Catmull-Rom interpolation over the
/// last four samples; the release turns the recording into the stroke's
/// timing, pressure, tilt and speed channels and into its geometry (the
/// points as drawn, or with the stroke-smoothing preference the ends
/// smoothed by a Gaussian and the whole fitted with Bézier segments), and
/// adds the shape as one undo step. Command-drag sets the stroke width
/// preference instead.
class QV_EXPORT QVFreeHandSplineTool : public QVSplineTool {
public:
    QVFreeHandSplineTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                         QVChannelBase* channel);
    ~QVFreeHandSplineTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    std::string getDefaultCursor() override { return WGCursor::JXCursorWithName(JXCursorCrossHairs); }
    std::string getCursorWithEvent(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// Follows the pointer in the drawing plane (the width indicator's
    /// centre): the plane is the target's (the selected element for masks,
    /// or a flat active layer) or the canvas, and the tool draws in view
    /// pixels or in film space to match.
    void mouseMoved(const ui::Event& e) override;
    /// The finished stroke into the scene as one undo step, as the shape
    /// tools add theirs but with the look it was given when it was made;
    /// then the missing footage of a loaded preset is looked for in the
    /// preset's folders.
    void addToScene(QVScene* scene) override;
    /// The most queued pen events recorded in one drag.
    static constexpr std::size_t kMaxQueuedPenEvents = 10;
    void draw() override;
    void setMinStrokeWidth(double width) { _minStrokeWidth = width; }

    // Paint presets: a copied set of objects dropped onto each new shape,
    // which takes their look (a shape style) in the drawing's undo step.

    /// Keeps a copy of `preset` (none for null or an empty list).
    void loadPreset(const QVPasteList* preset);
    /// Reads the preset file `name` from the library's shape style folders
    /// (user, older user, machine-wide, application) as a paste does and
    /// keeps it. A name that is absolute, climbs with "..", or resolves
    /// (links followed) outside every one of those folders is refused, as
    /// is anything but a plain file that reads as objects; false then, and
    /// the preset loaded before stays.
    bool loadPreset(const std::string& name);
    /// The library's shape style folders, as the library module set its roots.
    static std::vector<std::string> presetFolders();
    const QVPasteList* getPaintPreset() const { return _pPPaintPreset.get(); }
    /// Drops the board's objects onto `node` through the drag manager (a
    /// copy, no drop point, into the node), inside one "Undo Load Preset"
    /// group; false when the drag manager refuses the drop.
    bool loadPasteboard(rt::Pasteboard& board, QVSceneNode* node);
    /// The name of new shapes; empty gives the tool's name again.
    void setCreationName(const std::string& name);
    std::string creationName() const;
    void setPreviewDelegate(QVFreeHandPreviewDelegate* delegate) { _pPreviewDelegate = delegate; }
    QVRotoshape* getRotoshape() const { return _roto; }
    /// The cumulative arc lengths of the recorded points (0 first), written
    /// into the list's existing elements.
    void calculateLengths(std::vector<double>& lengths) const;
    /// Footage a loaded preset referred to and that was not found.
    const std::vector<QVFootage*>& missingFootage() const { return _missingFootage; }
    /// The folders the missing footage of `preset` is looked for in: those
    /// of its first entry's two paths, none empty, "/" or twice.
    static std::vector<std::string> missingFootageSearchFolders(const QVPasteList& preset);
    /// The pointer's latest point in the drawing plane.
    KWVector2<double> mouseMovedInPlane() const { return _mouseMovedInPlane; }
    /// The width indicator around `centre`: 128 points at angles 2πk / 128
    /// with radii (w / 2) / aspect across and w / 2 up.
    static std::vector<KWVector2<double>> widthIndicatorPoints(const KWVector2<double>& centre, double width,
                                                               double aspect);
    virtual bool shouldDrawStrokeWidthOSC() { return true; }
    /// "QVFreeHandSplineTool:widthChanged", posted on each width drag step.
    static const char* changedStrokeWidthNotificationString();

    // The recording (under the lock the live drawing shares).

    /// Empties the lists and records the first sample.
    void startRecording(const QVFreeHandEvent& sample);
    /// Records one sample through the four-slot ring (Algorithms of the
    /// recording: drops repeats, fills gaps, lets a far sample wait).
    void recordSample(const QVFreeHandEvent& sample);
    /// The sample still waiting in the ring (far from its predecessor) is
    /// recorded, the gap to it filled along the straight segment.
    void flushWaitingSample();

    const std::vector<KWVector2<double>>& vertices() const { return _vertices; }
    const std::vector<double>& lengths() const { return _lengths; }
    const std::vector<double>& pressures() const { return _pressures; }
    const std::vector<KWVector2<double>>& tilts() const { return _tilts; }
    const std::vector<double>& times() const { return _times; }

    /// Writes the recording into the shape's channels and geometry at t and
    /// consumes the lists (the release's steps before the commit).
    void applyRecording(const CMTime& t, bool closed);
    void applyTiming(const std::vector<double>& lengths);
    void applyPressures(const std::vector<double>& lengths);
    void applyTilts(const std::vector<double>& lengths);
    void applySpeeds(const std::vector<double>& lengths);
    void addVertices(const CMTime& t, bool closed);
    void simplify(const CMTime& t, bool closed);
    /// The smoothed control list of simplify before it becomes vertices:
    /// the first and last ten points pulled towards their Gaussian average
    /// (σ 4, radius 12) and the whole fitted with tolerance 2.
    static std::vector<KWVector2<double>> smoothedControls(const std::vector<KWVector2<double>>& points);
    static void setupGaussianKernel(double kernel[23], double sigma, int radius);
    bool getCentrePoint(KWVector2<double>& centre) const;
    /// Turns the shape to face the viewer's camera with its origin at the
    /// canvas point (nothing in a local space or without a camera).
    void faceTheCamera(const KWVector2<double>& point);

protected:
    /// Records the pen events queued for the viewer's window behind the
    /// drag being handled (at most kMaxQueuedPenEvents; none while the
    /// release is queued).
    void recordQueuedPenEvents();
    void appendSample(const QVFreeHandEvent& sample);
    /// Lets the window's toolkit merge pointer events again.
    void enableMouseCoalescing();
    /// Records the sample of one drag or tablet event.
    void handlePaintMouseDragged(const ui::Event& e);
    /// Called for every sample a paint stroke records (nothing here).
    virtual void addEventToRotoChans(const QVFreeHandEvent&) {}
    /// The channel holds `value` over its whole range (its keys dropped).
    static void setValueOverRange(QVChannel& channel, double value);
    QVFreeHandEvent sampleOf(const ui::Event& e, bool& projected);
    virtual bool beginStroke(const ui::Event& e);
    /// Named by the creation name when one is set.
    QVRotoshape* createSceneNode() override;
    void didCancelDrawing() override;
    /// A stroke keeps the look it was made with (no fill, the stroke width
    /// and outline colour preferences, or a preset's look): the outline and
    /// fill preferences of the other shapes do not apply to it.
    bool keepsDrawnLook() const override { return true; }
    /// A stroke's samples are canvas points unless drawn in a layer's plane.
    bool drawsInShapeSpace() const override { return false; }
    /// Hands the shape being drawn a copy of the recording (a stroke the
    /// tool made for itself; not a mask).
    void shareRecordingWithShape();
    /// Drops the loaded preset onto the new shape (the press, inside the
    /// drawing's temporary undo).
    void applyPresetToNewShape(QVRotoshape& shape);

    std::vector<KWVector2<double>> _vertices;
    std::vector<double> _lengths;
    std::vector<double> _pressures;
    std::vector<KWVector2<double>> _tilts;
    std::vector<double> _times;
    KWMutex _interactiveValuesLock;
    QVFreeHandEvent _eventRingBuffer[4];
    int _currEventIndex = 3;
    int _numEvents = 0;
    bool _needToInterpolate = false;
    bool _areAllPressuresEqual = true;
    bool _areAllTiltsEqual = true;
    KWVector2<double> _mouseDownInPlane;
    KWVector2<double> _mouseMovedInPlane;
    bool _isSettingWidth = false;
    bool _wasValidMouseDown = false;
    double _minStrokeWidth = 1.0;
    /// The stroke is a paint stroke (outline modes 1 and 2): repeated points
    /// are kept and no preview line is drawn.
    bool _isParticlePaint = false;
    std::unique_ptr<QVPasteList> _pPPaintPreset;
    std::optional<std::string> _pCreationName;
    QVFreeHandPreviewDelegate* _pPreviewDelegate = nullptr;
    std::vector<QVFootage*> _missingFootage;
    /// The loaded preset was dropped onto the shape being drawn.
    bool _presetApplied = false;
    /// The shape being drawn is given the recording as it grows.
    bool _sharesRecording = false;
};
