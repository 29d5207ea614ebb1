#include <paramlink/QVChannelPosition3D.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveData.h>
#include <paramlink/QVFactoryIDs.h>
#include <paramlink/QVSplinePath.h>

#include <algorithm>

const KWUUID QVChannelPosition3D::kFactoryID = QVFactoryIDs::kChannelPosition3D;
const KWUUID QVChannelPosition3D::kFactoryParentID = QVFactoryIDs::kChannel3D;

QVChannelFactory* getQVChannelPosition3D_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelPosition3D>::getInstance();
}

QVChannelPosition3D::QVChannelPosition3D(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                         std::uint64_t flags, std::uint32_t components, const QVChannelImpl* impl,
                                         const QVChannelInfo* info)
    : QVChannel3D(getQVChannelPosition3D_FactoryBase(), name, parent, id, flags, components, impl, info)
{
}

QVChannelPosition3D::QVChannelPosition3D(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                         std::uint32_t id, std::uint64_t flags, std::uint32_t components,
                                         const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel3D(factory, name, parent, id, flags, components, impl, info)
{
}

QVChannelPosition3D::QVChannelPosition3D(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannel3D(factory, name, nullptr, id, 0)
{
}

QVChannelPosition3D::QVChannelPosition3D(const QVChannelPosition3D& other, QVChannelFolder* parent)
    : QVChannel3D(other, parent),
      _showsMotionPath(other._showsMotionPath)
{
}

QVChannelPosition3D::~QVChannelPosition3D() = default;

QVChannelBase* QVChannelPosition3D::clone() const
{
    return new QVChannelPosition3D(*this, nullptr);
}

void QVChannelPosition3D::setPosition(const CMTime& t, double x, double y, double z, bool userEdit)
{
    setValue(t, x, y, z, userEdit);
}

void QVChannelPosition3D::offsetPosition(double dx, double dy, double dz, const CMTime& t, bool userEdit)
{
    // The curves' values, not the chain's: an offset moves the animation the
    // behaviours start from.
    const double x = getX().getCurveValue(t);
    const double y = getY().getCurveValue(t);
    const double z = getZ().getCurveValue(t);
    setValue(t, x + dx, y + dy, z + dz, userEdit);
}

// ---- Parametric paths -----------------------------------------------------------------------------------------

double QVChannelPosition3D::getParametricRange() const
{
    CMTime last = kCMTimeZero;
    return getX().getCurve()->getKeyframeMaxTime(last) ? CMTimeGetSeconds(last) : 0.0;
}

std::shared_ptr<const QVSplinePath> QVChannelPosition3D::getSplinePath() const
{
    std::shared_ptr<const QVCurveData> x = getX().getCurve()->snapshot();
    std::shared_ptr<const QVCurveData> y = getY().getCurve()->snapshot();
    std::shared_ptr<const QVCurveData> z = getZ().getCurve()->snapshot();
    std::shared_ptr<const QVSplinePath> path = _splinePath.load(std::memory_order_acquire);
    if (path && path->isBuiltFrom(x.get(), y.get(), z.get()))
        return path;
    // Two threads may measure the same state at once; either result will do.
    path = std::make_shared<const QVSplinePath>(std::move(x), std::move(y), std::move(z));
    _splinePath.store(path, std::memory_order_release);
    return path;
}

double QVChannelPosition3D::getLength(const CMTime& /*t*/) const { return getSplinePath()->getLength(); }

bool QVChannelPosition3D::getPositionReparametrizedWithRange(const CMTime& /*t*/, double distance, double& x,
                                                             double& y, double& z, double& parameter) const
{
    const std::shared_ptr<const QVSplinePath> path = getSplinePath();
    if (getX().getNumberOfKeyframes() < 2)
        return false;
    parameter = path->getParameterAtLength(std::clamp(distance, 0.0, path->getLength()));
    path->getPoint(parameter, x, y, z);
    return true;
}

void QVChannelPosition3D::reparametrizeChannel()
{
    _splinePath.store(nullptr, std::memory_order_release);
    getSplinePath();
}

bool QVChannelPosition3D::closeParametricCurve()
{
    if (getX().getNumberOfKeyframes() < 2)
        return false;
    const bool x = getX().closeParametricCurve();
    const bool y = getY().closeParametricCurve();
    const bool z = getZ().closeParametricCurve();
    return x && y && z;
}
