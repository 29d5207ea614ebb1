#include <Behaviors/Simulation/UI/QVVelocityHUDController.h>

#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>

#include <algorithm>
#include <cmath>

namespace {

/// The dial's full radius: the speed shown at its edge (the HUD's range
/// slider sets it in the full HUD).
constexpr double kVelocityDialRange = 1000;

} // namespace

QVVelocityHUDController::QVVelocityHUDController(std::vector<QVChannel3D*> channels, QVDocument* document)
    : _channels(std::move(channels)), _document(document),
      _view(std::make_shared<QVVelocityView>(ui::Rect(0, 0, 120, 120)))
{
    _view->setController(this);
    _view->setMaxValue(kVelocityDialRange);
    update();
}

QVVelocityHUDController::~QVVelocityHUDController() { _view->setController(nullptr); }

void QVVelocityHUDController::update()
{
    if (_channels.empty() || !_channels.front())
        return;
    QVChannel3D& c = *_channels.front();
    const KWVector3<double> v(c.getX().getValueAsDouble(CMTime{}), c.getY().getValueAsDouble(CMTime{}),
                              c.getZ().getValueAsDouble(CMTime{}));
    const double length = v.length();
    if (length > _view->maxValue())
        _view->setMaxValue(length);
    _view->setVelocity(&v);
}

void QVVelocityHUDController::beginChanges()
{
    if (_depth++ == 0 && _document && !_channels.empty() && _channels.front())
        _document->startCaptureModifiedChannels(_channels.front()->getName());
}

void QVVelocityHUDController::endChanges()
{
    if (_depth == 0)
        return;
    if (--_depth == 0 && _document && !_channels.empty()) {
        _document->endCaptureModifiedChannels();
        _document->postNotification(0x8);
    }
}

void QVVelocityHUDController::setVelocity(const KWVector3<double>* velocity, bool)
{
    if (!velocity)
        return;
    const bool own = _depth == 0;
    if (own)
        beginChanges();
    for (QVChannel3D* c : _channels) {
        if (!c)
            continue;
        if (_document)
            _document->willModifyChannel(c, 0);
        c->getX().setValue(CMTime{}, velocity->x, true);
        c->getY().setValue(CMTime{}, velocity->y, true);
        c->getZ().setValue(CMTime{}, velocity->z, true);
    }
    if (own)
        endChanges();
}
