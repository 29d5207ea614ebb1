#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QVGuide;
class QVGuideSet;

/// The arithmetic of the canvas rulers, apart from drawing: tick steps by
/// zoom, where ticks and labels fall, the view left to the canvas, the box
/// the rulers frame, the pick names of the strips and guide marks, and the
/// rules by which a guide pulled out of a ruler joins or leaves the scene's
/// guide set.
namespace QVRulerGeometry {

/// Bits of the ruler-location preference.
enum : unsigned {
    kLocationLeft = 0x1,
    kLocationRight = 0x2,
    kLocationBottom = 0x10,
    kLocationTop = 0x20,
};

/// Pick names (and active parts) of the rulers.
enum : unsigned {
    kPartHorizontalRuler = 0x1000,
    kPartVerticalRuler = 0x2000,
    kPartCorner = 0x3000,
    kPartHorizontalGuideMark = 0x4000, ///< | guide index: a mark on the vertical ruler
    kPartVerticalGuideMark = 0x5000,   ///< | guide index: a mark on the horizontal ruler
};

/// Guide marks carry their index in the low 12 bits; guides past this index
/// get no pick name (a larger one would read back as another part).
inline constexpr int kMaxMarkedGuide = 0xFFF;

struct Steps {
    double minor = 0.0;
    double major = 0.0;
};

/// Minor and major tick steps (film units) for a zoom of view pixels per
/// film unit, both multiplied by the backing scale. A zoom that is not a
/// number gives the steps of zoom 1.
QV_EXPORT Steps computeSkip(double zoom, double scale);

/// The first multiple of `step` strictly above `start`; also right for
/// negative starts (−37 at 10 gives −30).
QV_EXPORT double firstTickAfter(double start, double step);

/// One tick or label position along a ruler.
struct Mark {
    double film = 0.0; ///< film coordinate
    double view = 0.0; ///< view coordinate along the ruler
};

/// Positions from `first` by `step` while their view coordinate (viewOf)
/// is below `end`. Ends when a step no longer moves right (a zero or
/// negative film-to-view scale) and after at most (end − begin) + 2 steps.
/// `roundView` compares the rounded view coordinate (labels).
QV_EXPORT std::vector<Mark> marksAlong(double first, double step, double begin, double end,
                                       const std::function<double(double)>& viewOf, bool roundView = false);

/// Whether a tick at film value t is major.
QV_EXPORT bool isMajorTick(double t, double major);

struct Rect {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

/// The view not covered by the rulers: pixel bounds, ruler location bits,
/// the canvas layout (1 is the single viewer) and the ruler thickness.
QV_EXPORT Rect availableViewBounds(const Rect& pixelBounds, unsigned location, int layout, double rulerSize);

struct Box {
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};

/// The box inside the rulers; false when the view leaves it no room.
QV_EXPORT bool imageBox(const Rect& pixelBounds, unsigned location, int layout, double rulerSize, Box& box);

/// The pick name of guide i's mark (i from 1), or 0 when i is past
/// kMaxMarkedGuide.
QV_EXPORT unsigned guideMarkName(int index, bool horizontalGuide);

/// Part code 0–4 of a part (strip, strip, corner, mark, mark); anything
/// else (0 included) is out of range: −1.
QV_EXPORT int partCode(unsigned part);

/// The guide a mark part names in the set (index = part & 0xFFF, from 1),
/// or null when the index is 0 or past the set's end.
QV_EXPORT const QVGuide* guideForPart(const QVGuideSet& guides, unsigned part);

/// Guide i of the set (from 1), or null.
QV_EXPORT const QVGuide* guideAt(const QVGuideSet& guides, int index);

/// The roving-tip placement code for a drag of the given part code.
QV_EXPORT unsigned tipPlacement(int code, unsigned location);

/// The tip text of a drag: both coordinates while both guides are shown,
/// else the shown one; empty when neither.
QV_EXPORT std::string tipText(const double location[2], const bool undisplayed[2]);

} // namespace QVRulerGeometry

/// A drag of one or two guides out of the rulers, or of an existing guide
/// by its mark, over the scene's guide set. Positions are film units; the
/// box is the film rectangle inside the rulers (minimum and maximum corner).
/// Axis 0 is the vertical guide (an x), axis 1 the horizontal guide (a y).
/// During a drag the guide is in the set exactly while it lies inside the
/// box and does not coincide with another guide.
class QV_EXPORT QVRulerGuideDrag {
public:
    explicit QVRulerGuideDrag(QVGuideSet& guides) : _guides(guides) {}

    /// A press at film point p on a part; false when nothing is dragged
    /// (a guide mark while guides are locked, or a mark naming no guide).
    bool begin(unsigned part, double px, double py, bool guidesLocked);
    /// Adds the guide of one axis at the current location (strip presses).
    void addGuide(bool vertical);
    /// The pointer at film point p.
    void drag(double px, double py, const double boxMin[2], const double boxMax[2], bool hasBox);
    /// The release at p; answers whether a poof plays.
    bool finish(double px, double py, const double boxMin[2], const double boxMax[2]);

    unsigned moving() const { return _moving; }
    const double* location() const { return _location; }
    const bool* undisplayed() const { return _undisplayed; }

private:
    void dragGuide(bool vertical, double p, const double boxMin[2], const double boxMax[2], bool hasBox);
    bool finishDraggingGuide(bool vertical, double p, const double boxMin[2], const double boxMax[2], bool poof);

    QVGuideSet& _guides;
    double _location[2] = {0.0, 0.0};
    double _mouseStart[2] = {0.0, 0.0};
    double _locationStart[2] = {0.0, 0.0};
    bool _undisplayed[2] = {false, false};
    unsigned _moving = 0;
};
