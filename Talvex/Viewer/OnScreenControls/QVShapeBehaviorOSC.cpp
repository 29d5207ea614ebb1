#include <Talvex/Viewer/OnScreenControls/QVShapeBehaviorOSC.h>

#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <paramlink/QVChannelBase.h>
#include <ui/Menu.h>

#include <cmath>

QV_REGISTER_CANVAS_CLASS(QVShapeBehaviorOSC);

QVShapeBehaviorOSC::QVShapeBehaviorOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                       QVChannelBase* channel)
    : QVRotoshapeOnscreenControl(host, view, object, nullptr)
{
    _drawTangents = false;
    if (channel)
        if (QVObjectManipulator* root = channel->getObjectManipulator())
            _behaviorID = root->getInstanceID();
    if (auto* behavior = dynamic_cast<QVShapeBehavior*>(channel ? channel->getObjectManipulator() : nullptr))
        if (QVRotoshape* shape = behavior->getRotoshape()) {
            setRotoshape(shape);
            if (auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate))
                delegate->setChannel(shape->getRootChannel());
        }
}

QVShapeBehaviorOSC::~QVShapeBehaviorOSC() = default;

QVShapeBehavior* QVShapeBehaviorOSC::getBehavior() const
{
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    return delegate && _behaviorID ? dynamic_cast<QVShapeBehavior*>(delegate->getObjectFromId(_behaviorID)) : nullptr;
}

QVRotoshape* QVShapeBehaviorOSC::getRotoshapeObj() const
{
    QVShapeBehavior* behavior = getBehavior();
    return behavior ? behavior->getRotoshape() : nullptr;
}

bool QVShapeBehaviorOSC::isVertexSelected(std::size_t index) const
{
    QVShapeBehavior* behavior = getBehavior();
    return behavior && behavior->isVertexAffectedByBehavior(static_cast<int>(index));
}

std::uint32_t QVShapeBehaviorOSC::tipDirection(double dx, double dy)
{
    const double a = std::atan2(dy, dx);
    const double p = M_PI / 8;
    if (a > -p && a < p)
        return 0x123;
    if (a >= p && a < 3 * p)
        return 0x121;
    if (a >= 3 * p && a < 5 * p)
        return 0x131;
    if (a >= 5 * p && a < 7 * p)
        return 0x111;
    if (a >= 7 * p || a <= -7 * p)
        return 0x113;
    if (a > -7 * p && a <= -5 * p)
        return 0x112;
    if (a > -5 * p && a <= -3 * p)
        return 0x132;
    return 0x122;
}

std::int32_t QVShapeBehaviorOSC::hitCheck(const ui::Event& e)
{
    QVShapeBehavior* behavior = getBehavior();
    QVRotoshape* shape = getRotoshapeObj();
    if (!behavior || !shape || !behavior->shouldDisplayDefaultOSC()) {
        _currentSelection.clear();
        return _activePart = 0;
    }
    if (_shape != shape)
        setRotoshape(shape);
    QVRotoshapeOnscreenControl::hitCheck(e);
    _activePart = 0;
    if (!_currentSelection.empty()) {
        const std::int32_t kind = _currentSelection.front().kind;
        _activePart = kind == QVShapeOnScreenSelection::kControlPoint ? 1 : (kind >= 2 && kind <= 6 ? 6 : 0);
    }
    return _activePart;
}

void QVShapeBehaviorOSC::mouseDown(const ui::Event& e)
{
    QVShapeBehavior* behavior = getBehavior();
    QVRotoshape* shape = getRotoshapeObj();
    if (!behavior || !shape)
        return;
    hitCheck(e);
    if (!_currentSelection.empty() && _currentSelection.front().kind == QVShapeOnScreenSelection::kControlPoint) {
        const int index = static_cast<int>(_currentSelection.front().index);
        if (_delegate) {
            const KWVector2<double> centre = shape->getShape().getRecentringTranslation();
            const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
            _tipDirection = tipDirection(film.x - std::floor(centre.x + 0.5 + 0.0000001),
                                         film.y - std::floor(centre.y + 0.5 + 0.0000001));
        }
        if (behavior->isVertexAffectedByBehavior(index))
            behavior->removeAffectedVertex(index);
        else
            behavior->addAffectedVertex(index);
    }
    // A hit that is not a vertex selects nothing.
    _currentSelection.clear();
    _mouseWasDragged = false;
}

void QVShapeBehaviorOSC::mouseUp(const ui::Event&)
{
    if (!getBehavior() || !getRotoshapeObj())
        return;
    if (_delegate)
        _delegate->notifyChangeDone();
    _currentSelection.clear();
    _startDrag = false;
    _mouseWasDragged = false;
}

bool QVShapeBehaviorOSC::selectAllVertices()
{
    QVShapeBehavior* behavior = getBehavior();
    if (!behavior)
        return false;
    behavior->addAllAffectedVertices();
    return true;
}

bool QVShapeBehaviorOSC::selectNoVertices()
{
    QVShapeBehavior* behavior = getBehavior();
    if (!behavior)
        return false;
    behavior->resetAffectedVertices();
    return true;
}

void QVShapeBehaviorOSC::draw()
{
    QVShapeBehavior* behavior = getBehavior();
    if (behavior && behavior->shouldDisplayDefaultOSC())
        QVRotoshapeOnscreenControl::draw();
}

std::shared_ptr<ui::Menu> QVShapeBehaviorOSC::menuForEvent(const ui::Event&) { return std::make_shared<ui::Menu>(); }
