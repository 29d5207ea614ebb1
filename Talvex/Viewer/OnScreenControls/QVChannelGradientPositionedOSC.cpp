/*
 * Draws the two points of each placed gradient as handles and turns drags on them into new channel
 * values. The constructor collects references once; gradientAt resolves them at each use. draw
 * gives each handle a part number, and mouseDown and menuForEvent work back from _activePart to
 * the gradient and its end. mouseDown stores the point, the pointer and the local-to-film matrix,
 * mouseDragged computes each new value from those, and mouseUp closes the undo capture.
 */
#include <Talvex/Viewer/OnScreenControls/QVChannelGradientPositionedOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVChannelPositionOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/detail/QVPlaneMapping.h>

#include <handlewick/HKDrawing.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelRef.h>

#include <ui/Event.h>
#include <ui/Menu.h>

// The gradient components of behaviours and effects make this class.
static const bool QVChannelGradientPositionedOSC_canvasClassRegistered = [] {
    // The constant is there for its initialiser: the maker and the validator are registered under
    // the same name during static initialisation.
    QVRegisterCanvasClass("QVChannelGradientPositionedOSC",
                          [](QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host, HKViewDelegate* view,
                             HKObjectDelegate* object) -> std::unique_ptr<QVUIObject> {
                              return std::make_unique<QVChannelGradientPositionedOSC>(host, view, object, channel);
                          });
    QVRegisterCanvasClassValidator("QVChannelGradientPositionedOSC", [](QVChannelBase* channel, HKObjectDelegate*) {
        return QVChannelGradientPositionedOSC::validate(channel);
    });
    return true;
}();

namespace {

/// Handle radius and pick square, in view pixels.
constexpr double kHandleRadius = 4.0;
// Half the side: the square is 12 pixels wide while the ring is 8 across, so a press just outside
// the ring still catches the handle.
constexpr double kPickHalf = 6.0;

QVChannel2D* pointChannel(QVChannelGradientPositioned& g, int end)
{
    return end == 0 ? &g.getStartChannel() : &g.getEndChannel();
}

} // namespace

QVChannelGradientPositionedOSC::QVChannelGradientPositionedOSC(HKHostDelegate* host, HKViewDelegate* view,
                                                               HKObjectDelegate* object, QVChannelBase* channel)
    : HKChannel(host, view, object, channel)
{
    findChannelGradientPositioned(channel, _pPositions, channel);
}

QVChannelGradientPositionedOSC::~QVChannelGradientPositionedOSC()
{
    // A control destroyed in the middle of a drag gets no mouseUp, so the capture opened by
    // mouseDown is closed here.
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
}

void QVChannelGradientPositionedOSC::findChannelGradientPositioned(
    QVChannelBase* folder, std::vector<std::unique_ptr<QVChannelRef>>& foundChannels, QVChannelBase* root)
{
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    if (!f)
        return;
    // The outermost call settles the root and hands it down, so references found in nested folders
    // are all made under the same channel.
    if (!root)
        root = folder;
    for (QVChannelBase* child : f->getChildren()) {
        // A hidden folder is skipped together with everything below it.
        if (!child || child->testFlag(kQVChannelFlagHidden))
            continue;
        if (dynamic_cast<QVChannelGradientPositioned*>(child))
            foundChannels.push_back(std::make_unique<QVChannelRef>(child, root));
        else
            findChannelGradientPositioned(child, foundChannels, root);
    }
}

bool QVChannelGradientPositionedOSC::hasChannelGradientPositioned(QVChannelBase* folder)
{
    // Uses the same search as the constructor, so validate says yes just when the constructor
    // would find something in the same folder.
    std::vector<std::unique_ptr<QVChannelRef>> found;
    findChannelGradientPositioned(folder, found);
    return !found.empty();
}

bool QVChannelGradientPositionedOSC::validate(QVChannelBase* channel) { return hasChannelGradientPositioned(channel); }

QVOSCObjectDelegate* QVChannelGradientPositionedOSC::delegate() const
{
    return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
}

QVChannelBase* QVChannelGradientPositionedOSC::referenceRoot() const
{
    QVOSCObjectDelegate* d = delegate();
    QVObjectManipulator* object = d ? d->getObjectManipulator() : nullptr;
    if (object)
        return object->getRootChannel();
    return _pChannelRef;
}

QVChannelGradientPositioned* QVChannelGradientPositionedOSC::gradientAt(int index) const
{
    // Null also covers an index out of range and a missing root, so each caller has to test the
    // result before use.
    if (index < 0 || index >= static_cast<int>(_pPositions.size()))
        return nullptr;
    QVChannelBase* root = referenceRoot();
    return root ? dynamic_cast<QVChannelGradientPositioned*>(_pPositions[static_cast<std::size_t>(index)]->getChannel(root))
                : nullptr;
}

bool QVChannelGradientPositionedOSC::shouldShowOSC() { return gradientAt(_movingIndex) != nullptr; }

void QVChannelGradientPositionedOSC::drawWithDrawProperties(const HKDrawProperties* props)
{
    // The call must stay qualified: a virtual call would land in renderWithDrawProperties, which
    // calls this method again, without end.
    HKChannel::renderWithDrawProperties(props);
}

void QVChannelGradientPositionedOSC::renderWithDrawProperties(const HKDrawProperties* props)
{
    drawWithDrawProperties(props);
}

bool QVChannelGradientPositionedOSC::pointToFilm(const KWVector2<double>& p, KWVector2<double>& film)
{
    KWMatrix44Tmpl<double> m;
    return QVChannelPositionPoints::localToFilm(delegate(), _viewDelegate, m) &&
           qvplanemapping::through(m, p.x, p.y, 0.0, film);
}

bool QVChannelGradientPositionedOSC::filmToPoint(const KWVector2<double>& film, KWVector2<double>& p)
{
    KWMatrix44Tmpl<double> m = _startLocalToFilm;
    // During a drag the test stops at _moving and m keeps the matrix of the press; otherwise
    // localToFilm replaces it with the current one. So the mapping cannot shift under the pointer
    // between two drag events.
    if (!_moving && !QVChannelPositionPoints::localToFilm(delegate(), _viewDelegate, m))
        return false;
    return qvplanemapping::fromPlane(m, 0.0, film.x, film.y, p.x, p.y);
}

void QVChannelGradientPositionedOSC::draw()
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !_viewDelegate)
        return;
    KWMatrix44Tmpl<double> filmToView;
    _viewDelegate->getFilmToView(filmToView);
    const CMTime t = d->getTime();
    // Part 0 is no handle. With _movingIndex 1 and _movingEnd 0 the lit part is 2 * 1 + 0 + 1 = 3,
    // and it stays lit through the drag whatever _activePart becomes.
    const int active = _moving ? 2 * _movingIndex + _movingEnd + 1 : _activePart;
    for (int i = 0; i < static_cast<int>(_pPositions.size()); ++i) {
        // Skipped gradients still use up their index, so the part numbers of the others do not
        // change when one is gone or hidden.
        QVChannelGradientPositioned* g = gradientAt(i);
        if (!g || g->hidesOnScreenControl())
            continue;
        KWVector2<double> view[2];
        bool placed = true;
        for (int end = 0; end < 2 && placed; ++end) {
            double x = 0, y = 0;
            pointChannel(*g, end)->getValue(t, x, y);
            KWVector2<double> film;
            placed = pointToFilm(KWVector2<double>(x, y), film) &&
                     qvplanemapping::through(filmToView, film.x, film.y, 0.0, view[end]);
        }
        // One end that cannot be mapped drops the whole gradient, its line included.
        if (!placed)
            continue;
        // The selecting pass draws only the pick squares. The line between them is left out, so it
        // cannot be picked.
        if (HKIsSelecting()) {
            for (int end = 0; end < 2; ++end) {
                loadName(static_cast<unsigned>(2 * i + end + 1));
                HKGLBox(view[end].x - kPickHalf, view[end].y - kPickHalf, view[end].x + kPickHalf,
                        view[end].y + kPickHalf, true);
            }
            continue;
        }
        QVGLOSCLine(view[0].x, view[0].y, view[1].x, view[1].y, std::nullopt, std::nullopt);
        for (int end = 0; end < 2; ++end) {
            const bool lit = active == 2 * i + end + 1;
            const QVOSCColor colour = lit ? QVOSCColor{1.0f, 0.8f, 0.0f, 1.0f} : QVOSCColor{1.0f, 1.0f, 1.0f, 1.0f};
            // The start point is a ring, the end point a ring round a dot.
            QVGLSmoothCircle(view[end].x, view[end].y, kHandleRadius, kHandleRadius, colour);
            if (end == 1)
                QVGLSmoothCircle(view[end].x, view[end].y, 1.5, 1.5, colour);
        }
    }
    // Takes the last handle's number off, so that what is drawn next does not answer to it.
    loadName(0);
}

void QVChannelGradientPositionedOSC::mouseDown(const ui::Event& e)
{
    QVOSCObjectDelegate* d = delegate();
    // The reverse of the numbering in draw: part 4 gives index (4 - 1) / 2 = 1 and end (4 - 1) % 2
    // = 1, the end point of the second gradient. Part 0 would also come out as index 0, because -1
    // / 2 rounds to 0, so _activePart > 0 is tested separately.
    const int index = (_activePart - 1) / 2;
    QVChannelGradientPositioned* g = _activePart > 0 ? gradientAt(index) : nullptr;
    if (_moving || !g || !_delegate || !QVChannelPositionPoints::localToFilm(d, _viewDelegate, _startLocalToFilm))
        return;
    _movingIndex = index;
    _movingEnd = (_activePart - 1) % 2;
    pointChannel(*g, _movingEnd)->getValue(d->getTime(), _pressPoint.x, _pressPoint.y);
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    _pressPointer = KWVector2<double>(film.x, film.y);
    // Opened only after the tests that can refuse the press, so an open capture always has _moving
    // set and mouseUp will close it.
    _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString("Undo Gradient Change")));
    _capturing = true;
    _moving = true;
}

void QVChannelGradientPositionedOSC::mouseDragged(const ui::Event& e)
{
    QVOSCObjectDelegate* d = delegate();
    // Looked up again for each event. When the gradient has gone the event is dropped but _moving
    // stays set, so mouseUp still ends the capture.
    QVChannelGradientPositioned* g = _moving ? gradientAt(_movingIndex) : nullptr;
    if (!g || !d)
        return;
    // The press point's film place moved by the pointer, back on the plane.
    KWVector2<double> startFilm;
    if (!qvplanemapping::through(_startLocalToFilm, _pressPoint.x, _pressPoint.y, 0.0, startFilm))
        return;
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    // The pointer's travel is added to the point's own film place, so a press beside the centre
    // does not make the handle jump. With the point at film (100, 50), a press at (103, 52) and
    // the pointer now at (113, 52), the target is (110, 50).
    const KWVector2<double> to(startFilm.x + film.x - _pressPointer.x, startFilm.y + film.y - _pressPointer.y);
    KWVector2<double> p;
    if (!filmToPoint(to, p))
        return;
    pointChannel(*g, _movingEnd)->setValue(d->getTime(), p.x, p.y);
    d->dirty();
    _delegate->notifyChangeDelta();
}

void QVChannelGradientPositionedOSC::mouseUp(const ui::Event&)
{
    if (!_moving)
        return;
    // Cleared before the notifications, so code they reach finds the drag over and filmToPoint
    // back on the current matrix.
    _moving = false;
    if (_capturing) {
        _capturing = false;
        _delegate->endCaptureModifiedChannels();
        _delegate->notifyChangeDone();
    }
}

std::shared_ptr<ui::Menu> QVChannelGradientPositionedOSC::menuForEvent(const ui::Event&)
{
    QVOSCObjectDelegate* d = delegate();
    // Decodes the part as mouseDown does, and gives no menu while a drag is under way.
    QVChannelGradientPositioned* g = _activePart > 0 && !_moving ? gradientAt((_activePart - 1) / 2) : nullptr;
    if (!d || !g)
        return nullptr;
    auto menu = std::make_shared<ui::Menu>(std::string());
    d->buildGradientPresetMenu(*menu, g);
    return menu->items().empty() ? nullptr : menu;
}
