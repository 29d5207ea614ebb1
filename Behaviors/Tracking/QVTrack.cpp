/*
 * Builds one track's channels inside a folder of the tracker's root and gives typed access to
 * them. A new track creates its channels and then configures them; a copied track takes over a
 * copied folder and finds the channels again by ID. The search rectangle is stored as offsets from
 * the search position: setting a motion vector reshapes it, and reading it applies the search size
 * and then the position. Sizes, tolerances and the status are read at time zero, while positions,
 * colour and the motion vector are read at the time passed in.
 */
#include "QVTrack.h"

#include "QVChannelTrackFolder.h"
#include "QVTracker.h"

#include <Talvex/Application/QVLocalizedString.h>

#include "detail/QVTrackingSupport.h"

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {



// Row i of the table goes to corner i, x before y. Only defaults are touched here; reset() is what
// clears stored values.
void trackSetCornerDefaults(QVChannelQuad& quad, const double (&corners)[4][2])
{
    for (std::uint32_t i = 0; i < 4; ++i) {
        QVChannelPosition& c = quad.getCorner(i);
        qvtracking::setDefault(c.getX(), corners[i][0]);
        qvtracking::setDefault(c.getY(), corners[i][1]);
    }
}

// Offsets around the origin, giving a square of side 32, which equals the default of the pattern
// size channel.
constexpr double kTrackPatternCorners[4][2] = {{-16, -16}, {-16, 16}, {16, 16}, {16, -16}};
// A square of side 64. setMotionVector() and reset() write these numbers too, and
// setMotionVector() also has the half side 32 as a literal of its own, so the two have to change
// together.
constexpr double kTrackSearchCorners[4][2] = {{-32, -32}, {-32, 32}, {32, 32}, {32, -32}};

// Accepts two opposite corners in either order and returns a rectangle whose width and height are
// not negative: (5, 1) and (2, 7) give origin (2, 1), width 3, height 6.
KWRect<double> trackNormalised(double x0, double y0, double x1, double y1)
{
    return KWRect<double>(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
}

// Puts the number after the localized heading with a space between, so the order of heading and
// number is the same in every language.
KWString trackHeadingName(std::int32_t id)
{
    return QVLocalizedString("Tracker Module Track Heading") + KWString(" ") + KWString(std::to_string(id).c_str());
}

} // namespace

// The folder has to exist before makeChannels(), which hands it to each channel as parent, and the
// channels have to exist before setUpChannels(), which dereferences them. Track 3 gets folder ID
// 201 + 3 = 204, and getTrackID() undoes that sum.
QVTrack::QVTrack(QVTracker& tracker, std::int32_t trackID) : _tracker(tracker)
{
    _folder = new QVChannelTrackFolder(QVLocalizedString("Tracker Module Track Heading"), tracker.getRootFolder(),
                                       std::uint32_t(std::int64_t(kFolderBaseID) + trackID), 0);
    _folder->setName(trackHeadingName(trackID), false);
    makeChannels();
    setUpChannels();
    _folder->setFoldFlag(4);
    _folder->setFoldFlag(0x20000);
    // Comes after the name and both fold flags, so the state saved as the default is the finished
    // one.
    _folder->saveStateAsDefault();
}

// Relies on the folder's copy constructor to make the child channels, since makeChannels() and
// setUpChannels() don't run here. History, session time, direction and flags are not taken from
// `other`; they start at the initial values given in the class.
QVTrack::QVTrack(const QVTrack& other, QVTracker& tracker) : _tracker(tracker)
{
    _folder = new QVChannelTrackFolder(*other._folder, tracker.getRootFolder());
    // Has to follow the copying of the folder: until then there are no children to find, and the
    // channel pointers are null.
    bindChannels();
    _folder->assign(other._folder);
    _folder->setName(other._folder->getName(), false);
}

QVTrack::~QVTrack()
{
    // The folder deletes its channels, in reverse order of creation.
    delete _folder;
}

// Each channel is tied to its member by its ID, not by name or order of creation. A new channel
// therefore needs an unused ID, a line here and a matching line in bindChannels(); without the
// latter its pointer stays null in copied tracks.
void QVTrack::makeChannels()
{
    QVChannelFolder* f = _folder;
    _status = new QVChannelUint32(0, QVLocalizedString("Tracker Module Track Status"), f, kStatusID, 0x2);
    _result = new QVChannelPosition3D(QVLocalizedString("Tracker Module Track Result"), f, kResultID, 0x400000);
    // Shares its display name with the channel above; only the ID tells the two apart in a lookup.
    _resultOffset =
        new QVChannelPosition3D(QVLocalizedString("Tracker Module Track Result"), f, kResultOffsetID, 0x400000);
    _score = new QVChannelDouble(0.0, QVLocalizedString("Tracker Module Track Score"), f, kScoreID, 0x400000);
    _translation =
        new QVChannelPosition3D(QVLocalizedString("Tracker Module Track Translation"), f, kTranslationID, 0x2);
    _rotation = new QVChannelAngle(0.0, QVLocalizedString("Tracker Module Track Rotation"), f, kRotationID, 0x2);
    _scale = new QVChannelDouble(1.0, QVLocalizedString("Tracker Module Track Scale"), f, kScaleID, 0x2);
    _stretch = new QVChannelScale(QVLocalizedString("Tracker Module Track Stretch"), f, kStretchID, 0x2);
    _patternPosition =
        new QVChannelPosition(QVLocalizedString("Tracker Module Pattern Position"), f, kPatternPositionID, 0);
    _patternRect = new QVChannelQuad(QVLocalizedString("Tracker Module Pattern Rectangle"), f, kPatternRectID, 0x2);
    _patternSize = new QVChannelUint32(32, QVLocalizedString("Tracker Module Pattern Size"), f, kPatternSizeID,
                                       0x10000);
    _searchPosition =
        new QVChannelPosition(QVLocalizedString("Tracker Module Search Position"), f, kSearchPositionID, 0x2);
    _searchRect =
        new QVChannelQuad(QVLocalizedString("Tracker Module Search Area Rectangle"), f, kSearchRectID, 0x2);
    _searchSize = new QVChannelPercent(1.0, QVLocalizedString("Tracker Module Search Size"), f, kSearchSizeID,
                                       0x10000);
    _motionVector =
        new QVChannelPosition(QVLocalizedString("Tracker Module Reference Time"), f, kMotionVectorID, 0x2);
    _referenceTime = new QVChannelDouble(0.0, QVLocalizedString("Tracker Module Reference Time"), f,
                                         kReferenceTimeID, 0x2);
    _referenceTolerance = new QVChannelDouble(90.0, QVLocalizedString("Tracker Module Reference Tolerance"), f,
                                              kReferenceToleranceID, 0x2);
    _referenceBehavior = new QVChannelEnum(4, QVLocalizedString("Tracker Parameter Reference Behavior"),
                                           QVLocalizedString("Tracker Module Reference Behavior"), f,
                                           kReferenceBehaviorID, 0x2);
    _failureTolerance = new QVChannelDouble(75.0, QVLocalizedString("Tracker Module Failure Tolerance"), f,
                                            kFailureToleranceID, 0x10000);
    _failureBehavior = new QVChannelEnum(0, QVLocalizedString("Tracker Parameter Failure Behavior"),
                                         QVLocalizedString("Tracker Module Failure Behavior"), f, kFailureBehaviorID,
                                         0);
    _color = new QVChannelColor(QVLocalizedString("Tracker Module Color"), f, kColorID, 0x10000, 6);
    _startTime =
        new QVChannelDouble(0.0, QVLocalizedString("Tracker Module Start Time"), f, kStartTimeID, 0x10002);
}

// Runs for new tracks only, after makeChannels().
void QVTrack::setUpChannels()
{
    _status->setFlag(0x100000000ull);
    _result->getX().setInterpolation(1);
    _result->getY().setInterpolation(1);
    _result->getZ().setFlag(0x10000);
    _result->getZ().saveStateAsDefault();
    _resultOffset->getX().setInterpolation(1);
    _resultOffset->getY().setInterpolation(1);
    _score->setInterpolation(1);
    _score->setScale(100.0);
    qvtracking::setDefault(_stretch->getX(), 1.0);
    qvtracking::setDefault(_stretch->getY(), 1.0);
    for (QVChannelPosition* p : {_patternPosition, _searchPosition, _motionVector}) {
        p->setShowsMotionPath(false);
        qvtracking::setDefault(p->getX(), 0.0);
        qvtracking::setDefault(p->getY(), 0.0);
    }
    for (QVChannelPosition3D* p : {_result, _resultOffset, _translation})
        p->setShowsMotionPath(false);
    for (QVChannelPosition* p : {_patternPosition, _searchPosition}) {
        p->getX().setInterpolation(1);
        p->getY().setInterpolation(1);
    }
    trackSetCornerDefaults(*_patternRect, kTrackPatternCorners);
    _patternRect->setKeyframable(false);
    // The limits allow 8 to 256, but the slider covers just 8 to 32, so larger patterns are valid
    // values that lie beyond the slider's end.
    _patternSize->setMin(8);
    _patternSize->setMax(256);
    _patternSize->setSliderMin(8);
    _patternSize->setSliderMax(32);
    qvtracking::setDefault(*_patternSize, 32);
    // getPatternRect() reads the size at time zero whatever time it is asked about, so a single
    // value has to serve the whole track.
    _patternSize->setKeyframable(false);
    _patternSize->setUnitSuffix(QVLocalizedString("Tracker Module Pattern Size Suffix"));
    trackSetCornerDefaults(*_searchRect, kTrackSearchCorners);
    _searchRect->setKeyframable(false);
    // The size is a factor: 1.0 leaves the search rectangle as stored, the slider ends at double
    // and the limit is four times.
    _searchSize->setMin(0);
    _searchSize->setMax(4);
    _searchSize->setSliderMin(0);
    _searchSize->setSliderMax(2);
    qvtracking::setDefault(*_searchSize, 1.0);
    _searchSize->setKeyframable(false);
    _referenceTime->setKeyframable(false);
    // No limits are set on this channel here, unlike the failure tolerance below; validate() is
    // what checks it against 0 to 100.
    _referenceTolerance->setKeyframable(false);
    _referenceBehavior->setKeyframable(false);
    _failureTolerance->setMin(0);
    _failureTolerance->setMax(100);
    qvtracking::setDefault(*_failureTolerance, 75.0);
    _failureTolerance->setKeyframable(false);
    _failureTolerance->setUnitSuffix(KWString("%"));
    qvtracking::setDefault(_color->getRed(), 0.964705);
    qvtracking::setDefault(_color->getGreen(), 0.0);
    qvtracking::setDefault(_color->getBlue(), 0.0);
    qvtracking::setDefault(_color->getAlpha(), 1.0);
    _color->setKeyframable(false);
    _startTime->setInterpolation(0);
}

// Finds the channels of a copied folder by ID. A child that is missing or of another type than the
// cast names gives a null pointer, and the other methods dereference these pointers without a
// test, so IDs and types must agree with makeChannels().
void QVTrack::bindChannels()
{
    const auto child = [this](std::uint32_t id) { return _folder->getChildWithID(id); };
    _status = dynamic_cast<QVChannelUint32*>(child(kStatusID));
    _result = dynamic_cast<QVChannelPosition3D*>(child(kResultID));
    _resultOffset = dynamic_cast<QVChannelPosition3D*>(child(kResultOffsetID));
    _score = dynamic_cast<QVChannelDouble*>(child(kScoreID));
    _translation = dynamic_cast<QVChannelPosition3D*>(child(kTranslationID));
    _rotation = dynamic_cast<QVChannelAngle*>(child(kRotationID));
    _scale = dynamic_cast<QVChannelDouble*>(child(kScaleID));
    _stretch = dynamic_cast<QVChannelScale*>(child(kStretchID));
    _patternPosition = dynamic_cast<QVChannelPosition*>(child(kPatternPositionID));
    _patternRect = dynamic_cast<QVChannelQuad*>(child(kPatternRectID));
    _patternSize = dynamic_cast<QVChannelUint32*>(child(kPatternSizeID));
    _searchPosition = dynamic_cast<QVChannelPosition*>(child(kSearchPositionID));
    _searchRect = dynamic_cast<QVChannelQuad*>(child(kSearchRectID));
    _searchSize = dynamic_cast<QVChannelPercent*>(child(kSearchSizeID));
    _motionVector = dynamic_cast<QVChannelPosition*>(child(kMotionVectorID));
    _referenceTime = dynamic_cast<QVChannelDouble*>(child(kReferenceTimeID));
    _referenceTolerance = dynamic_cast<QVChannelDouble*>(child(kReferenceToleranceID));
    _referenceBehavior = dynamic_cast<QVChannelEnum*>(child(kReferenceBehaviorID));
    _failureTolerance = dynamic_cast<QVChannelDouble*>(child(kFailureToleranceID));
    _failureBehavior = dynamic_cast<QVChannelEnum*>(child(kFailureBehaviorID));
    _color = dynamic_cast<QVChannelColor*>(child(kColorID));
    _startTime = dynamic_cast<QVChannelDouble*>(child(kStartTimeID));
}

// Assigns into the existing channels instead of replacing them, so this track's pointers, and
// those handed out by its accessors, stay valid.
QVTrack& QVTrack::operator=(const QVTrack& other)
{
    if (this == &other)
        return *this;
    _folder->assign(other._folder);
    _folder->setName(other._folder->getName(), false);
    // Children are paired by ID; one that this track's folder lacks is passed over.
    for (QVChannelBase* child : other._folder->getChildren())
        if (QVChannelBase* mine = _folder->getChildWithID(child->getID()))
            mine->assign(child);
    _flags = other._flags;
    return *this;
}

// The inverse of the sum in the constructor: folder ID 204 gives track 3. Both sides are made
// signed first so the difference can't wrap as an unsigned number.
std::int32_t QVTrack::getTrackID() const { return std::int32_t(_folder->getID()) - std::int32_t(kFolderBaseID); }

// Status is read and written at time zero, so it describes the track as a whole and not a single
// frame.
std::int32_t QVTrack::getStatus() const { return _status->getValueAsInt(kCMTimeZero); }

void QVTrack::setStatus(std::uint32_t status) { _status->setValue(kCMTimeZero, double(status)); }

// Begins a session at `t` in the given direction and clears an earlier failed or lost status. The
// session time is kept relative to the folder: with an offset of 2 s, a `t` of 5 s is stored as 3
// s.
void QVTrack::initialize(const CMTime& t, bool forward)
{
    setStatus(0);
    _forward = forward;
    const CMTime local = KW_CMTimeSaferSubtract(t, _folder->getTimeOffset());
    _sessionTime = local;
    _startTime->getCurve()->setKeyframe(t, CMTimeGetSeconds(local));
    // A separate copy, since `local` is still needed unchanged for the reference time below.
    CMTime probe = local;
    // Looks on the side the track would have come from: for an earlier key when going forward, for
    // a later one when going backward. The X curve of the result stands for the whole result.
    const bool hasKey = forward ? _result->getX().getCurve()->previousKeypoint(probe)
                                : _result->getX().getCurve()->nextKeypoint(probe);
    // With no such key this is a fresh start, and the reference is taken from here. When an
    // existing track is continued, its reference time is kept.
    if (!hasKey)
        _referenceTime->setValue(kCMTimeZero, CMTimeGetSeconds(local));
}

void QVTrack::setPatternPosition(const CMTime& t, const KWVector2<double>& p, bool setDefaultToo)
{
    _patternPosition->setValue(t, p.x, p.y);
    if (setDefaultToo)
        _patternPosition->setDefaultValue(p.x, p.y);
}

void QVTrack::setSearchPosition(const CMTime& t, const KWVector2<double>& p, bool setDefaultToo)
{
    _searchPosition->setValue(t, p.x, p.y);
    if (setDefaultToo)
        _searchPosition->setDefaultValue(p.x, p.y);
}

// Adds to the position evaluated at `t` and stores the sum at `t`: (10, 20) moved by (3, -4)
// becomes (13, 16). The search position is a separate channel and doesn't follow; a caller that
// wants both moved calls offsetSearchArea() as well.
void QVTrack::offsetPattern(const CMTime& t, double dx, double dy)
{
    const KWVector2<double> p = getPatternPosition(t);
    _patternPosition->setValue(t, p.x + dx, p.y + dy);
}

void QVTrack::offsetSearchArea(const CMTime& t, double dx, double dy)
{
    const KWVector2<double> p = getSearchPosition(t);
    _searchPosition->setValue(t, p.x + dx, p.y + dy);
}

KWVector2<double> QVTrack::getPatternPosition(const CMTime& t) const
{
    return {_patternPosition->getX().getValueAsDouble(t), _patternPosition->getY().getValueAsDouble(t)};
}

KWVector2<double> QVTrack::getSearchPosition(const CMTime& t) const
{
    return {_searchPosition->getX().getValueAsDouble(t), _searchPosition->getY().getValueAsDouble(t)};
}

// Computed from the pattern size channel, not from the corners of the pattern rectangle channel,
// so changing those corners has no effect here. Size 32 at position (100, 50) gives origin (84,
// 34) with width and height 32.
KWRect<double> QVTrack::getPatternRect(const CMTime& t) const
{
    const KWVector2<double> c = getPatternPosition(t);
    // Halved as a double, so an odd size keeps its centre: 33 gives 16.5 on each side.
    const double h = _patternSize->getValueAsDouble(kCMTimeZero) / 2.0;
    return trackNormalised(c.x - h, c.y - h, c.x + h, c.y + h);
}

// Scaling is done before the position is added, so the rectangle grows around the search position.
// The default corners with size 2 give (-64, -64) and side 128 when relative; at position (100,
// 50) the origin becomes (36, -14).
KWRect<double> QVTrack::getSearchAreaRect(const CMTime& t, bool relative) const
{
    KWRect<double> b(0, 0, -1, -1);
    _searchRect->getGeometry(t, b);
    const double s = _searchSize->getValueAsDouble(kCMTimeZero);
    // The far edges are scaled as coordinates, not the width and height, so a rectangle that
    // reaches further to one side keeps its proportions around the origin.
    KWRect<double> r = trackNormalised(b.x * s, b.y * s, (b.x + b.width) * s, (b.y + b.height) * s);
    if (relative)
        return r;
    const KWVector2<double> p = getSearchPosition(t);
    r.x += p.x;
    r.y += p.y;
    return r;
}

KWColor QVTrack::getColor(const CMTime& t) const { return _color->getColor(t); }

KWVector2<double> QVTrack::getMotionVector(const CMTime& t) const
{
    return {_motionVector->getX().getValueAsDouble(t), _motionVector->getY().getValueAsDouble(t)};
}

// Stretches the search rectangle towards the expected movement and keeps at least 32 units on the
// opposite side before scaling.
void QVTrack::setMotionVector(const CMTime& t, double dx, double dy)
{
    _motionVector->setValue(t, dx, dy);
    // Read back from the channel, so the rectangle follows the value the channel really gives at
    // `t`.
    const KWVector2<double> m = getMotionVector(t);
    // Practically no movement: the rectangle returns to the default square instead of being
    // stretched.
    if (std::hypot(m.x, m.y) < 1e-7) {
        for (std::uint32_t i = 0; i < 4; ++i)
            _searchRect->getCorner(i).setValue(t, kTrackSearchCorners[i][0], kTrackSearchCorners[i][1]);
        return;
    }
    // getSearchAreaRect() multiplies the stored corners by this factor, so the reach is divided by
    // it here to come out right after scaling.
    const double s = _searchSize->getValueAsDouble(kCMTimeZero);
    // With size 1, a movement of 40 gives -32 to 72, and -40 gives -72 to 32. With size 2, 40
    // gives a far edge of 72 / 2 = 36, which reads back as 72. With size 4, 72 / 4 = 18 is below
    // the minimum, so 32 is stored.
    const auto edges = [s](double v, double& low, double& high) {
        if (v > 0) {
            low = -32;
            high = std::max(32.0, (v + 32) / s);
        } else {
            low = std::min(-32.0, (v - 32) / s);
            high = 32;
        }
    };
    double lx, hx, ly, hy;
    edges(m.x, lx, hx);
    edges(m.y, ly, hy);
    _searchRect->getCorner(0).setValue(t, lx, ly);
    _searchRect->getCorner(1).setValue(t, hx, ly);
    _searchRect->getCorner(2).setValue(t, hx, hy);
    _searchRect->getCorner(3).setValue(t, lx, hy);
}

// Both ends of each range are valid. A NaN tolerance fails, because every comparison with it is
// false.
bool QVTrack::validate() const
{
    const double ref = _referenceTolerance->getValueAsDouble(kCMTimeZero);
    const double fail = _failureTolerance->getValueAsDouble(kCMTimeZero);
    const int behavior = _referenceBehavior->getValueAsInt(kCMTimeZero);
    return ref >= 0 && ref <= 100 && fail >= 0 && fail <= 100 && behavior >= 0 && behavior <= 4;
}

// Affects the corners only: positions, sizes, motion vector, result and history keep their values.
void QVTrack::reset()
{
    for (std::uint32_t i = 0; i < 4; ++i) {
        _patternRect->getCorner(i).getX().removeAllValues(kCMTimeZero, false);
        _patternRect->getCorner(i).getY().removeAllValues(kCMTimeZero, false);
        _searchRect->getCorner(i).getX().removeAllValues(kCMTimeZero, false);
        _searchRect->getCorner(i).getY().removeAllValues(kCMTimeZero, false);
        // Set after the stored values are removed, so that the removal can't take the new initial
        // value with it.
        _patternRect->getCorner(i).getX().setInitialValue(kTrackPatternCorners[i][0]);
        _patternRect->getCorner(i).getY().setInitialValue(kTrackPatternCorners[i][1]);
        _searchRect->getCorner(i).getX().setInitialValue(kTrackSearchCorners[i][0]);
        _searchRect->getCorner(i).getY().setInitialValue(kTrackSearchCorners[i][1]);
    }
}
