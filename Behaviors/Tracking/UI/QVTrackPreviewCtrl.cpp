/*
 * Shows a magnified area around the selected track and turns pointer drags in it into edits of
 * that track. The controller keeps the track, the time and the pattern mode; drawImage fetches the
 * bitmap with its box and position only while _dirty is set. The view reads these from the
 * controller, both to draw and to convert view points into source pixels. On a press the view
 * opens an undo capture on the scene, each move writes to the tracker through the controller and
 * posts 0x4, and the release closes the capture and posts 0x8.
 */
#include "QVTrackPreviewCtrl.h"

#include "MagnifyProgram.h"

#include <Behaviors/Tracking/QVClassicTracker.h>
#include <Behaviors/Tracking/QVTrack.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/ContextSpecificAdditions.h>

#include <kernwell/KWBitmap.h>
#include <Talvex/UI/KWImageForResource.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/Log.h>
#include <ui/NibRegistry.h>
#include <ui/Painter.h>

#include <cmath>

namespace {
constexpr std::uint32_t kPreviewOption = 0x80000;

/// A non-HUD build context for the core framework's bundle.
YNBuildContext* previewContext()
{
    static YNBuildContext* const context = new YNBuildContext(false, KWString(QVTalvexBundleID()));
    return context;
}

/// The row: the border over the whole frame, the OpenGL view 2 points
/// inside it.
void registerTrackPreviewNib()
{
    if (ui::NibRegistry::contains(QVTrackPreviewCtrl::kNib))
        return;
    ui::NibRegistry::registerBuilder<QVTrackPreviewCtrl>(QVTrackPreviewCtrl::kNib, [](QVTrackPreviewCtrl& owner) {
        const ui::Rect frame(0, 0, 180, 132);
        owner._pNibView = std::make_shared<ui::View>(frame);
        owner._pBorderView = std::make_shared<QVTrackPreviewBorderView>(frame);
        // In the 180 by 132 frame this leaves 176 by 128 points for the image.
        owner._pImageView = std::make_shared<QVTrackPreview>(
            &owner, ui::Rect(2, 2, frame.width() - 4, frame.height() - 4));
        owner._pNibView->addSubview(owner._pBorderView);
        owner._pNibView->addSubview(owner._pImageView);
    });
}

bool previewKeyedAt(QVChannelPosition3D* channel, const CMTime& local)
{
    // Only the x curve is asked, so a key on y alone does not count.
    return channel && channel->getX().hasKeypointAt(local);
}
} // namespace

QVTrackPreviewCtrl::QVTrackPreviewCtrl(QVClassicTracker* tracker, const CMTime& time)
    : QVViewController(tracker ? tracker->getRootFolder() : nullptr, previewContext()),
      _tracker(tracker),
      _time(time)
{
    if (_tracker) {
        // When several tracks are selected, the first one in the tracker's list is shown.
        const std::vector<QVTrack*> selected = _tracker->getSelectedTracks();
        _track = selected.empty() ? nullptr : selected.front();
    }
    registerTrackPreviewNib();
    if (ui::NibRegistry::load(kNib, *this) && _pNibView) {
        setView(_pNibView);
        encloseViewInBox();
    } else {
        rt::Log::error("Unable to load nib");
    }
}

QVTrackPreviewCtrl::~QVTrackPreviewCtrl()
{
    // The image view is shared and may outlive the row. With its controller null, canDrag refuses
    // drags and draw only clears.
    if (_pImageView)
        _pImageView->setController(nullptr);
}

void QVTrackPreviewCtrl::redisplay()
{
    if (_pImageView)
        _pImageView->setNeedsDisplay();
}

void QVTrackPreviewCtrl::setTrack(QVTrack* track)
{
    // Setting the same track again leaves the bitmap valid and costs no new fetch.
    if (track != _track)
        _dirty = true;
    _track = track;
}

std::int32_t QVTrackPreviewCtrl::getTrackSize() const
{
    return _track && _tracker ? _tracker->getTrackPatternSize(_track, _time) : 0;
}

void QVTrackPreviewCtrl::setTrackSize(std::int32_t size)
{
    _dirty = true;
    if (_track && _tracker)
        _tracker->setTrackPatternSize(_track, _time, size);
    redisplay();
}

void QVTrackPreviewCtrl::setTrackPos(const KWVector2<double>& position)
{
    // Marks the bitmap stale but does not fetch it: getTrackPos keeps returning the old position
    // until drawImage has run.
    _dirty = true;
    if (!_track || !_tracker)
        return;
    // Keys are looked up in the tracker's local time, while the setters below take _time
    // unshifted. With _time at 5 s and a root offset of 2 s, the lookup is at 3 s.
    const CMTime local = CMTimeSubtract(_time, _tracker->getRootOffset());
    KWVector2<double> p = position;
    // The order sets the priority: a keyed result offset wins over a keyed result. The track's own
    // position is written when neither has a key here, or whenever the pattern is displayed.
    if (previewKeyedAt(_tracker->getTrackResultOffsetChan(_track), local) && !_displayPattern)
        _tracker->setTrackResultOffset(_track, _time, p, true);
    else if (previewKeyedAt(_tracker->getTrackResultChan(_track), local) && !_displayPattern)
        _tracker->setTrackResultPosition(_track, _time, p, true);
    else
        _tracker->setTrackPosition(_track, _time, p, true, false);
    redisplay();
}

QVObjectManipulator* QVTrackPreviewCtrl::getObjectManipulator() const
{
    return _tracker && _tracker->getRootFolder() ? _tracker->getRootFolder()->getObjectManipulator() : nullptr;
}

QVScene* QVTrackPreviewCtrl::scene() const
{
    QVObjectManipulator* object = getObjectManipulator();
    return object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
}

void QVTrackPreviewCtrl::drawImage()
{
    if (!_dirty)
        return;
    // One call fills the bitmap, _box and _pos, so the three belong together. Without a track only
    // the bitmap is dropped and the other two keep old values, which is why canDrag and draw test
    // the bitmap first.
    if (_tracker && _track)
        _bitmap = _tracker->getTrackSearchBitmap(_track, _time, _box, _pos, true, true, _displayPattern);
    else
        _bitmap.reset();
    _dirty = false;
}

void QVTrackPreviewCtrl::displayModeCheck()
{
    if (!_track || !_tracker)
        return;
    // Bit 0 of the track's flags selects the pattern display. A change of mode also takes a new
    // time from the delegate, or zero without one, before the next fetch.
    const bool bit = (_tracker->getTrackFlags(_track) & 1u) != 0;
    if (bit == _displayPattern)
        return;
    _dirty = true;
    QVViewCtlrDelegate* d = delegate();
    _time = d ? d->currentTimeForChannel(_tracker->getRootFolder()) : kCMTimeZero;
    _displayPattern = bit;
}

void QVTrackPreviewCtrl::update()
{
    // Fetches only if the mode check itself made the bitmap stale; a bitmap that was stale before
    // is left to the next drawImage call.
    const bool before = _dirty;
    displayModeCheck();
    if (_dirty && !before)
        drawImage();
    redisplay();
}

void QVTrackPreviewCtrl::notify(std::uint32_t flags)
{
    displayModeCheck();
    // The groups are tested in order. 0x20 refreshes a stale bitmap and carries on; 0x1 or 0x2
    // takes the delegate's time and hides 0x4 and 0x8; flags with none of these return early. So
    // 0x5 takes the first branch below, 0x8000C the second, and 0x8000 neither.
    if (flags & 0x20) {
        drawImage();
        update();
    }
    if (flags & 0x3) {
        if (QVViewCtlrDelegate* d = delegate())
            _time = d->currentTimeForChannel(channel());
        _dirty = true;
    } else if (flags & 0xC) {
        if (_tracker) {
            // The edit may have changed the selection or removed the shown track, so the pointer
            // is taken afresh from the tracker.
            const std::vector<QVTrack*> selected = _tracker->getSelectedTracks();
            setTrack(selected.empty() ? nullptr : selected.front());
        }
        QVScene* s = scene();
        if (s && _track && _tracker) {
            // The row follows the scene's time when the track or its results
            // were edited elsewhere.
            _time = s->getCurrentTime();
            _dirty = true;
        }
    } else {
        return;
    }
    drawImage();
    redisplay();
}

void QVTrackPreviewCtrl::postNotification(std::uint32_t flags)
{
    _lastPosted = flags;
    // Goes straight to the scene and not through the base class; without a scene the flags are
    // only recorded.
    if (QVScene* s = scene())
        s->postNotification(flags);
}

// --- The view ------------------------------------------------------------------------------

QVTrackPreview::QVTrackPreview(QVTrackPreviewCtrl* controller, const ui::Rect& frame)
    : ui::GLView(frame), _controller(controller)
{
}

QVTrackPreview::~QVTrackPreview() = default;

void QVTrackPreview::setBoundsSize(double width, double height)
{
    const ui::Rect f = frame();
    setFrame(ui::Rect(f.minX(), f.minY(), width, height));
}

double QVTrackPreview::zoom() const
{
    const KWRect<double> box = _controller ? _controller->getTrackBox() : KWRect<double>();
    // The view spans the box less 2 pixels: a box 66 wide in a 176-point view gives 176 / 64 =
    // 2.75. Before the first fetch the box is -1 wide and the result is negative.
    return bounds().width() / (box.width - 2.0);
}

KWVector2<double> QVTrackPreview::pointOf(const ui::Event& e) const
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const ui::Rect b = bounds();
    return KWVector2<double>(p.x - b.minX(), p.y - b.minY());
}

void QVTrackPreview::mouseDown(const ui::Event& e)
{
    mouseDown(pointOf(e), e.modifierFlags);
    setNeedsDisplay();
}

void QVTrackPreview::mouseDragged(const ui::Event& e)
{
    mouseDragged(pointOf(e));
    setNeedsDisplay();
}

void QVTrackPreview::mouseUp(const ui::Event&)
{
    mouseUp();
    setNeedsDisplay();
}

void QVTrackPreview::prepareGL()
{
    namespace GLenums = Rasterine::GLenums;
    Rasterine::GL gl;
    // draw enables blending but sets no factors, so it depends on the ones chosen here.
    gl.blendFunc(GLenums::kSrcAlpha, GLenums::kOneMinusSrcAlpha);
    const ui::Color c = ContextSpecificAdditions::qvTrackPreviewDefaultColor();
    gl.color4f(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

void QVTrackPreview::drawGL()
{
    namespace GLenums = Rasterine::GLenums;
    Rasterine::GL gl;
    const ui::Rect b = bounds();
    gl.viewport(0, 0, pixelWidth(), pixelHeight());
    gl.matrixMode(GLenums::kProjection);
    gl.loadIdentity();
    gl.ortho(0.0, b.width(), 0.0, b.height(), -1.0, 1.0);
    gl.matrixMode(GLenums::kModelview);
    gl.loadIdentity();
    const ui::Color c = ContextSpecificAdditions::qvTrackPreviewDefaultColor();
    // This only sets the colour, and draw does the clearing with it. Alpha is fixed at 1 because
    // the view reports itself opaque.
    gl.clearColor(float(c.red), float(c.green), float(c.blue), 1.0f);
    draw(b.width(), b.height());
    gl.flush();
    ++_framesDrawn;
}

bool QVTrackPreview::canDrag() const
{
    if (!_controller || !_controller->bitmap())
        return false;
    // A preview squeezed below one point has no zoom to divide a pointer
    // move by: a drag there would write NaN or infinity into the track.
    const double width = bounds().width(), height = bounds().height();
    // Written as a negated >= so that a NaN size is refused too; a plain < 1.0 would let it
    // through.
    if (!(width >= 1.0) || !(height >= 1.0))
        return false;
    const KWRect<double> box = _controller->getTrackBox();
    // A box of exactly 2 divides by zero and gives infinity, and a smaller one, such as the
    // initial -1, gives a negative zoom. Both are refused.
    const double zx = width / (box.width - 2.0), zy = height / (box.height - 2.0);
    return std::isfinite(zx) && std::isfinite(zy) && zx > 0.0 && zy > 0.0;
}

void QVTrackPreview::mouseDown(const KWVector2<double>& point, std::uint32_t flags)
{
    if (!canDrag())
        return;
    _mouseOrigin = _lastMousePos = point;
    // Option is read at the press alone, so letting go of it in mid-drag does not turn a resize
    // into a move.
    _zoom = (flags & kPreviewOption) != 0;
    if (QVScene* s = _controller->scene()) {
        s->startCaptureModifiedChannels(QVLocalizedString(KWString("Undo Tracker Set Position")));
        // Remembers that a capture was really opened, so that mouseUp does not close one after a
        // refused press or without a scene.
        _capturing = true;
    }
}

void QVTrackPreview::mouseDragged(const KWVector2<double>& p)
{
    if (!canDrag())
        return;
    const KWVector2<double> pos = _controller->getTrackPos();
    const KWRect<double> box = _controller->getTrackBox();
    const KWVector2<double> d(p.x - _lastMousePos.x, p.y - _lastMousePos.y);
    const double zx = bounds().width() / (box.width - 2.0), zy = bounds().height() / (box.height - 2.0);
    // A resize uses the horizontal move alone, doubled: at a zoom of 2.75, 11 points to the right
    // add 2 * 11 / 2.75 = 8, and the cast drops any fraction. A move subtracts in x but adds in y:
    // 11 points right take 4 from x, and 11 points up add 4 to y.
    if (_zoom)
        _controller->setTrackSize(std::int32_t(double(_controller->getTrackSize()) + 2.0 * d.x / zx));
    else
        _controller->setTrackPos(KWVector2<double>(pos.x - d.x / zx, pos.y + d.y / zy));
    // The next move is measured from here and not from _mouseOrigin, because this step has already
    // been written to the track.
    _lastMousePos = KWVector2<double>(_lastMousePos.x + d.x, _lastMousePos.y + d.y);
    _controller->postNotification(0x4);
}

void QVTrackPreview::mouseUp()
{
    // canDrag is not asked here: a capture opened at the press must be closed even if the bitmap
    // has gone or the view has been squeezed since.
    if (_capturing) {
        if (QVScene* s = _controller ? _controller->scene() : nullptr)
            s->endCaptureModifiedChannels();
        _controller->postNotification(0x8);
        _capturing = false;
    }
    _zoom = false;
}

void QVTrackPreview::draw(double W, double H)
{
    namespace GLenums = Rasterine::GLenums;
    Rasterine::GL gl;
    // Clearing comes before the early returns, so a preview with nothing to show is blank and does
    // not keep the last image.
    gl.clear(GLenums::kColorBufferBit);
    const std::shared_ptr<KWBitmap> bitmap = _controller ? _controller->bitmap() : nullptr;
    auto* behavior = _controller ? dynamic_cast<QVBehavior*>(_controller->getObjectManipulator()) : nullptr;
    if (!bitmap || !bitmap->getData() || !behavior || !behavior->isSelected())
        return;
    const KWRect<double> box = _controller->getTrackBox();
    const KWVector2<double> pos = _controller->getTrackPos();
    const int bw = bitmap->getWidth(), bh = bitmap->getHeight();
    const double zoom = W / (box.width - 2.0);
    // Repeats the size checks of canDrag, as the divisions below need them, and returns before any
    // state has been pushed.
    if (!(W >= 1.0) || !(H >= 1.0) || !std::isfinite(zoom) || zoom <= 0.0 || !std::isfinite(H / (box.height - 2.0)))
        return;
    // From here to popAttrib there must be no early return: the attributes and the three matrix
    // stacks are restored only by the matching pops at the end.
    gl.pushAttrib(GLenums::kTextureBit | GLenums::kEnableBit);
    gl.enable(GLenums::kBlend);
    gl.matrixMode(GLenums::kTexture);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.matrixMode(GLenums::kProjection);
    gl.pushMatrix();
    gl.matrixMode(GLenums::kModelview);
    gl.pushMatrix();

    unsigned name = 0;
    gl.genTextures(1, &name);
    // Rectangle textures take coordinates in pixels instead of 0 to 1, which the shift by bh and
    // the scaling by zoom below rely on.
    gl.enable(GLenums::kTextureRectangle);
    gl.bindTexture(GLenums::kTextureRectangle, name);
    gl.texParameteri(GLenums::kTextureRectangle, GLenums::kTextureMagFilter, int(GLenums::kNearest));
    gl.texParameteri(GLenums::kTextureRectangle, GLenums::kTextureMinFilter, int(GLenums::kNearest));
    // The search bitmap's rows are R, G, B, A bytes: the same layout as
    // 8-8-8-8 reversed components on our little-endian machines.
    gl.pixelStorei(GLenums::kUnpackRowLength, int(bitmap->getBytesPerRow() / 4));
    gl.texImage2D(GLenums::kTextureRectangle, 0, int(GLenums::kRGBA), bw, bh, 0, GLenums::kRGBA,
                  GLenums::kUnsignedByte, bitmap->getData());
    // Pixel storage is client state that popAttrib does not restore, so it is reset by hand. The
    // row length counts pixels, hence the division by 4 above: 1040 bytes make 260 pixels.
    gl.pixelStorei(GLenums::kUnpackRowLength, 0);

    // Offsets in view points from the centre of the box, plus one source pixel for the edge that
    // is cut off. With the track at the centre and a zoom of 2.75 on both axes, tx and ty are both
    // 2.75.
    const double tx = zoom * (pos.x - (box.x + box.width / 2.0) + 1.0);
    const double ty = -(pos.y - (box.y - box.height / 2.0) - 1.0) * H / (box.height - 2.0);
    gl.matrixMode(GLenums::kTexture);
    // The calls act on a coordinate in reverse order: add the offset, divide by zoom, flip y, then
    // shift by the height. With bh 66, ty 2.75 and zoom 2.75, y = 0 becomes 1 and lands at 66 - 1
    // = 65.
    gl.translated(0.0, double(bh), 0.0);
    gl.scaled(1.0, -1.0, 1.0);
    gl.scaled(1.0 / zoom, 1.0 / zoom, 1.0 / zoom);
    gl.translated(tx, ty, 0.0);
    gl.matrixMode(GLenums::kModelview);

    const Rasterine::ProgramHandle program = MagnifyProgram::instance();
    Rasterine::Program::useSampler(gl, program, "texture", 0);
    gl.uniform1f(program.uniformLocation(gl, "scale"), float(zoom));
    gl.begin(GLenums::kQuads);
    gl.vertex2d(0.0, 0.0);
    gl.vertex2d(W, 0.0);
    gl.vertex2d(W, H);
    gl.vertex2d(0.0, H);
    gl.end();
    // Returns to the fixed pipeline, so the cross takes its colour from color4f and not from the
    // magnifier.
    gl.useProgram(0);
    gl.bindTexture(GLenums::kTextureRectangle, 0);
    gl.disable(GLenums::kTextureRectangle);

    // The cross.
    const ui::Color cross = ContextSpecificAdditions::qvTrackPreviewOutlineColor();
    gl.color4f(float(cross.red), float(cross.green), float(cross.blue), float(cross.alpha));
    gl.enable(GLenums::kLineSmooth);
    gl.begin(GLenums::kLines);
    gl.vertex2d(W / 2.0 - 5.0, H / 2.0);
    gl.vertex2d(W / 2.0 + 5.0, H / 2.0);
    gl.vertex2d(W / 2.0, H / 2.0 - 5.0);
    gl.vertex2d(W / 2.0, H / 2.0 + 5.0);
    gl.end();

    // Each pass that gets this far makes and deletes its own texture, so none can go stale when
    // the bitmap changes.
    gl.deleteTextures(1, &name);
    gl.popAttrib();
    gl.matrixMode(GLenums::kTexture);
    gl.popMatrix();
    gl.matrixMode(GLenums::kProjection);
    gl.popMatrix();
    gl.matrixMode(GLenums::kModelview);
    gl.popMatrix();
}

// --- The border ----------------------------------------------------------------------------

void QVTrackPreviewBorderView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    _drewBorder = QVTrackPreview::drawsBorderFor(dirty.height());
    if (!_drewBorder)
        return;
    // Loaded by the first pass that draws and then kept. The border is drawn over the full bounds,
    // even when the dirty part is smaller.
    static const ui::Image border = KWImageForResource("M_Inspector_Gradient-Border");
    painter.drawImage(border, bounds());
}
