/*
 * Feeds an image layer's frames to a dominant motion estimator, stores the motion vectors and
 * confidences it returns as keyframes, and later replays those keys through a stabilizer to answer
 * 3×3 matrices. A session runs beginTrackingSession, then track for successive times, then
 * endTrackingSession, which writes the channels. getSmoothMotion and getStabilizedMotion work from
 * the channels and share one stabilizer and one crop rectangle, so a result of one kind displaces
 * the other. An optional rectangular mask is rasterised into mattes that travel beside the image
 * buffers. The mutex guards the stabilizer, which queries rebuild on demand.
 */
#include "QVQuenvarTracker.h"

#include "QVTrackerAppSpecific.h"
#include "detail/QVTrackingSupport.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <ostrel/JGDominantMotionTrackerInterface.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Answers a sign instead of a difference because qsort wants an int: 0.25 − 0.5 converted to int
// would be 0, and the two values would count as equal.
int quenvarCompareFloats(const void* a, const void* b)
{
    const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

/// Area-averaged downscale of 4-byte pixels.
void quenvarDownscale(const unsigned char* src, int w, int h, std::size_t rowBytes, unsigned char* dst, int sw,
                      int sh)
{
    // Each target pixel averages the source box between its floored edges. With w = 5 and sw = 2,
    // target column 0 covers source columns 0 and 1, and column 1 covers 2 to 4. Neighbouring
    // boxes share an edge, so no source pixel is skipped or counted twice when shrinking.
    for (int y = 0; y < sh; ++y) {
        const int y0 = int(std::floor(double(y) * h / sh));
        // The box is at least one pixel high, even when the target is larger than the source and
        // both floors give the same row. The columns follow the same rule, and the clamps to h and
        // w below keep reads inside the bitmap.
        const int y1 = std::max(y0 + 1, int(std::floor(double(y + 1) * h / sh)));
        for (int x = 0; x < sw; ++x) {
            const int x0 = int(std::floor(double(x) * w / sw));
            const int x1 = std::max(x0 + 1, int(std::floor(double(x + 1) * w / sw)));
            unsigned sum[4] = {0, 0, 0, 0};
            unsigned n = 0;
            for (int yy = y0; yy < std::min(y1, h); ++yy)
                for (int xx = x0; xx < std::min(x1, w); ++xx) {
                    const unsigned char* p = src + std::size_t(yy) * rowBytes + std::size_t(xx) * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
                    ++n;
                }
            unsigned char* o = dst + (std::size_t(y) * std::size_t(sw) + std::size_t(x)) * 4;
            for (int c = 0; c < 4; ++c)
                o[c] = static_cast<unsigned char>(n ? (sum[c] + n / 2) / n : 0);
        }
    }
}

} // namespace

// The channels must exist before the type and source channels are adjusted, because makeChannels
// is what fills the raw channel pointers that the other methods dereference without a null check.
QVQuenvarTracker::QVQuenvarTracker(QVChannelFolder* parent, int noGlue, std::uint32_t rootID, int kind)
    : QVTracker(parent, noGlue, rootID)
{
    makeChannels();
    getTypeChannel()->setDefaultValue(kind);
    getTypeChannel()->setInitialValue(kind);
    if (kind != 1) {
        getSourceChannel()->setFlag(2);
        getSourceChannel()->saveStateAsDefault();
    }
}

void QVQuenvarTracker::makeChannels()
{
    QVChannelFolder* root = getRootFolder();
    _maskCenter = new QVChannelPosition3D(QVLocalizedString("Quenvar Tracker Module Mask Center"), root, kMaskCenterID, 0);
    _maskSize = new QVChannel2D(QVLocalizedString("Quenvar Tracker Module Mask Size"), root, kMaskSizeID, 0);
    _maskRotation =
        new QVChannelAngle(0.0, QVLocalizedString("Quenvar Tracker Module Mask Rotation"), root, kMaskRotationID, 0);
    // The motion channels take kMotionVectorCount consecutive IDs from kMotionVectorID upwards, so
    // an ID given to another channel of this folder must stay outside that run.
    for (int k = 0; k < kMotionVectorCount; ++k) {
        _motion[std::size_t(k)] = new QVChannelDouble(0.0, QVLocalizedString("Quenvar Tracker Module Motion Vector"),
                                                      root, kMotionVectorID + std::uint32_t(k), 2);
        _motion[std::size_t(k)]->setDiscrete(false);
    }
    _confidence =
        new QVChannelPercent(0.0, QVLocalizedString("Quenvar Tracker Module Confidence"), root, kConfidenceID, 0x400000);
    _confidence->setDiscrete(false);
}

// Copies channels and the two options, but neither estimator nor stabilizer. The copy needs no
// stabilizer of its own yet, since smoothMotion and stabilizeMotion build one from the copied
// motion keys.
QVQuenvarTracker::QVQuenvarTracker(const QVQuenvarTracker& other, QVChannelFolder* parent) : QVTracker(other, parent)
{
    copyChannels(other, true);
    _maskEnabled = other._maskEnabled;
    _highQuality = other._highQuality;
}

// Serves both copying paths. With `construct` the channels are first created under this object's
// root folder; without it they must already exist, because the assignments that follow write
// through the pointers in either case.
void QVQuenvarTracker::copyChannels(const QVQuenvarTracker& other, bool construct)
{
    QVChannelFolder* root = getRootFolder();
    if (construct) {
        _maskCenter = new QVChannelPosition3D(*other._maskCenter, root);
        _maskSize = new QVChannel2D(*other._maskSize, root);
        _maskRotation = new QVChannelAngle(*other._maskRotation, root);
        for (int k = 0; k < kMotionVectorCount; ++k)
            _motion[std::size_t(k)] = new QVChannelDouble(*other._motion[std::size_t(k)], root);
        _confidence = new QVChannelPercent(*other._confidence, root);
    }
    _maskCenter->assign(other._maskCenter);
    _maskSize->assign(other._maskSize);
    _maskRotation->assign(other._maskRotation);
    for (int k = 0; k < kMotionVectorCount; ++k)
        _motion[std::size_t(k)]->assign(other._motion[std::size_t(k)]);
    _confidence->assign(other._confidence);
}

// Releases the library objects under the lock, then deletes the channels in the reverse order of
// their creation. This body runs before the QVTracker destructor, so the base part is still whole
// while the channels go away.
QVQuenvarTracker::~QVQuenvarTracker()
{
    {
        std::lock_guard<KWMutex> lock(_mutex);
        _estimator.reset();
        _stabilizer.reset();
    }
    delete _confidence;
    for (int k = kMotionVectorCount - 1; k >= 0; --k)
        delete _motion[std::size_t(k)];
    delete _maskRotation;
    delete _maskSize;
    delete _maskCenter;
}

QVTracker& QVQuenvarTracker::operator=(const QVTracker& other)
{
    // The reference cast throws std::bad_cast for another tracker type, before the lock is taken
    // or anything is changed.
    const auto& source = dynamic_cast<const QVQuenvarTracker&>(other);
    if (this == &source)
        return *this;
    std::lock_guard<KWMutex> lock(_mutex);
    QVTracker::operator=(source);
    copyChannels(source, false);
    _maskEnabled = source._maskEnabled;
    _highQuality = source._highQuality;
    for (auto& b : _images)
        b.clear();
    for (auto& b : _mattes)
        b.clear();
    // The crop is stored as left, right, bottom, top, so these values are the unit square.
    // Clearing both valid flags below matters more: the stabilizer still holds the motion from
    // before the assignment, and the flags force the next query to reload it from the copied keys.
    _crop[0] = 0;
    _crop[1] = 1;
    _crop[2] = 0;
    _crop[3] = 1;
    _stabilizedValid = _smoothedValid = false;
    std::fill(std::begin(_smoothAmounts), std::end(_smoothAmounts), 0.0);
    std::fill(std::begin(_stabilizeFlags), std::end(_stabilizeFlags), false);
    return *this;
}

void QVQuenvarTracker::updateChannelFlags() { QVTracker::updateChannelFlags(); }

bool QVQuenvarTracker::validateTracker(KWTimeRange& range, const CMTime& time) const
{
    return QVTracker::validateTracker(range, time);
}

// Gives a new source a starting mask, unless an enabled mask of usable size is already there,
// which is kept. The default is centred and half as wide and high as the image: a 1920 × 1080
// source gets 960 × 540. Without glue the bounds are empty and the size becomes 0, which
// isValidMask rejects.
void QVQuenvarTracker::setTrackerSource(QVSceneNode* node)
{
    QVTracker::setTrackerSource(node);
    if (!node)
        return;
    const KWTimeRange range = getTrackerTimeRange();
    const double w = _maskSize->getX().getValueAsDouble(range.start);
    const double h = _maskSize->getY().getValueAsDouble(range.start);
    if (_maskEnabled && std::fabs(w) >= 1e-7 && std::fabs(h) >= 1e-7)
        return;
    const KWRect<double> bounds = getGlue() ? getGlue()->getImageBounds(range.start, getSourceChannel())
                                            : KWRect<double>(0, 0, 0, 0);
    _maskCenter->getX().setDefaultValue(0.0);
    _maskCenter->getY().setDefaultValue(0.0);
    _maskCenter->getX().setInitialValue(0.0);
    _maskCenter->getY().setInitialValue(0.0);
    _maskSize->setDefaultValue(bounds.width / 2.0, bounds.height / 2.0);
    _maskSize->getX().setInitialValue(bounds.width / 2.0);
    _maskSize->getY().setInitialValue(bounds.height / 2.0);
}

bool QVQuenvarTracker::isValidMask(const CMTime& time) const
{
    if (!_maskEnabled)
        return false;
    const double w = _maskSize->getX().getValueAsDouble(time);
    const double h = _maskSize->getY().getValueAsDouble(time);
    const double cx = _maskCenter->getX().getValueAsDouble(time);
    const double cy = _maskCenter->getY().getValueAsDouble(time);
    // A centre or size read from a project that is not finite would reach
    // the matte's crossing test as NaN: such a mask is not valid.
    if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(cx) || !std::isfinite(cy))
        return false;
    // The magnitude is tested, so a negative size passes. generateMaskBuffers copes with that by
    // taking the minimum and maximum of the corners.
    return std::fabs(w) >= 1e-7 && std::fabs(h) >= 1e-7;
}

// One keyframe still means a constant value, hence more than one is required. While this is false,
// a matte drawn once is copied for other frames instead of being rasterised again.
bool QVQuenvarTracker::isMaskAnimated() const
{
    const auto many = [](const QVChannel& c) { return c.getNumberOfKeyframes() > 1; };
    return many(_maskCenter->getX()) || many(_maskCenter->getY()) || many(_maskCenter->getZ()) ||
           many(_maskSize->getX()) || many(_maskSize->getY()) || many(*_maskRotation);
}

void QVQuenvarTracker::getMask(const CMTime& time, KWVector2<double>& centre, KWVector2<double>& size,
                               double& angle) const
{
    centre = KWVector2<double>(_maskCenter->getX().getValueAsDouble(time), _maskCenter->getY().getValueAsDouble(time));
    size = KWVector2<double>(_maskSize->getX().getValueAsDouble(time), _maskSize->getY().getValueAsDouble(time));
    angle = _maskRotation->getValueAsDouble(time);
}

void QVQuenvarTracker::setMask(const CMTime& time, const KWVector2<double>& centre, const KWVector2<double>& size,
                               double angle)
{
    _maskCenter->getX().setValue(time, centre.x);
    _maskCenter->getY().setValue(time, centre.y);
    _maskSize->setValue(time, size.x, size.y);
    _maskRotation->setValue(time, angle);
}

void QVQuenvarTracker::resetMask()
{
    _maskCenter->reset();
    _maskSize->reset();
    _maskRotation->reset();
}

// Without any confidence keys there is nothing to judge by, and the frame counts as a success.
// Otherwise the confidence must exceed 0.6; exactly 0.6 fails.
bool QVQuenvarTracker::frameSucceeded(const CMTime& time) const
{
    if (_confidence->getNumberOfKeyframes() == 0)
        return true;
    return _confidence->getValueAsDouble(time) > 0.6;
}

// Motion channel 0 stands for the whole set here and in the queries below. That holds because
// endTrackingSession gives every motion channel a key at the same times; code that keys a single
// channel would break it.
bool QVQuenvarTracker::hasMotionVectors() const { return _motion[0]->getNumberOfKeyframes() != 0; }

bool QVQuenvarTracker::hasMotionVectorsAt(const CMTime& time) const { return _motion[0]->hasKeypointAt(time); }

bool QVQuenvarTracker::getPreviousMotionVectorTime(CMTime& time) const
{
    return _motion[0]->getCurve()->previousKeypoint(time);
}

bool QVQuenvarTracker::getNextMotionVectorTime(CMTime& time) const { return _motion[0]->getCurve()->nextKeypoint(time); }

// Limits the larger side to 2048 and keeps the proportions, rounding the other side to the nearest
// integer. 4096 × 2160 becomes 2048 × 1080, and 3000 × 2000 becomes 2048 × 1365. Smaller images
// keep their size. Image buffers and mattes both use this result, so they match pixel for pixel.
void QVQuenvarTracker::downscaledSize(int w, int h, int& sw, int& sh)
{
    sw = w;
    sh = h;
    const int larger = std::max(w, h);
    if (larger <= 2048)
        return;
    const auto other = [larger](int v) { return int(std::floor(double(v) * 2048.0 / larger + 0.5 + 1e-7)); };
    if (w >= h) {
        sw = 2048;
        sh = other(h);
    } else {
        sh = 2048;
        sw = other(w);
    }
}

// Returns 0 for a progressive source, otherwise 1 or 2. The reference is 2 for a flipped image of
// even height and 1 in other cases; a dominance equal to it gives 1. A flipped image 1080 high
// with dominance 1 therefore gives 2. For interlaced sources this also switches interlaced support
// on in the glue, which endTrackingSession switches off.
int QVQuenvarTracker::fieldOrderValue(int h)
{
    QVTrackerAppSpecific* glue = getGlue();
    const int dominance = glue->getSourceFieldDominance(getSourceChannel());
    if (dominance == 0)
        return 0;
    glue->setSupportInterlacedTracking(true);
    const int reference = 2 - ((!glue->isImageFlipped() || (h % 2 != 0)) ? 1 : 0);
    return dominance == reference ? 1 : 2;
}

std::int32_t QVQuenvarTracker::indexOf(const CMTime& time) const
{
    const double fd = qvtracking::seconds(getFrameDuration());
    return fd > 0 ? std::int32_t(qvtracking::seconds(qvtracking::sub(time, _analysisRange.start)) / fd) : 0;
}

// Sets the geometry for whichever library object is passed, and as a side effect refreshes the
// frame sizes and _fieldOrder. It must run before buffers are allocated or fields are looped over,
// since both depend on those members. A source without a scene is treated as gamut 0.
void QVQuenvarTracker::setUpBuffers(JGDominantMotionTrackerInterface& library, std::int32_t frames, const CMTime& at)
{
    const KWRect<double> bounds = getGlue()->getImageBounds(at, getSourceChannel());
    _w = int(bounds.width);
    _h = int(bounds.height);
    downscaledSize(_w, _h, _sw, _sh);
    _fieldOrder = fieldOrderValue(_h);
    library.SetInputClipFrameInfo(0, frames, _fieldOrder);
    const double par = getGlue()->getSourceAspectRatio(getSourceChannel());
    QVSceneNode* node = getTrackerSource();
    QVScene* scene = node ? node->getScene() : nullptr;
    const int gamut = scene ? int(scene->getWorkingGamut()) : 0;
    library.SetInputBufferInfo(_sw, _sh, int(par * _w), _h, _sw * 4, 0, gamut == 1 || gamut == 2 ? 1 : 0);
}

// Prepares a session over the validated range; the time argument is not used. A failed validation
// or a missing estimator returns false before playback starts.
bool QVQuenvarTracker::beginTrackingSession(const CMTime&)
{
    _estimator = JGCreateDominantMotionTracker(kJGDominantMotionEstimatorID);
    KWTimeRange range(kCMTimeZero, kCMTimeZero);
    if (!QVTracker::validateTracker(range, kCMTimeZero) || !_estimator)
        return false;
    _analysisRange = range;
    const CMTime t = range.start;
    _stabilizedValid = _smoothedValid = false;
    // Equal values of these two mark that no triple has been measured yet; track uses this to
    // decide whether it must render three frames or two.
    _sessionStart = _lastProcessed = t;
    const CMTime fd = getFrameDuration();
    const CMTime last = qvtracking::sub(qvtracking::add(range.start, range.duration), fd);
    // The count handed over is the index of the last frame, not the number of frames: a range of
    // 10 frames passes 9.
    setUpBuffers(*_estimator, std::int32_t(qvtracking::seconds(qvtracking::sub(last, t)) / qvtracking::seconds(fd)), t);
    const bool masked = isValidMask(t);
    if (masked)
        _estimator->SetMatteBufferInfo(_sw, _sh, _sw);
    _estimator->SetParameter(JGDominantMotionTrackerInterface::kParameterHighQuality, _highQuality ? 1 : 0);
    for (auto& b : _images)
        b.assign(std::size_t(_sw) * std::size_t(_sh) * 4, 0);
    // 255 means outside the mask, so a fresh matte excludes everything until generateMaskBuffers
    // draws into it. In an unmasked session the mattes stay empty, and makeMattes skips empty
    // ones.
    for (auto& b : _mattes)
        if (masked)
            b.assign(std::size_t(_sw) * std::size_t(_sh), 255);
        else
            b.clear();
    setStopped(false);
    startPlayback(t, true);
    return true;
}

// Fills image buffer `index` with the frame at `time`, scaled to the size setUpBuffers chose. If
// the glue delivers no image, it returns false and the buffer keeps its earlier content.
bool QVQuenvarTracker::render(const CMTime& time, int index)
{
    QVTrackerAppSpecific* glue = getGlue();
    KWRect<double> bounds = glue->getImageBounds(time, getSourceChannel());
    KWRect<double> visible;
    QVSceneNode* node = getTrackerSource();
    QVScene* scene = node ? node->getScene() : nullptr;
    const KWColorSpaceHandle space = scene ? KWGetWorkingColorSpaceGammaEquivalent(scene->getWorkingGamut())
                                           : KWColorSpaceCache::sRGB();
    std::shared_ptr<KWBitmap> image =
        glue->getImage(time, getSourceChannel(), bounds, bounds, visible, KWPixelFormat::kARGB8, space);
    if (!image)
        return false;
    std::vector<unsigned char>& out = _images[std::size_t(index)];
    out.resize(std::size_t(_sw) * std::size_t(_sh) * 4);
    if (image->getWidth() == _sw && image->getHeight() == _sh) {
        // Rows are copied one at a time because the bitmap may pad its rows, while the buffer is
        // packed at four bytes per pixel.
        for (int y = 0; y < _sh; ++y)
            std::memcpy(out.data() + std::size_t(y) * std::size_t(_sw) * 4, image->getRowAddress(y),
                        std::size_t(_sw) * 4);
    } else {
        quenvarDownscale(static_cast<const unsigned char*>(image->getData()), image->getWidth(), image->getHeight(),
                         image->getBytesPerRow(), out.data(), _sw, _sh);
    }
    return true;
}

// Brings mattes `first` to `first` + `count` − 1 up to date for the triple ending at `time`. A
// still mask is copied from matte 0, which must therefore be drawn beforehand; an animated one is
// rasterised at each frame's own time.
void QVQuenvarTracker::makeMattes(const CMTime& time, int first, int count)
{
    const CMTime fd = getFrameDuration();
    // Buffer i holds the frame `time` + (i − 2) fd of the triple.
    for (int i = first; i < first + count; ++i) {
        if (_mattes[std::size_t(i)].empty())
            continue;
        if (isMaskAnimated())
            generateMaskBuffers(qvtracking::add(time, CMTimeMultiplyByFloat64(fd, double(i - 2))), mask(i));
        else if (i != 0 && !_mattes[0].empty())
            _mattes[std::size_t(i)] = _mattes[0];
    }
}

// Measures overlapping triples that advance by two frames. With a range of frames 0 to 5, frames 0
// and 1 return early, frame 2 measures 0-1-2, frame 4 measures 2-3-4, and the call at the range's
// end, frame 6, measures the remaining pair 4-5 and stops. Times outside the range stop playback.
void QVQuenvarTracker::track(const CMTime& t)
{
    const CMTime fd = getFrameDuration();
    const CMTime start = _analysisRange.start;
    const CMTime end = qvtracking::add(_analysisRange.start, _analysisRange.duration);
    const CMTime last = qvtracking::sub(end, fd);
    if (!_estimator) {
        stop();
        return;
    }
    const CMTime twoFrames = qvtracking::add(fd, fd);
    if (CMTimeCompare(t, start) >= 0 && CMTimeCompare(t, last) <= 0) {
        // The distance must be exactly two frames. The caller has to visit every second frame,
        // because after a larger jump _lastProcessed no longer advances and later times fail this
        // test too.
        if (CMTimeCompare(qvtracking::sub(t, _lastProcessed), twoFrames) != 0)
            return;
        const bool masked = isValidMask(t);
        if (CMTimeCompare(_lastProcessed, _sessionStart) == 0) {
            render(qvtracking::sub(t, twoFrames), 0);
            render(qvtracking::sub(t, fd), 1);
            render(t, 2);
            if (masked) {
                generateMaskBuffers(qvtracking::sub(t, twoFrames), mask(0));
                makeMattes(t, 1, 2);
            }
        } else {
            render(qvtracking::sub(t, fd), 1);
            render(t, 2);
            if (masked)
                makeMattes(t, 1, 2);
        }
        // The index names the frame in buffer 1, the middle of the triple. The pair calls below
        // and in endTrackingSession keep the same convention.
        _estimator->EstimateMotion(indexOf(qvtracking::sub(t, fd)), buffer(0), buffer(1), buffer(2), mask(0), mask(1), mask(2));
        ++_estimateCalls;
        _lastProcessed = t;
        // Frame t is the first frame of the next triple, so it moves to slot 0 with its matte and
        // needs no second render. Slot 2 receives the old buffer, which the next triple
        // overwrites.
        std::swap(_images[0], _images[2]);
        std::swap(_mattes[0], _mattes[2]);
    } else if (CMTimeCompare(t, end) == 0) {
        render(qvtracking::sub(t, twoFrames), 0);
        render(qvtracking::sub(t, fd), 1);
        if (isMaskAnimated()) {
            generateMaskBuffers(qvtracking::sub(t, twoFrames), mask(0));
            generateMaskBuffers(qvtracking::sub(t, fd), mask(1));
        } else if (!_mattes[1].empty()) {
            _mattes[1] = _mattes[0];
        }
        _estimator->EstimateMotion(indexOf(qvtracking::sub(t, fd)), buffer(0), buffer(1), nullptr, mask(0), mask(1), nullptr);
        ++_estimateCalls;
        stop();
    } else {
        stop();
    }
}

// Finishes in a fixed order: measure a pair still owed, turn the estimator's results into
// keyframes, fill a new stabilizer from these keys, then free the buffers and inform the glue. The
// last steps run even if nothing was tracked.
void QVQuenvarTracker::endTrackingSession(const CMTime& t)
{
    const CMTime fd = getFrameDuration();
    const CMTime start = _analysisRange.start;
    const CMTime last = qvtracking::sub(qvtracking::add(_analysisRange.start, _analysisRange.duration), fd);
    const KWRect<double> bounds = getGlue()->getImageBounds(t, getSourceChannel());
    _fieldOrder = fieldOrderValue(int(bounds.height));
    // The triples measure two pairs at every second frame, so a session that
    // ends one frame after the last triple, at the range's last frame or
    // stopped early, still owes the pair of frames t − fd and t.
    if (_estimator && CMTimeCompare(t, start) > 0 && CMTimeCompare(t, last) <= 0 &&
        CMTimeCompare(qvtracking::sub(t, _lastProcessed), fd) == 0) {
        render(qvtracking::sub(t, fd), 0);
        render(t, 1);
        if (isMaskAnimated()) {
            generateMaskBuffers(qvtracking::sub(t, fd), mask(0));
            generateMaskBuffers(t, mask(1));
        } else if (!_mattes[1].empty()) {
            _mattes[1] = _mattes[0];
        }
        // Here buffer 1 holds frame t itself, so the index is that of t and not of t − fd as in
        // track.
        _estimator->EstimateMotion(indexOf(t), buffer(0), buffer(1), nullptr, mask(0), mask(1), nullptr);
        ++_estimateCalls;
    }
    // A session that ends on its first frame has measured no pair, so the keys of an earlier
    // session are left alone.
    if (_estimator && CMTimeCompare(t, start) != 0 && qvtracking::seconds(fd) > 0) {
        std::vector<QVChannel*> channels(_motion.begin(), _motion.end());
        channels.push_back(_confidence);
        std::vector<std::vector<QVKeyframe>> keys(channels.size());
        const CMTime offset = getRootFolder()->getTimeOffset();
        for (CMTime u = start; CMTimeCompare(u, t) <= 0; u = qvtracking::add(u, fd)) {
            const std::int32_t k = std::int32_t(qvtracking::seconds(qvtracking::sub(u, start)) / qvtracking::seconds(fd) + 1e-6);
            // Keys are stored relative to the root folder's time offset: with an offset of 2 s, a
            // frame at 5 s is keyed at 3 s.
            const CMTime local = qvtracking::sub(u, offset);
            for (int field = 0; field < (_fieldOrder != 0 ? 2 : 1); ++field) {
                double values[kMotionVectorCount];
                // A frame or field the estimator has no motion for gets no key in any channel,
                // which keeps the motion and confidence channels keyed at the same times.
                if (!_estimator->GetOriginalMotion(k, field, values))
                    continue;
                // The second field lies half a frame later. At 25 frames per second, the frame at
                // 1.00 s has its second field keyed at 1.02 s.
                const CMTime at = field == 0 ? local : qvtracking::add(local, CMTimeMultiplyByFloat64(fd, 0.5));
                for (int j = 0; j < kMotionVectorCount; ++j) {
                    QVKeyframe key;
                    key.time = at;
                    key.value = values[j];
                    keys[std::size_t(j)].push_back(key);
                }
                QVKeyframe confidence;
                confidence.time = at;
                confidence.value = _estimator->GetConfidenceValueAtTime(k, field);
                keys.back().push_back(confidence);
            }
        }
        // The new keys replace the old ones in one go per channel, so keys outside the tracked
        // part do not survive either.
        for (std::size_t c = 0; c < channels.size(); ++c) {
            channels[c]->reset();
            channels[c]->willBeModified(1);
            channels[c]->getCurve()->setKeyframes(keys[c]);
        }
        // getSmoothMotion and getStabilizedMotion may replace or read the stabilizer under this
        // lock, so it has to be held until the new one is filled.
        std::lock_guard<KWMutex> lock(_mutex);
        _stabilizer = JGCreateDominantMotionTracker(kJGDominantMotionStabilizerID);
        setUpBuffers(*_stabilizer, indexOf(last), t);
        for (CMTime u = start; CMTimeCompare(u, t) <= 0; u = qvtracking::add(u, fd)) {
            const std::int32_t k = std::int32_t(qvtracking::seconds(qvtracking::sub(u, start)) / qvtracking::seconds(fd) + 1e-6);
            const CMTime local = qvtracking::sub(u, offset);
            for (int field = 0; field < (_fieldOrder != 0 ? 2 : 1); ++field) {
                const CMTime at = field == 0 ? local : qvtracking::add(local, CMTimeMultiplyByFloat64(fd, 0.5));
                double values[kMotionVectorCount];
                for (int j = 0; j < kMotionVectorCount; ++j)
                    values[j] = _motion[std::size_t(j)]->getCurveValue(at, true);
                _stabilizer->SetOriginalMotion(k, field, values);
            }
        }
        _stabilizer->StabilizeMotion(true, false, false, false);
    }
    for (auto& b : _images)
        b.clear();
    for (auto& b : _mattes)
        b.clear();
    getGlue()->notify(getSourceChannel(), false);
    getGlue()->finalize(this, getSourceChannel());
    getGlue()->setSupportInterlacedTracking(false);
}

// Draws the mask at `time` into a matte: 0 inside, 255 outside. The buffer must hold the
// downscaled width times height in bytes. A null buffer or an invalid mask leaves it untouched.
void QVQuenvarTracker::generateMaskBuffers(const CMTime& time, unsigned char* buffer)
{
    if (!buffer || !isValidMask(time))
        return;
    const KWRect<double> bounds = getGlue()->getImageBounds(time, getSourceChannel());
    const int w = int(bounds.width), h = int(bounds.height);
    int sw, sh;
    downscaledSize(w, h, sw, sh);
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return;
    const double sx = double(sw) / w, sy = double(sh) / h;
    KWVector2<double> centre, size;
    double angle;
    getMask(time, centre, size, angle);
    const double c = std::cos(angle), s = std::sin(angle);
    const double hw = size.x / 2.0, hh = size.y / 2.0;
    const double local[4][2] = {{-hw, hh}, {hw, hh}, {hw, -hh}, {-hw, -hh}};
    double px[4], py[4];
    // Corners are rotated about the mask centre, scaled to matte pixels and shifted from
    // image-centred coordinates. In a 400 × 200 image, a centred 100 × 50 mask at angle 0 gets
    // corners at x 150 and 250 and y 75 and 125, so columns 150 to 249 of rows 75 to 124 become 0.
    // A larger y means a larger row index.
    for (int i = 0; i < 4; ++i) {
        const double x = centre.x + c * local[i][0] - s * local[i][1];
        const double y = centre.y + s * local[i][0] + c * local[i][1];
        px[i] = x * sx + std::trunc(sw / 2.0);
        const double row = std::trunc(sh / 2.0) - y * sy;
        py[i] = std::trunc(double(sh) - row);
    }
    const double minX = *std::min_element(px, px + 4), maxX = *std::max_element(px, px + 4);
    const double minY = *std::min_element(py, py + 4), maxY = *std::max_element(py, py + 4);
    const bool axisAligned = std::fabs(angle) < 1e-7;
    for (int i = 0; i < sh; ++i) {
        unsigned char* row = buffer + std::size_t(i) * std::size_t(sw);
        for (int j = 0; j < sw; ++j) {
            bool inside = false;
            if (i >= minY && i < maxY && j >= minX && j < maxX) {
                if (axisAligned) {
                    inside = true;
                } else {
                    // Even-odd test: each edge crossing to the right of the pixel toggles
                    // `inside`. The half-open comparison counts a corner shared by two edges once
                    // and never accepts a horizontal edge, so the division by y1 − y0 cannot be by
                    // zero.
                    for (int e = 0, f = 3; e < 4; f = e++) {
                        const double y0 = py[f], y1 = py[e];
                        const bool crosses = (y0 <= i && i < y1) || (y1 <= i && i < y0);
                        if (crosses) {
                            const double xAt = px[f] + (i - y0) * (px[e] - px[f]) / (y1 - y0);
                            if (j < xAt)
                                inside = !inside;
                        }
                    }
                }
            }
            row[j] = inside ? 0 : 255;
        }
    }
}

// Rebuilds the stabilizer from the motion keys alone, so it needs no tracking session. Frames are
// numbered from the first key, and the queries below compute their index the same way. It does not
// take the mutex; getSmoothMotion and getStabilizedMotion already hold it. With no keys or no
// positive frame duration, the stabilizer stays as it was.
void QVQuenvarTracker::loadMotionVectors()
{
    CMTime first, lastKey;
    if (!_motion[0]->getCurve()->getKeyframeMinTime(first) || !_motion[0]->getCurve()->getKeyframeMaxTime(lastKey))
        return;
    const CMTime fd = getFrameDuration();
    if (!(qvtracking::seconds(fd) > 0))
        return;
    _stabilizer = JGCreateDominantMotionTracker(kJGDominantMotionStabilizerID);
    setUpBuffers(*_stabilizer, std::int32_t(qvtracking::seconds(qvtracking::sub(lastKey, first)) / qvtracking::seconds(fd)), kCMTimeZero);
    const CMTime stop = qvtracking::add(lastKey, fd);
    for (CMTime u = first; CMTimeCompare(u, stop) < 0; u = qvtracking::add(u, fd)) {
        // The small addition keeps a quotient such as 2.9999999 from being truncated to frame 2
        // instead of 3.
        const std::int32_t k = std::int32_t(qvtracking::seconds(qvtracking::sub(u, first)) / qvtracking::seconds(fd) + 1e-6);
        for (int field = 0; field < (_fieldOrder != 0 ? 2 : 1); ++field) {
            const CMTime at = field == 0 ? u : qvtracking::add(u, CMTimeMultiplyByFloat64(fd, 0.5));
            double values[kMotionVectorCount];
            for (int j = 0; j < kMotionVectorCount; ++j)
                values[j] = _motion[std::size_t(j)]->getCurveValue(at, true);
            _stabilizer->SetOriginalMotion(k, field, values);
        }
    }
}

// Does nothing if the stabilizer already holds a smoothing with the same three amounts, within
// 1e-7. Otherwise it reloads the original motion first, so that smoothing does not build on an
// earlier result.
void QVQuenvarTracker::smoothMotion(double translation, double rotation, double scale)
{
    if (_smoothedValid && std::fabs(translation - _smoothAmounts[0]) < 1e-7 &&
        std::fabs(rotation - _smoothAmounts[1]) < 1e-7 && std::fabs(scale - _smoothAmounts[2]) < 1e-7)
        return;
    if (!hasMotionVectors())
        return;
    loadMotionVectors();
    if (!_stabilizer)
        return;
    _stabilizer->SetParameter(JGDominantMotionTrackerInterface::kParameterSmoothing, 1);
    // Interlaced material has two samples per frame, so the amounts double: a translation of 5 is
    // passed as 10. The cache below keeps the undoubled amounts, since those are what the next
    // call is compared with.
    const float k = _fieldOrder != 0 ? 2.0f : 1.0f;
    _stabilizer->SmoothMotion(float(translation) * k, float(rotation) * k, float(scale) * k);
    ++_smoothingPasses;
    // One stabilizer holds one result at a time. Each method clears the other's flag, so
    // alternating between smoothing and stabilizing reloads the motion at every change.
    _stabilizedValid = false;
    _smoothedValid = true;
    _smoothAmounts[0] = translation;
    _smoothAmounts[1] = rotation;
    _smoothAmounts[2] = scale;
    computeCropRect();
}

void QVQuenvarTracker::stabilizeMotion(bool f1, bool f2, bool f3, bool f4)
{
    if (_stabilizedValid && _stabilizeFlags[0] == f1 && _stabilizeFlags[1] == f2 && _stabilizeFlags[2] == f3 &&
        _stabilizeFlags[3] == f4)
        return;
    if (!hasMotionVectors())
        return;
    loadMotionVectors();
    if (!_stabilizer)
        return;
    _stabilizer->SetParameter(JGDominantMotionTrackerInterface::kParameterSmoothing, 1);
    _stabilizer->StabilizeMotion(f1, f2, f3, f4);
    _stabilizedValid = true;
    _smoothedValid = false;
    _stabilizeFlags[0] = f1;
    _stabilizeFlags[1] = f2;
    _stabilizeFlags[2] = f3;
    _stabilizeFlags[3] = f4;
    computeCropRect();
}

// Intersects the moved frame outlines over all frames and fields. It must follow a smoothing or
// stabilizing pass, since it reads that result. Without a stabilizer or keys the previous crop
// remains.
void QVQuenvarTracker::computeCropRect()
{
    CMTime first, lastKey;
    if (!_stabilizer || !_motion[0]->getCurve()->getKeyframeMinTime(first) ||
        !_motion[0]->getCurve()->getKeyframeMaxTime(lastKey))
        return;
    const CMTime fd = getFrameDuration();
    const int n = int(qvtracking::seconds(qvtracking::sub(qvtracking::add(lastKey, fd), first)) / qvtracking::seconds(fd));
    double left = -1000000, bottom = -1000000, right = 1000000, top = 1000000;
    for (int field = 0; field < (_fieldOrder != 0 ? 2 : 1); ++field)
        for (int i = 0; i < n; ++i) {
            double x[4], y[4];
            _stabilizer->GetSmoothMotionFrame(i, field, &x[0], &y[0], &x[1], &y[1], &x[2], &y[2], &x[3], &y[3], 1);
            std::qsort(x, 4, sizeof(double), quenvarCompareFloats);
            std::qsort(y, 4, sizeof(double), quenvarCompareFloats);
            // After sorting, entries 1 and 2 are the inner pair of the four corners. For x values
            // 3, 5, 98 and 101 the frame offers 5 as left and 98 as right edge; the largest left
            // and the smallest right over the clip win.
            left = std::max(left, x[1]);
            bottom = std::max(bottom, y[1]);
            right = std::min(right, x[2]);
            top = std::min(top, y[2]);
        }
    _crop[0] = left;
    _crop[1] = right;
    _crop[2] = bottom;
    _crop[3] = top;
}

// The output order is left, bottom, right, top, while the array keeps left, right, bottom, top;
// hence the crossed indices.
void QVQuenvarTracker::getCropRect(double& left, double& bottom, double& right, double& top) const
{
    left = _crop[0];
    bottom = _crop[2];
    right = _crop[1];
    top = _crop[3];
}

// Returns the identity when there are no motion keys. `time` must be on the same time base as the
// keys, because the frame index is counted from the first one.
std::array<double, 9> QVQuenvarTracker::getSmoothMotion(const CMTime& time, double translation, double rotation,
                                                        double scale)
{
    std::lock_guard<KWMutex> lock(_mutex);
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};
    smoothMotion(translation, rotation, scale);
    CMTime first;
    if (!_stabilizer || !_motion[0]->getCurve()->getKeyframeMinTime(first))
        return m;
    const double fd = qvtracking::seconds(getFrameDuration());
    const std::int32_t k = std::int32_t(qvtracking::seconds(qvtracking::sub(time, first)) / fd + 1e-6);
    const double frames = qvtracking::seconds(time) / fd;
    // A time on a whole frame selects field 0, anything between selects field 1, and progressive
    // material uses field 0 throughout. With frames of 0.04 s, 1.02 s is frame 25.5 and so reads
    // field 1.
    const int field = _fieldOrder == 0 || std::fabs(frames - std::round(frames)) < 1e-7 ? 0 : 1;
    _stabilizer->GetSmoothMotion(k, field, m.data(), 0);
    return m;
}

// Works like getSmoothMotion, with the same identity fallback and field choice, but the four flags
// select the result and are compared exactly. A call with unchanged flags reuses the stabilizer
// unless smoothing has run in between.
std::array<double, 9> QVQuenvarTracker::getStabilizedMotion(const CMTime& time, bool f1, bool f2, bool f3, bool f4)
{
    std::lock_guard<KWMutex> lock(_mutex);
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};
    stabilizeMotion(f1, f2, f3, f4);
    CMTime first;
    if (!_stabilizer || !_motion[0]->getCurve()->getKeyframeMinTime(first))
        return m;
    const double fd = qvtracking::seconds(getFrameDuration());
    const std::int32_t k = std::int32_t(qvtracking::seconds(qvtracking::sub(time, first)) / fd + 1e-6);
    const double frames = qvtracking::seconds(time) / fd;
    const int field = _fieldOrder == 0 || std::fabs(frames - std::round(frames)) < 1e-7 ? 0 : 1;
    _stabilizer->GetStabilizedMotion(k, field, m.data(), 0);
    return m;
}
