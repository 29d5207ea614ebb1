/*
 * Turns a pen or mouse drag into a stroke shape. A press creates the shape in the scene from the
 * user's preferences and an optional preset, then starts a recording. Drags add samples through a
 * ring of four events that fills wide gaps. The release turns the recording into vertices and into
 * pressure, tilt, speed and timing keys, and places the shape before the camera. The recorded
 * arrays run in parallel, and _interactiveValuesLock guards them while samples are added or drawn.
 * A press with the command key sets the stroke width instead of drawing.
 */
#include <Talvex/Viewer/Tools/QVFreeHandSplineTool.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Window.h>
#include <Talvex/Behaviors/QVWriteOnBehavior.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVParticlePaintIF.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/XMLtoPasteBoard.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <kernwell/KWException.h>
#include <kernwell/KWXMLReadStream.h>
#include <runtime/Pasteboard.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVMissingFootageSearch.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Vantrix/VxCamera.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Contourkit/QVShape.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWCurveFit.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercentOverRange.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/NotificationCenter.h>
#include <ui/Event.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <widgetry/WGCursor.h>

QV_REGISTER_CANVAS_CLASS(QVFreeHandSplineTool);

namespace {

// Film distance from which two successive samples count as a gap to be filled, and also the rough
// spacing of the points put into it.
constexpr double kFreeHandGap = 5.0;

/// A position along the stroke (0 to 1) as the over-range channels' time.
CMTime freeHandStrokeTime(double position) { return CMTimeMakeWithSeconds(position, 0x40000); }

double freeHandDistance(const KWVector2<double>& a, const KWVector2<double>& b) { return std::hypot(a.x - b.x, a.y - b.y); }

/// The write-on behaviour's class.
constexpr KWUUID kFreeHandWriteOnClassID{0x9EA10497u, 0x57784D1Fu, 0xA4A84CCBu, 0xC0A9F4CEu};

/// Thins a stroke channel's keys over the stroke's unit of time.
void reduceStrokeKeyframes(QVChannel& channel, double spacing, int smoothing)
{
    // The range is the whole stroke, 0 to 1, not scene time. At 0x40000 ticks per unit a spacing
    // of 0.0001 is about 26 ticks, so it is still more than zero after the conversion.
    channel.reduceKeyframes(kCMTimeZero, freeHandStrokeTime(1.0), CMTimeMakeWithSeconds(spacing, 0x40000), 0.01, 1.0,
                            2, smoothing);
}

/// Whether `path` is `folder` or lies below it (both made canonical).
bool freeHandPathIsInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    // Compares whole path components, not characters, so "/a/bc" is not taken to lie in "/a/b". A
    // path equal to the folder passes, which is why loadPreset tests for that case itself.
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end())
            break; // a trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

/// A preset name as a relative path that stays where it starts: not empty,
/// not absolute, no ".." and no NUL.
bool freeHandPresetNameIsPlain(const std::string& name)
{
    // A NUL is refused because system calls would end the name there and open a different file
    // from the one checked.
    if (name.empty() || name.find('\0') != std::string::npos)
        return false;
    // Joining a rooted path to a folder replaces the folder instead of extending it, so such names
    // are turned away before any join.
    const std::filesystem::path path(name);
    if (path.is_absolute() || path.has_root_path())
        return false;
    // Only a whole component ".." is refused; a name such as "a..b" passes.
    for (const std::filesystem::path& part : path)
        if (part == "..")
            return false;
    return true;
}

} // namespace

QVFreeHandSplineTool::QVFreeHandSplineTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                           QVChannelBase* channel)
    : QVSplineTool(host, view, object, channel)
{
    _interpolation = 1;
}

QVFreeHandSplineTool::~QVFreeHandSplineTool() = default;

// ---- Presets -------------------------------------------------------------------------------------

void QVFreeHandSplineTool::loadPreset(const QVPasteList* preset)
{
    // A null or empty list simply clears the preset, and later strokes then get no preset look.
    // Otherwise the tool keeps its own copy, so the caller's list may go away.
    _pPPaintPreset.reset();
    if (preset && !preset->empty())
        _pPPaintPreset = std::make_unique<QVPasteList>(*preset);
}

std::vector<std::string> QVFreeHandSplineTool::presetFolders()
{
    std::vector<std::string> folders;
    const std::optional<std::string> kind = QVLibraryModule::presetPath(QVLibraryModule::kShapeStyleType);
    if (!kind)
        return folders;
    // The order is the search order of loadPreset: a preset in an earlier root hides one of the
    // same name in a later root. Empty roots are skipped, and two roots that lead to the same
    // folder are searched once.
    for (const std::string* root : {&QVLibraryEntry::kUserRootPath, &QVLibraryEntry::kPreTollanUserRootPath,
                                    &QVLibraryEntry::kGlobalRootPath, &QVLibraryEntry::kAppBundleRootPath})
        if (!root->empty()) {
            const std::string folder = (std::filesystem::path(*root) / *kind).string();
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
        }
    return folders;
}

bool QVFreeHandSplineTool::loadPreset(const std::string& name)
{
    if (!freeHandPresetNameIsPlain(name))
        return false;
    // The first folder with a readable file of that name decides. A missing or unreadable file
    // moves the search on, but one that fails to parse, or holds no entries, ends it with false.
    // The preset already loaded is replaced only on success.
    for (const std::string& folder : presetFolders()) {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::canonical(folder, error);
        if (error)
            continue;
        // Links are followed before the check, so a link inside the folder
        // that points elsewhere is refused too.
        const std::filesystem::path file = std::filesystem::canonical(base / name, error);
        // Both paths are canonical here, so the comparison sees real locations. The folder itself
        // counts as inside, hence the extra test.
        if (error || !freeHandPathIsInside(file, base) || file == base)
            continue;
        // Only a plain file is read: a pipe would block the read for ever.
        if (!std::filesystem::is_regular_file(file, error) || error)
            continue;
        std::ifstream in(file, std::ios::binary);
        if (!in)
            continue;
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        QVPasteList list;
        try {
            KWXMLReadStream stream(xml.data(), xml.size());
            XMLtoPasteBoard reader(&list, KWString(file.string()), KWString(name));
            stream.pushHandler(&reader);
            if (!stream.parse())
                return false;
        } catch (const KWException&) {
            return false;
        }
        if (list.empty())
            return false;
        // Everything a shape style folder holds is a style.
        for (const auto& entry : list.getEntries())
            if (auto* shape = dynamic_cast<QVRotoshape*>(entry ? entry->getInstance() : nullptr))
                shape->setIsStyle(true);
        // The list is local to this loop, so the other overload copies it into the tool before it
        // goes.
        loadPreset(&list);
        return true;
    }
    return false;
}

bool QVFreeHandSplineTool::loadPasteboard(rt::Pasteboard& board, QVSceneNode* node)
{
    // Treats the preset as a drop onto the node, which must therefore be in a scene already; a
    // node without one gives false and changes nothing.
    QVScene* s = node ? node->getScene() : nullptr;
    if (!s)
        return false;
    QVDropTargetInfo info;
    info.scene = s;
    info.target = node;
    info.parent = node->getParent();
    info.channel = nullptr;
    // No drop point and no centring: the content goes into the node itself, so it has no position
    // of its own in the view.
    info.setNoDropPoint();
    info.placeAtViewCenter = false;
    info.dragOperation = 1;
    info.dropTime = kCMTimeZero;
    info.intoSceneNode = true;
    QVDragManager& manager = QVDragManager::dragManager();
    // Tested before the undo group is opened, so that a refused drop leaves no empty group behind.
    if (manager.validateDrop(board, &info) == 0)
        return false;
    QVDocument* document = s->getDocument();
    if (document)
        document->beginUndoGroup(QVLocalizedString("Undo Load Preset"));
    bool dropped = false;
    if (manager.prepareForDragOperation(board, &info))
        dropped = manager.performDrop(board, &info);
    // Closes the group whether or not the drop worked, since begin and end must balance.
    if (document)
        document->endUndoGroup();
    // Footage the drop could not find is remembered for addToScene, which searches for it once the
    // stroke is finished. A preview does not keep it.
    if (!_pPreviewDelegate)
        _missingFootage = info.footage;
    return dropped;
}

void QVFreeHandSplineTool::applyPresetToNewShape(QVRotoshape& shape)
{
    if (!_pPPaintPreset || !_delegate)
        return;
    // The preset travels by way of the shared drag pasteboard, so whatever that held before is
    // replaced.
    rt::Pasteboard& board = rt::Pasteboard::drag();
    if (!_pPPaintPreset->writeToPasteboard(board))
        return;
    // Renders are stopped first because the drop changes a shape that is already in the scene.
    if (QVScene* s = shape.getScene())
        s->abortRenders(true);
    // The look is part of the drawing: recorded in the canvas's temporary
    // undo, so that the finished stroke's addition is its one step and a
    // stroke thrown away leaves no step behind (a step of its own would
    // refer to the deleted shape).
    if (!_temporaryUndo) {
        _delegate->beginTemporaryUndo();
        _temporaryUndo = true;
    }
    _presetApplied = loadPasteboard(board, &shape);
    shape.continueCurve();
    // A paint element the preset attached learns of its new stroke.
    if (QVParticlePaintIF* paint = shape.getShape().getParticlePaint())
        paint->styleDidChange();
}

void QVFreeHandSplineTool::didCancelDrawing()
{
    // With _sharesRecording cleared before the base class acts, shareRecordingWithShape does
    // nothing for the cancelled stroke.
    _presetApplied = false;
    _sharesRecording = false;
    QVSplineTool::didCancelDrawing();
}

void QVFreeHandSplineTool::setCreationName(const std::string& name)
{
    // An empty name means no name of its own, and creationName falls back to the tool's localized
    // name.
    if (name.empty())
        _pCreationName.reset();
    else
        _pCreationName = name;
}

std::string QVFreeHandSplineTool::creationName() const { return _pCreationName ? *_pCreationName : getName(); }

QVRotoshape* QVFreeHandSplineTool::createSceneNode()
{
    if (!theApp)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(kShapeFactoryID, KWString(creationName()), QVChannelBase::nextID());
    // The factory returns a general node. One that is no rotoshape is deleted here, and the caller
    // gets null; otherwise the caller owns the shape until a scene or an element takes it.
    auto* shape = dynamic_cast<QVRotoshape*>(node);
    if (!shape)
        delete node;
    return shape;
}

void QVFreeHandSplineTool::calculateLengths(std::vector<double>& lengths) const
{
    // Running length up to each point: (0,0), (3,4), (3,10) give 0, 5, 11. Only as many entries
    // are written as both arrays have; further entries of the output keep their values.
    double length = 0;
    for (std::size_t i = 0; i < lengths.size() && i < _vertices.size(); ++i) {
        if (i > 0)
            length += freeHandDistance(_vertices[i - 1], _vertices[i]);
        lengths[i] = length;
    }
}

KWUUID QVFreeHandSplineTool::getClassID() const { return KWUUID{0xC3A007EBu, 0xE5B54319u, 0xB3252E56u, 0x10D482D1u}; }
std::string QVFreeHandSplineTool::getName() const
{
    return QVLocalizedString(KWString("Free Hand Spline Tool Name")).toUTF8();
}
std::string QVFreeHandSplineTool::getTooltip() const
{
    return QVLocalizedString(KWString("Free Hand Spline Tool Tooltip")).toUTF8();
}
const char* QVFreeHandSplineTool::changedStrokeWidthNotificationString() { return "QVFreeHandSplineTool:widthChanged"; }

std::string QVFreeHandSplineTool::getCursorWithEvent(const ui::Event& e)
{
    // The base class decides whether there is a cursor at all; this tool only swaps the one shown
    // for cross hairs.
    const std::string pen = QVSplineTool::getCursorWithEvent(e);
    return pen.empty() ? std::string() : WGCursor::JXCursorWithName(JXCursorCrossHairsX);
}

// ---- Recording ---------------------------------------------------------------------------------

void QVFreeHandSplineTool::appendSample(const QVFreeHandEvent& s)
{
    // The caller must hold _interactiveValuesLock. All five arrays grow by one entry here, so an
    // index means the same sample in each, and the apply methods rely on that. The length is
    // cumulative, so the last entry is the length of the whole stroke so far.
    const double length = _vertices.empty() ? 0.0 : _lengths.back() + freeHandDistance(_vertices.back(), s._vertex);
    _vertices.push_back(s._vertex);
    _lengths.push_back(length);
    _pressures.push_back(s._pressure);
    _tilts.push_back(s._tilt);
    _times.push_back(s._time);
    if (_isParticlePaint)
        addEventToRotoChans(s);
    // Each sample is compared with the first, not with the one before, so a slow drift is noticed
    // too. The flags only go from true to false during a stroke; pressures 1.0, 1.0, 0.8 clear the
    // first flag at the third sample. While a flag holds, one constant value replaces the keys on
    // release.
    if (_pressures.size() > 1) {
        if (std::abs(s._pressure - _pressures.front()) >= 1e-7)
            _areAllPressuresEqual = false;
        // A tilt that changes in one direction only is a changing tilt too
        // (else a stroke tilted sideways alone kept its first tilt throughout).
        if (std::abs(s._tilt.x - _tilts.front().x) >= 1e-7 || std::abs(s._tilt.y - _tilts.front().y) >= 1e-7)
            _areAllTiltsEqual = false;
    }
}

void QVFreeHandSplineTool::startRecording(const QVFreeHandEvent& sample)
{
    std::lock_guard<KWMutex> lock(_interactiveValuesLock);
    _vertices.clear();
    _lengths.clear();
    _pressures.clear();
    _tilts.clear();
    _times.clear();
    for (QVFreeHandEvent& slot : _eventRingBuffer)
        slot = QVFreeHandEvent{};
    // The ring is filled downwards: the press goes into slot 3, the next samples into 2, 1, 0 and
    // then 3 again. Seen from the slot being written, one step up is thus the previous sample and
    // three steps up the oldest.
    _eventRingBuffer[3] = sample;
    _currEventIndex = 2;
    _numEvents = 1;
    _needToInterpolate = false;
    _areAllPressuresEqual = true;
    _areAllTiltsEqual = true;
    // The press point is recorded at once, so the arrays are not empty once a stroke has begun,
    // and later samples have a point to measure from.
    appendSample(sample);
}

void QVFreeHandSplineTool::recordSample(const QVFreeHandEvent& sample)
{
    // A pen that stands still adds nothing to an ordinary stroke. Particle paint keeps such
    // samples, because their time and pressure still count there. The return comes before the ring
    // is touched, so a dropped sample does not become a neighbour in the curve.
    if (!_isParticlePaint && !_vertices.empty() && std::abs(sample._vertex.x - _vertices.back().x) < 1e-7 &&
        std::abs(sample._vertex.y - _vertices.back().y) < 1e-7)
        return;
    const int i = _currEventIndex;
    const QVFreeHandEvent& prev = _eventRingBuffer[(i + 1) % 4];
    const KWVector2<double> delta(sample._vertex.x - prev._vertex.x, sample._vertex.y - prev._vertex.y);
    _eventRingBuffer[i] = sample;
    ++_numEvents;
    std::lock_guard<KWMutex> lock(_interactiveValuesLock);
    // A sample that jumped too far was held back in the previous call, because the curve into it
    // also needs the sample after it. That one is here now, so the gap from b to c can be filled.
    // At most one sample waits at a time.
    if (_needToInterpolate) {
        const QVFreeHandEvent& b = _eventRingBuffer[(i + 2) % 4];
        const QVFreeHandEvent& c = _eventRingBuffer[(i + 1) % 4];
        // The gap in units of five, rounded to the nearest whole number, with 1e-7 against
        // rounding errors at the half. A gap of 20 gives n = 4 and points at t = 0.2, 0.4, 0.6,
        // 0.8, which is 4 units apart on a straight line.
        const int n = static_cast<int>(std::floor(freeHandDistance(c._vertex, b._vertex) / kFreeHandGap + 0.5 + 1e-7));
        // With four samples the gap follows the Catmull-Rom curve through
        // them; with fewer it is filled along the straight segment, so that
        // the waiting sample is not lost.
        for (int k = 1; k <= n; ++k) {
            const double t = static_cast<double>(k) / (n + 1);
            appendSample(_numEvents >= 4 ? QVFreeHandEvent::cubicInterpolate(t, _eventRingBuffer, i)
                                         : QVFreeHandEvent::linearInterpolate(t, b, c));
        }
        // The held sample itself follows its filling points, which keeps the arrays in drawing
        // order. Samples at x = 0, 3, 23, 26 end up as 0, 3, four points between, 23, 26.
        appendSample(c);
    }
    // Measured from the previous event, which may be the one just released above. Squares are
    // compared, so a step of exactly 5 already counts as a gap and waits.
    if (delta.x * delta.x + delta.y * delta.y < kFreeHandGap * kFreeHandGap) {
        _needToInterpolate = false;
        appendSample(sample);
    } else {
        _needToInterpolate = true;
    }
    _currEventIndex = i == 0 ? 3 : i - 1;
}

void QVFreeHandSplineTool::flushWaitingSample()
{
    std::lock_guard<KWMutex> lock(_interactiveValuesLock);
    // Nothing waits after a short last step, and a second call finds the flag cleared, so calling
    // this again adds nothing.
    if (!_needToInterpolate || _vertices.empty())
        return;
    // The index already points at the next free slot, so the waiting sample is one step up. No
    // later sample will come to shape a curve, hence the straight filling. Without this call a
    // stroke that ends in a fast move would lose its last stretch.
    const QVFreeHandEvent& waiting = _eventRingBuffer[(_currEventIndex + 1) % 4];
    QVFreeHandEvent last;
    last._vertex = _vertices.back();
    last._pressure = _pressures.back();
    last._tilt = _tilts.back();
    last._time = _times.back();
    const int n = static_cast<int>(std::floor(freeHandDistance(waiting._vertex, last._vertex) / kFreeHandGap + 0.5 + 1e-7));
    for (int k = 1; k <= n; ++k)
        appendSample(QVFreeHandEvent::linearInterpolate(static_cast<double>(k) / (n + 1), last, waiting));
    appendSample(waiting);
    _needToInterpolate = false;
}

// ---- Channels ------------------------------------------------------------------------------------

void QVFreeHandSplineTool::applyTiming(const std::vector<double>& lengths)
{
    // The lengths must match the times one to one. A stroke with a single sample, no duration or
    // no length has no progress to record, and the divisions below need both totals to be nonzero.
    if (!_roto || _times.size() < 2 || lengths.size() != _times.size())
        return;
    const double total = _times.back() - _times.front();
    const double length = lengths.back();
    if (std::abs(total) < 1e-7 || length <= 0)
        return;
    QVCurve* curve = _roto->getShape().getStrokeCompletionChannel()->getCurve();
    if (!curve)
        return;
    // Keys map the share of time to the share of length. In a stroke of 200 units drawn in 2
    // seconds, a sample after 0.5 seconds at length 80 puts the value 0.4 at 0.25.
    for (std::size_t j = 0; j < _times.size(); ++j)
        curve->setKeyframe(freeHandStrokeTime((_times[j] - _times.front()) / total), lengths[j] / length);
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    if (!preferences || !preferences->getIsStrokeRecordingWriteOn() || !theApp)
        return;
    // The stroke writes itself on as long as it took to draw.
    auto* writeOn = dynamic_cast<QVWriteOnBehavior*>(theApp->createBehavior(kFreeHandWriteOnClassID));
    if (!writeOn)
        return;
    const KWTimeRange extent = _roto->getTimeExtent();
    // The behaviour is shortened only when the shape lasts longer than the drawing took; otherwise
    // it keeps the extent it was created with.
    if (CMTimeGetSeconds(extent.duration) > total)
        if (QVChannelObjectRootBase* root = writeOn->getRootChannel())
            root->setTimeExtent(KWTimeRange(root->getTimeExtent().start, CMTimeMakeWithSeconds(total, 0x40000)), false);
    writeOn->setDefaultSpeedType(9);
    _roto->addBehavior(writeOn, nullptr);
}

void QVFreeHandSplineTool::setValueOverRange(QVChannel& channel, double value)
{
    // Keys left on the curve would override a constant, so they go first.
    if (QVCurve* curve = channel.getCurve())
        curve->deleteAllKeyframes();
    channel.setInitialValue(value);
}

void QVFreeHandSplineTool::applyPressures(const std::vector<double>& lengths)
{
    auto* channel = _roto ? dynamic_cast<QVChannel*>(_roto->getShape().getChannel(QVShape::kPressureID)) : nullptr;
    // Whatever the outcome, the pressures are consumed: each way out of this method empties the
    // array.
    if (!channel || _pressures.empty() || lengths.size() != _pressures.size()) {
        _pressures.clear();
        return;
    }
    const double length = lengths.back();
    // A stroke without length would divide by zero below, so it takes the constant as well.
    if (_areAllPressuresEqual || length <= 0) {
        setValueOverRange(*channel, _pressures.front());
    } else if (QVCurve* curve = channel->getCurve()) {
        for (std::size_t j = 0; j < _pressures.size(); ++j)
            curve->setKeyframe(freeHandStrokeTime(lengths[j] / length), _pressures[j]);
        // The first samples of a pen stroke carry the pen's landing; they
        // take the fourth sample's pressure (the last one's in a shorter
        // stroke).
        const double settled = _pressures[std::min<std::size_t>(3, _pressures.size() - 1)];
        // These overwrite the first two keys set by the loop at the same positions. Pressures 0.1,
        // 0.3, 0.5, 0.6 become 0.6, 0.6, 0.5, 0.6. It happens before the thinning, so that the
        // landing values do not influence which keys stay.
        curve->setKeyframe(freeHandStrokeTime(lengths[0] / length), settled);
        if (lengths.size() > 1)
            curve->setKeyframe(freeHandStrokeTime(lengths[1] / length), settled);
        reduceStrokeKeyframes(*channel, 0.0001, 0);
    }
    _pressures.clear();
}

void QVFreeHandSplineTool::applyTilts(const std::vector<double>& lengths)
{
    auto* channel = _roto ? dynamic_cast<QVChannel2D*>(_roto->getShape().getChannel(QVShape::kTiltID)) : nullptr;
    // Like the pressures, the tilts are used up on each way out.
    if (!channel || _tilts.empty() || lengths.size() != _tilts.size()) {
        _tilts.clear();
        return;
    }
    const double length = lengths.back();
    if (_areAllTiltsEqual || length <= 0) {
        setValueOverRange(channel->getX(), _tilts.front().x);
        setValueOverRange(channel->getY(), _tilts.front().y);
    } else {
        QVCurve* x = channel->getX().getCurve();
        QVCurve* y = channel->getY().getCurve();
        // The two axes get keys at the same positions, and none are set unless both curves exist.
        for (std::size_t j = 0; x && y && j < _tilts.size(); ++j) {
            x->setKeyframe(freeHandStrokeTime(lengths[j] / length), _tilts[j].x);
            y->setKeyframe(freeHandStrokeTime(lengths[j] / length), _tilts[j].y);
        }
        reduceStrokeKeyframes(channel->getX(), 0.0001, 0);
        reduceStrokeKeyframes(channel->getY(), 0.0001, 0);
    }
    _tilts.clear();
}

void QVFreeHandSplineTool::applySpeeds(const std::vector<double>& lengths)
{
    auto* channel = _roto ? dynamic_cast<QVChannel*>(_roto->getShape().getChannel(QVShape::kPenSpeedID)) : nullptr;
    if (!channel || _times.size() < 2 || lengths.size() != _times.size())
        return;
    const double total = _times.back() - _times.front();
    const double length = lengths.back();
    if (std::abs(total) < 1e-7 || length <= 0)
        return;
    // Speeds are stored relative to this mean, so the same gesture drawn twice as fast gives the
    // same values.
    const double average = length / total;
    QVCurve* curve = channel->getCurve();
    for (std::size_t j = 1; curve && j < _times.size(); ++j) {
        const double dt = _times[j] - _times[j - 1];
        // Two samples with the same time have no speed; no key is set for that pair.
        if (std::abs(dt) < 1e-7)
            continue;
        const double speed = (lengths[j] - lengths[j - 1]) / dt;
        // The deviation from the mean is softened by 1.25: twice the mean gives 1.8, the mean
        // itself 1, half of it 0.6, and standing still 0.2.
        curve->setKeyframe(freeHandStrokeTime(lengths[j] / length), 1 + (speed / average - 1) / 1.25);
    }
    if (curve)
        reduceStrokeKeyframes(*channel, 0.001, 10);
}

// ---- Geometry ------------------------------------------------------------------------------------

void QVFreeHandSplineTool::setupGaussianKernel(double kernel[23], double sigma, int radius)
{
    for (int j = 0; j < 23; ++j)
        kernel[j] = 0;
    // Only one half of the symmetric kernel is stored, so each entry except the centre counts
    // twice in the sum. Dividing by it makes the full window add up to 1, and smoothing then
    // neither shrinks nor shifts the points as a whole. Entries from radius on stay zero.
    double sum = 0;
    for (int j = 0; j < radius && j < 23; ++j) {
        kernel[j] = std::exp(-(j * j) / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * M_PI));
        sum += j == 0 ? kernel[j] : 2 * kernel[j];
    }
    if (std::abs(1 - sum) >= 1e-7)
        for (int j = 0; j < radius && j < 23; ++j)
            kernel[j] /= sum;
}

std::vector<KWVector2<double>> QVFreeHandSplineTool::smoothedControls(const std::vector<KWVector2<double>>& points)
{
    static double kernel[23];
    static std::once_flag once;
    // The kernel is the same for each stroke, so it is built once, even if several threads arrive
    // together. Radius 12 means offsets 0 to 11.
    std::call_once(once, [] { setupGaussianKernel(kernel, 4.0, 12); });
    if (points.empty())
        return {};
    // Twelve copies of each end let the window of 11 points to either side run past the ends
    // without leaving the array.
    std::vector<KWVector2<double>> padded(12, points.front());
    // Repeated points are left out, since they would weigh more than their neighbours in the
    // average.
    for (std::size_t i = 1; i < points.size(); ++i)
        if (!(std::abs(points[i].x - points[i - 1].x) < 1e-7 && std::abs(points[i].y - points[i - 1].y) < 1e-7))
            padded.push_back(points[i]);
    padded.insert(padded.end(), 12, points.back());
    const int size = static_cast<int>(padded.size());
    std::vector<KWVector2<double>> smoothed;
    for (int i = 11; i <= size - 12; ++i) {
        // Smoothing acts on the ends only. The weight a falls from 1 at the first point to 0 ten
        // points later, and b rises the same way towards the last. Five points in, a is 0.5: half
        // average, half recorded point. In short strokes the two ranges overlap, and the larger
        // weight wins.
        const double a = std::clamp(1.0 - (i - 11) / 10.0, 0.0, 1.0);
        const double b = std::clamp((i - (size - 22)) / 10.0, 0.0, 1.0);
        const double w = std::max(a, b);
        if (w > 0) {
            KWVector2<double> s(0, 0);
            for (int j = -11; j <= 11; ++j) {
                s.x += kernel[std::abs(j)] * padded[i + j].x;
                s.y += kernel[std::abs(j)] * padded[i + j].y;
            }
            smoothed.emplace_back(w * s.x + (1 - w) * padded[i].x, w * s.y + (1 - w) * padded[i].y);
        } else {
            smoothed.push_back(padded[i]);
        }
    }
    if (smoothed.size() < 5)
        return smoothed;
    return KWCurveFit::FitCurve(smoothed, 2.0);
}

void QVFreeHandSplineTool::simplify(const CMTime& t, bool closed)
{
    const std::vector<KWVector2<double>> f = smoothedControls(_vertices);
    QVShape& shape = _roto->getShape();
    QVChannelShape& curve = _roto->getOutlineChannel();
    // The fitted list is a chain of cubic segments: entries 0, 3, 6 lie on the curve and the two
    // between them are handles. Tangents are stored as offsets from their vertex, so for entry 3
    // the incoming one is f[2] - f[3] and the outgoing one f[4] - f[3].
    for (std::size_t k = 0; k < f.size(); k += 3) {
        const QVVertex2D v = _roto->addVertex(t, f[k].x, f[k].y);
        if (k > 0)
            shape.setInputTangents(v, t, f[k - 1].x - f[k].x, f[k - 1].y - f[k].y);
        if (k + 1 < f.size()) {
            shape.setOutputTangents(v, t, f[k + 1].x - f[k].x, f[k + 1].y - f[k].y);
        } else if (closed && f.size() > 1 && k > 0) {
            // In a closed curve the last point stands for the first one again. Its incoming
            // tangent moves to the first vertex and the vertex itself is removed, so that the join
            // has one vertex, not two.
            shape.setInputTangents(curve.getFirstVertex(), t, f[k - 1].x - f[k].x, f[k - 1].y - f[k].y);
            shape.deleteVertex(curve.getLastVertex());
        }
    }
    if (closed)
        _roto->closeCurve();
    // The points now live in the shape. getCentrePoint finds nothing after this, so a caller that
    // needs the centre must ask before.
    _vertices.clear();
}

void QVFreeHandSplineTool::addVertices(const CMTime& t, bool closed)
{
    if (!_roto || _vertices.empty())
        return;
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // With smoothing on, simplify does the whole job, including the closing and the emptying of
    // the recording. Otherwise each recorded point becomes a vertex as it is.
    if (preferences && preferences->getIsStrokeSmoothing()) {
        simplify(t, closed);
        return;
    }
    _roto->addVertices(t, _vertices);
    if (closed)
        _roto->closeCurve();
    _vertices.clear();
}

bool QVFreeHandSplineTool::getCentrePoint(KWVector2<double>& centre) const
{
    if (_vertices.empty())
        return false;
    // This is the middle of the bounding box, not the mean of the points, so dense stretches do
    // not pull it: (0,0), (10,0), (10,4) give (5,2). With no points the output is left untouched.
    // The caller holds the lock.
    double x0 = _vertices.front().x, x1 = x0, y0 = _vertices.front().y, y1 = y0;
    for (const KWVector2<double>& p : _vertices) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    centre = KWVector2<double>((x0 + x1) / 2, (y0 + y1) / 2);
    return true;
}

void QVFreeHandSplineTool::applyRecording(const CMTime& t, bool closed)
{
    {
        std::lock_guard<KWMutex> lock(_interactiveValuesLock);
        // One set of lengths serves all four steps. The order among them is free as far as the
        // arrays go, because pressures and tilts empty only their own, but the vertices come last,
        // outside the lock.
        const std::vector<double> lengths = _lengths;
        applyTiming(lengths);
        applyPressures(lengths);
        applyTilts(lengths);
        applySpeeds(lengths);
    }
    addVertices(t, closed);
}

// ---- Events --------------------------------------------------------------------------------------

QVFreeHandEvent QVFreeHandSplineTool::sampleOf(const ui::Event& e, bool& projected)
{
    QVFreeHandEvent s;
    double x = 0, y = 0;
    if (_delegate) {
        const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
        x = film.x;
        y = film.y;
    }
    // The sample is filled in even when the projection fails; the flag tells the caller, and
    // mouseDown uses it to refuse a stroke.
    projected = projectPoint(e, x, y);
    s._vertex = KWVector2<double>(x, y);
    // A mouse reports no pressure: it presses fully, untilted.
    s._pressure = e.pressure > 0 ? e.pressure : 1.0;
    s._tilt = KWVector2<double>(e.tilt.x, e.tilt.y);
    s._time = e.timestamp;
    return s;
}

bool QVFreeHandSplineTool::beginStroke(const ui::Event&)
{
    QVScene* s = scene();
    // A locked active layer refuses the stroke; having no active layer does not.
    if (!s || (s->getActiveLayer() && s->getActiveLayer()->getRootChannel()->isLocked(true)))
        return false;
    // Balanced by restoreAnimateFlag on each failing path below, and by mouseUp when the stroke
    // succeeds.
    suspendAnimateFlag();
    QVRotoshape* shape = createSceneNode();
    if (!shape) {
        restoreAnimateFlag();
        return false;
    }
    _roto = shape;
    shape->setInterpolation(static_cast<std::int32_t>(_interpolation));
    shape->setPixelAspectRatio(_delegate ? _delegate->scenePixelAspectRatio() : 1.0);
    QVYtShape& part = shape->getShape();
    // A free-hand stroke is a line: its outline is painted, its inside is not.
    part.getFillFolder()->enable(false, true);
    part.getStrokeFolder()->enable(true, true);
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance()) {
        part.getStrokeWidthChannel()->setDefaultValue(preferences->getStrokeWidth());
        part.getStrokeWidthChannel()->reset();
        KWColor colour;
        preferences->getRotoshapeOutlineColor(colour);
        part.getStrokeColorChannel()->setDefaultColor(colour);
        part.getStrokeColorChannel()->reset();
    }
    {
        const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
        const unsigned int mode = preferences ? preferences->getStrokeOutlineMode() : 0;
        // The flag changes the recording: samples of a resting pen are kept, each sample is also
        // passed on by appendSample, and draw leaves out the preview line.
        _isParticlePaint = mode == 1 || mode == 2;
    }
    placeInTime(*shape);
    // Rendering stops before the scene's contents change.
    if (_delegate)
        _delegate->abort(true);
    s->addNode(shape, KWString(),
               QVScene::kAddNodeIntoActiveLayer | QVScene::kAddNodeKeepSelection | QVScene::kAddNodeNotInto360Layer,
               false, nullptr);
    // Whether the scene took the shape shows in its scene pointer. If it did not, the tool still
    // owns the shape and deletes it.
    if (!shape->getScene()) {
        delete shape;
        _roto = nullptr;
        restoreAnimateFlag();
        return false;
    }
    shape->getRootChannel()->setFlag(kHiddenWhileDrawing);
    shape->getShape().setDrawnInLocalPlane(true);
    // From now on the shape is given the recording as it grows. The mask tool does not set this in
    // its own beginStroke, so its shape receives none.
    _sharesRecording = true;
    s->setCurrentObject(shape);
    // A first placement about the origin, as no points exist yet; mouseUp repeats it about the
    // centre of the finished stroke.
    faceTheCamera(KWVector2<double>(0, 0));
    if (_delegate)
        _delegate->notifyObjectChange(false);
    // Has to follow addNode, because loadPasteboard needs the shape's scene.
    applyPresetToNewShape(*shape);
    // Ended by endInteractive in mouseUp.
    part.beginInteractive();
    return true;
}

void QVFreeHandSplineTool::faceTheCamera(const KWVector2<double>& point)
{
    QVGLViewer* v = viewer();
    const VxCamera* camera = v ? v->getCamera() : nullptr;
    QVRenderState* state = _delegate ? _delegate->renderState() : nullptr;
    // In local space the points are already in the layer's or element's own plane, so the shape is
    // not turned to the camera.
    if (_localSpace || !_roto || !camera || !state)
        return;
    _roto->setInitialTransform(camera, point, dynamic_cast<QVTransformNode*>(_roto->getParent()), *state);
}

void QVFreeHandSplineTool::mouseDown(const ui::Event& e)
{
    QVScene* s = scene();
    // Masks, and layers that partition the world, are drawn in local space. It is worked out anew
    // for each press because the active layer may have changed.
    _localSpace = _isMask || (s && s->getActiveLayer() && s->getActiveLayer()->partitionsWorld());
    bool projected = false;
    QVFreeHandEvent sample = sampleOf(e, projected);
    // Drags and the release look at this flag, so a press that missed the plane makes the rest of
    // the gesture do nothing.
    _wasValidMouseDown = projected;
    if (!projected)
        return;
    // The press point is the centre from which the drag will measure the width. No shape is made,
    // and without a viewer or an active layer the press is ignored.
    if (e.modifierFlags & ui::kCommandKeyMask) {
        if (viewer() && s && s->getActiveLayer()) {
            _isSettingWidth = true;
            _mouseDownInPlane = sample._vertex;
        }
        return;
    }
    enableMouseCoalescing();
    // An existing shape is kept and only the recording starts again.
    if (!_roto) {
        if (!beginStroke(e)) {
            _wasValidMouseDown = false;
            return;
        }
        // The press point again, now on the new shape's plane.
        if (!_localSpace && viewer() && viewer()->getCamera())
            sample = sampleOf(e, projected);
    }
    // Clears what the last stroke left in the arrays, so it must run before they are shared with
    // the shape.
    startRecording(sample);
    shareRecordingWithShape();
    if (_delegate) {
        _delegate->beginTemporaryUndo();
        _temporaryUndo = true;
    }
}

void QVFreeHandSplineTool::mouseDragged(const ui::Event& e)
{
    if (!_wasValidMouseDown)
        return;
    QVScene* s = scene();
    if (_isSettingWidth) {
        if (!s || !s->getActiveLayer())
            return;
        bool projected = false;
        const QVFreeHandEvent sample = sampleOf(e, projected);
        // The distance from the press is the radius. It is held between half the minimum width and
        // 100, so a drag of 30 sets a width of 60, and one of 150 sets 200.
        const double d = freeHandDistance(_mouseDownInPlane, sample._vertex);
        const double r = d < _minStrokeWidth / 2 ? _minStrokeWidth / 2 : std::min(d, 100.0);
        if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
            preferences->setStrokeWidth(2 * r);
        if (QVGLViewer* v = viewer())
            v->postRedisplay(false);
        // Sent after the preference is stored, so that listeners can read the new width from
        // there. _mouseMovedInPlane is not touched in this mode, so the ring grows in place.
        rt::NotificationCenter::defaultCenter().post(changedStrokeWidthNotificationString());
        return;
    }
    if (!_roto || drawingCompleted())
        return;
    // This event is older than those still queued, so it is recorded first; the shape is told
    // once, after the whole batch.
    handlePaintMouseDragged(e);
    recordQueuedPenEvents();
    shareRecordingWithShape();
    if (QVGLViewer* v = viewer())
        v->QVGLViewerOSC::postNotification(0x1000004, false);
}

void QVFreeHandSplineTool::recordQueuedPenEvents()
{
    // A fast pen queues drags faster than they are handed over one by one:
    // the waiting ones are recorded now, unless the release is waiting too
    // (the back-end then leaves them to come as usual).
    QVGLViewer* v = viewer();
    ui::Window* window = v ? v->window() : nullptr;
    if (!window)
        return;
    // At most kMaxQueuedPenEvents are taken at a time. The conditions are tested again for each
    // event, so recording stops as soon as the viewer or the shape is gone or the drawing is
    // complete.
    for (const ui::Event& queued : window->application().backend().takeQueuedPenEvents(*window, kMaxQueuedPenEvents)) {
        if (!viewer() || !_roto || drawingCompleted())
            break;
        handlePaintMouseDragged(queued);
    }
}

void QVFreeHandSplineTool::handlePaintMouseDragged(const ui::Event& e)
{
    bool projected = false;
    const QVFreeHandEvent sample = sampleOf(e, projected);
    // Keeps the width ring under the pen while a stroke is drawn.
    _mouseMovedInPlane = sample._vertex;
    recordSample(sample);
}

void QVFreeHandSplineTool::mouseUp(const ui::Event&)
{
    if (!_wasValidMouseDown)
        return;
    // The width was stored during the drag; the release only leaves the mode.
    if (_isSettingWidth) {
        _isSettingWidth = false;
        return;
    }
    enableMouseCoalescing();
    if (!_roto || drawingCompleted())
        return;
    // Holds the tool until the end of this method, in case one of the calls below drops the last
    // other reference.
    std::shared_ptr<QVTool> keep = keepAlive();
    QVScene* s = _roto->getScene();
    if (s)
        s->abortRenders(true);
    // First of all the last stretch is completed, since both the centre and the vertices are taken
    // from the recording.
    flushWaitingSample();
    KWVector2<double> centre;
    bool hasCentre = false;
    {
        std::lock_guard<KWMutex> lock(_interactiveValuesLock);
        // Must come before applyRecording, which empties the points.
        hasCentre = getCentrePoint(centre);
    }
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    applyRecording(t, _isMask);
    shareRecordingWithShape();
    _roto->getShape().endInteractive();
    _roto->finishCurve();
    // The finished stroke faces the camera about its centre (before it is
    // added, so that its undo step holds the placement).
    // Where the finished curve was centred, which is where its points are
    // drawn from (the recorded points' centre differs from it once the ends
    // are smoothed and fitted).
    if (_roto->getShape().isRecentred())
        centre = _roto->getShape().getRecentringTranslation();
    if (hasCentre)
        if (const VxCamera* camera = viewer() ? viewer()->getCamera() : nullptr) {
            const double scenePAR = _delegate ? _delegate->scenePixelAspectRatio() : 1.0;
            // Takes the centre from film units to the camera's: divided by the scale, and in x
            // also by the ratio of the pixel aspects. With scale 2 and ratio 1, (100, 40) becomes
            // (50, 20); with ratio 0.5 the x is 100. A zero scale or ratio counts as 1.
            const double ratio = scenePAR != 0 ? camera->getPixelAspectRatio() / scenePAR : 1.0;
            const double scale = camera->getScale() != 0 ? camera->getScale() : 1.0;
            faceTheCamera(KWVector2<double>(centre.x / scale / (ratio != 0 ? ratio : 1.0), centre.y / scale));
        }
    // What was collected while drawing is discarded before addToScene.
    if (_temporaryUndo && _delegate) {
        _delegate->endTemporaryUndo();
        _delegate->clearTemporaryUndoItems();
        _temporaryUndo = false;
    }
    addToScene(s);
    if (QVGLViewer* v = viewer()) {
        v->ignoreNextDisplay();
        v->invalidatePendingRenders();
    }
    if (_delegate)
        _delegate->notifyChangeDone();
    if (_pPreviewDelegate && _roto)
        _pPreviewDelegate->setRotoshapeNode(_roto);
    _presetApplied = false;
    _sharesRecording = false;
    // The shape stays in the scene; the tool only forgets it, so that the next press starts a new
    // one.
    _roto = nullptr;
    restoreAnimateFlag();
    _wasValidMouseDown = false;
}

void QVFreeHandSplineTool::enableMouseCoalescing()
{
    QVGLViewer* v = viewer();
    if (ui::Window* window = v ? v->window() : nullptr)
        window->application().backend().setMouseCoalescingEnabled(true);
}

void QVFreeHandSplineTool::shareRecordingWithShape()
{
    // Does nothing before beginStroke has succeeded or after the stroke has ended. The lock goes
    // along with the arrays, so that the shape can use the same mutex under which samples are
    // added.
    if (!_roto || !_sharesRecording)
        return;
    _roto->getShape().setFreehandPaintParams(_vertices, _lengths, _pressures, _tilts, _times, &_interactiveValuesLock);
}

void QVFreeHandSplineTool::mouseMoved(const ui::Event& e)
{
    QVSplineTool::mouseMoved(e);
    QVScene* s = scene();
    _localSpace = _isMask || (s && s->getActiveLayer() && s->getActiveLayer()->partitionsWorld());
    // Kept current while hovering, so that the space is right before the next press.
    setDrawInFilmSpace(!_localSpace);
    bool projected = false;
    const QVFreeHandEvent sample = sampleOf(e, projected);
    // Where the pointer misses the plane, the ring stays at its last good place.
    if (projected)
        _mouseMovedInPlane = sample._vertex;
    if (QVGLViewer* v = viewer())
        v->postRedisplay(false);
}

void QVFreeHandSplineTool::addToScene(QVScene* s)
{
    QVShapeTool::addToScene(s);
    // Only a stroke whose preset reported missing footage starts a search. The list is emptied
    // afterwards, so the next stroke does not search for the same items again.
    if (!_missingFootage.empty() && !_pPreviewDelegate && _pPPaintPreset) {
        std::vector<std::string> folders = missingFootageSearchFolders(*_pPPaintPreset);
        QVMissingFootageSearch::findAllMissingFootage(_missingFootage, folders);
        _missingFootage.clear();
    }
}

std::vector<std::string> QVFreeHandSplineTool::missingFootageSearchFolders(const QVPasteList& preset)
{
    std::vector<std::string> folders;
    // Only the first entry supplies folders; an empty preset gives none.
    if (!preset.getEntries().empty() && preset.getEntries().front())
        QVDragManager::addSearchDirectories(folders, *preset.getEntries().front());
    return folders;
}

std::vector<KWVector2<double>> QVFreeHandSplineTool::widthIndicatorPoints(const KWVector2<double>& centre,
                                                                           double width, double aspect)
{
    // The width is a diameter. Dividing the x radius by the pixel aspect makes up for wide pixels:
    // width 40 with aspect 2 gives radii 10 and 20. A zero aspect leaves a circle.
    const double ry = width / 2;
    const double rx = aspect != 0 ? ry / aspect : ry;
    std::vector<KWVector2<double>> points;
    points.reserve(128);
    // Starts at the right-hand side; the first point is not repeated at the end, so the caller has
    // to close the ring.
    for (int k = 0; k < 128; ++k) {
        const double angle = 2 * M_PI * k / 128;
        points.emplace_back(centre.x + rx * std::cos(angle), centre.y + ry * std::sin(angle));
    }
    return points;
}

void QVFreeHandSplineTool::draw()
{
    QVScene* s = scene();
    QVGroup* layer = s ? s->getActiveLayer() : nullptr;
    // Only ever switches local space on here; mouseDown and mouseMoved also switch it off.
    if (layer && layer->partitionsWorld())
        _localSpace = true;
    QVRenderState* state = _delegate ? _delegate->renderState() : nullptr;
    const KWMatrix44Tmpl<double> worldToView = worldToViewMatrix();
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    setViewMatrix(worldToView, state);
    {
        std::lock_guard<KWMutex> lock(_interactiveValuesLock);
        // A line needs two points. The lock is held while drawing because the arrays must not
        // change under the loop.
        if (_roto && _vertices.size() >= 2 && !_isParticlePaint) {
            const ui::Color c = ContextSpecificAdditions::qvFreeHandSplineToolColor();
            const QVOSCColor colour{static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                                    static_cast<float>(c.alpha)};
            for (std::size_t i = 1; i < _vertices.size(); ++i)
                QVGLSmoothLine(_vertices[i - 1].x, _vertices[i - 1].y, _vertices[i].x, _vertices[i].y, colour);
        }
    }
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    if (layer && preferences && shouldDrawStrokeWidthOSC()) {
        // The indicator's points go to view pixels here and are drawn with
        // the identity, so that its lines keep their width at any zoom.
        KWMatrix44Tmpl<double> toView;
        // The pointer position is in the layer's plane in local space and in film space otherwise,
        // so each case needs its own matrix to the view.
        if (_localSpace) {
            KWMatrix44Tmpl<double> m;
            if (state)
                layer->getTransformMatrix(&m, *state);
            toView = worldToView * m;
        } else if (HKDrawingSpace* space = HKDrawingSpaceOf(_viewDelegate)) {
            double gl16[16];
            space->filmToViewGLMatrix(gl16);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    toView(r, c) = gl16[4 * c + r];
        }
        const double aspect = layer->getPixelAspectRatio() > 0 ? layer->getPixelAspectRatio() : 1.0;
        const std::vector<KWVector2<double>> points =
            widthIndicatorPoints(_mouseMovedInPlane, preferences->getStrokeWidth(), aspect);
        std::vector<KWVector2<double>> inView;
        inView.reserve(points.size());
        for (const KWVector2<double>& p : points) {
            // The points lie at z = 0, so the third column plays no part. Dividing by w applies
            // the perspective; a w of zero leaves the values undivided.
            const double x = toView(0, 0) * p.x + toView(0, 1) * p.y + toView(0, 3);
            const double y = toView(1, 0) * p.x + toView(1, 1) * p.y + toView(1, 3);
            const double w = toView(3, 0) * p.x + toView(3, 1) * p.y + toView(3, 3);
            inView.emplace_back(w != 0 ? x / w : x, w != 0 ? y / w : y);
        }
        std::vector<QVOSCSegment> segments;
        segments.reserve(inView.size());
        // The modulo joins point 127 back to point 0, which closes the ring.
        for (std::size_t k = 0; k < inView.size(); ++k)
            segments.emplace_back(inView[k], inView[(k + 1) % inView.size()]);
        gl.loadIdentity();
        const ui::Color c = ContextSpecificAdditions::qvFreeHandSplineToolStrokeWidthOSCColor();
        QVGLOSCLines(segments, QVOSCColor{static_cast<float>(c.red), static_cast<float>(c.green),
                                          static_cast<float>(c.blue), static_cast<float>(c.alpha)});
    }
    // The mode is chosen again so that the pop surely undoes the push made on the modelview stack
    // above.
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.popMatrix();
}
