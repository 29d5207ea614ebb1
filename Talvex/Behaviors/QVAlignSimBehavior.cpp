/*
 * Turns simulated bodies so that a chosen axis points along their motion. read samples the
 * channels into a Settings, target turns a velocity into the wanted orientation, and torque adds a
 * damped spring pull towards it. accumForces uses all three steps, while accumInitialValues writes
 * the target orientation straight into the state. Both exist for a single body and for an array,
 * and do nothing when the behavior is inactive or a velocity gives no direction.
 */
#include <Talvex/Behaviors/QVAlignSimBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulationState.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <typeinfo>

namespace {

// Rotation axes shorter than this count as having no length.
constexpr double kAsTiny = double(1e-7f);

KWVector3<double> asCross(const KWVector3<double>& a, const KWVector3<double>& b)
{
    return KWVector3<double>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Hamilton product: the result is the rotation b followed by a, so the order of the arguments
// matters.
KWQuat<double> asProduct(const KWQuat<double>& a, const KWQuat<double>& b)
{
    return KWQuat<double>(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
}

// A zero sign source gives the positive component, so that a half turn
// (all three sources zero) still has one answer.
double asSigned(double magnitude, double sign) { return sign < 0 ? -magnitude : magnitude; }

} // namespace

// The channel values at one time, read once so that an array pass does not sample them again for
// each element.
struct QVAlignSimBehavior::Settings {
    // False when the rotation axis choice is outside 0 to 2; target then gives no orientation.
    bool valid = false;
    // Zero on the rotation axis and one on the other two, to flatten the velocity into the plane
    // of rotation.
    KWVector3<double> mask;
    // Unit vector along the rotation axis.
    KWVector3<double> newZ;
    // Stays the identity when the axis choice is unknown, since calcReorientMatrix then writes
    // nothing.
    double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    bool invert = false;
    double spring = 0;
    double drag = 0;
};

QVAlignSimBehavior::QVAlignSimBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVReflexiveBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    // Starts at choice 2, which calcMaskVecAndNewZ reads as rotation about z.
    _rotationAxis = new QVChannelEnum(2, QVLocalizedString("Align Sim Behavior Rotation Axis Enum"),
                                      QVLocalizedString("Align Sim Behavior Rotation Axis"), root, kRotationAxisID, 0);
    _axis = new QVChannelEnum(0, QVLocalizedString("Align Sim Behavior Axis Enum"),
                              QVLocalizedString("Align Sim Behavior Axis"), root, kAxisID, 0);
    _invert = new QVChannelBool(false, QVLocalizedString("Align Sim Behavior Invert Axis"), root, kInvertAxisID, 0);
    _spring = new QVChannelDouble(100.0, QVLocalizedString("Align Sim Behavior Spring Coefficient"), root, kSpringID, 0);
    _spring->setSliderMax(500.0);
    _drag = new QVChannelDouble(15.0, QVLocalizedString("Align Sim Behavior Drag Coefficient"), root, kDragID, 0);
    _drag->setSliderMax(40.0);
}

QVAlignSimBehavior::QVAlignSimBehavior(QVAlignSimBehavior& source, std::uint32_t copyFlags)
    : QVReflexiveBehavior(source, copyFlags)
{
    QVChannelFolder* root = getRootChannel();
    // Finds the channels under this object's own root, so the copy does not point at the source's
    // channels.
    _rotationAxis = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kRotationAxisID));
    _axis = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kAxisID));
    _invert = dynamic_cast<QVChannelBool*>(root->getChildWithID(kInvertAxisID));
    _spring = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kSpringID));
    _drag = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kDragID));
    // A missing child or one of another type comes back null. Throwing here lets the other methods
    // use the pointers without a check.
    if (!_rotationAxis || !_axis || !_invert || !_spring || !_drag)
        throw std::bad_cast();
}

QVAlignSimBehavior::~QVAlignSimBehavior() = default;

QVBehavior& QVAlignSimBehavior::operator=(const QVBehavior& other)
{
    QVReflexiveBehavior::operator=(other);
    // Throws std::bad_cast when the other behavior is of a different type.
    const auto& source = dynamic_cast<const QVAlignSimBehavior&>(other);
    if (&source == this)
        return *this;
    _rotationAxis->assign(source._rotationAxis);
    _axis->assign(source._axis);
    _invert->assign(source._invert);
    _spring->assign(source._spring);
    _drag->assign(source._drag);
    return *this;
}

// Position is left alone: the methods below write torque and orientation, and just read the
// velocity.
bool QVAlignSimBehavior::affectsX() const { return false; }
bool QVAlignSimBehavior::affectsY() const { return false; }
bool QVAlignSimBehavior::affectsZ() const { return false; }
bool QVAlignSimBehavior::affectsRot() const { return true; }

// Leaves both outputs untouched for an unknown choice, which read marks as not valid.
void QVAlignSimBehavior::calcMaskVecAndNewZ(const CMTime& t, KWVector3<double>* mask, KWVector3<double>* newZ) const
{
    switch (_rotationAxis->getValueAsInt(t)) {
    case 0:
        *mask = KWVector3<double>(0, 1, 1), *newZ = KWVector3<double>(1, 0, 0);
        break;
    case 1:
        *mask = KWVector3<double>(1, 0, 1), *newZ = KWVector3<double>(0, 1, 0);
        break;
    case 2:
        *mask = KWVector3<double>(1, 1, 0), *newZ = KWVector3<double>(0, 0, 1);
        break;
    default:
        break;
    }
}

// Picks the turn that brings the chosen body axis onto the velocity direction. In each matrix the
// column of that axis is (1, 0, 0), so the product in target puts the direction into the same
// column of the result.
void QVAlignSimBehavior::calcReorientMatrix(const CMTime& t, double m[3][3]) const
{
    static constexpr double kY[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    static constexpr double kZ[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    static constexpr double kX[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int axis = _axis->getValueAsInt(t);
    const double(*from)[3] = axis == 0 ? kX : axis == 1 ? kY : axis == 2 ? kZ : nullptr;
    if (!from)
        return;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = from[r][c];
}

QVAlignSimBehavior::Settings QVAlignSimBehavior::read(const CMTime& t) const
{
    Settings s;
    const int rotationAxis = _rotationAxis->getValueAsInt(t);
    s.valid = rotationAxis >= 0 && rotationAxis <= 2;
    calcMaskVecAndNewZ(t, &s.mask, &s.newZ);
    calcReorientMatrix(t, s.r);
    s.invert = _invert->getValueAsDouble(t) != 0.0;
    s.spring = _spring->getValueAsDouble(t);
    s.drag = _drag->getValueAsDouble(t);
    return s;
}

// Answers false, with q untouched, when there is no direction to follow.
bool QVAlignSimBehavior::target(const Settings& s, const KWVector3<double>& velocity, KWQuat<double>* q)
{
    if (!s.valid)
        return false;
    // With rotation about z, a velocity of (3, 4, 5) becomes (3, 4, 0), and the unit direction
    // below is (0.6, 0.8, 0).
    KWVector3<double> v(velocity.x * s.mask.x, velocity.y * s.mask.y, velocity.z * s.mask.z);
    const double squared = v.x * v.x + v.y * v.y + v.z * v.z;
    // The limit applies to the squared length, so speeds below about 0.0003 are ignored. This also
    // keeps the division below away from zero.
    if (squared > -1e-7 && squared < 1e-7)
        return false;
    const double l = std::sqrt(squared);
    KWVector3<double> u(v.x / l, v.y / l, v.z / l);
    // The chosen axis then points against the motion.
    if (s.invert)
        u = KWVector3<double>(-u.x, -u.y, -u.z);
    // The mask made the direction perpendicular to newZ, so this is a unit vector too and the
    // three form a right-handed basis. For (0.6, 0.8, 0) about z it is (-0.8, 0.6, 0).
    const KWVector3<double> side = asCross(s.newZ, u);
    const double t[3][3] = {{u.x, side.x, s.newZ.x}, {u.y, side.y, s.newZ.y}, {u.z, side.z, s.newZ.z}};
    double m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = t[r][0] * s.r[0][c] + t[r][1] * s.r[1][c] + t[r][2] * s.r[2][c];
    // Converts the matrix to a quaternion, with signs taken from the off-diagonal differences. The
    // maximum stops rounding from putting a negative number under the root. The example above
    // gives w = 0.894 and z = 0.447, a turn of about 53 degrees.
    q->w = 0.5 * std::sqrt(std::max(0.0, 1 + m[0][0] + m[1][1] + m[2][2]));
    q->x = asSigned(0.5 * std::sqrt(std::max(0.0, 1 + m[0][0] - m[1][1] - m[2][2])), m[2][1] - m[1][2]);
    q->y = asSigned(0.5 * std::sqrt(std::max(0.0, 1 - m[0][0] + m[1][1] - m[2][2])), m[0][2] - m[2][0]);
    q->z = asSigned(0.5 * std::sqrt(std::max(0.0, 1 - m[0][0] - m[1][1] + m[2][2])), m[1][0] - m[0][1]);
    return true;
}

void QVAlignSimBehavior::torque(const Settings& s, const KWQuat<double>& target, const KWQuat<double>& current,
                                const KWVector3<double>& omega, bool normalise, KWVector3<double>& torque)
{
    const double n = current.w * current.w + current.x * current.x + current.y * current.y + current.z * current.z;
    // Conjugate over squared length, which is a true inverse even for a quaternion that is not
    // unit length. A zero quaternion is used as it is, to avoid dividing by zero.
    const KWQuat<double> inverse =
        n == 0.0 ? current : KWQuat<double>(current.w / n, -current.x / n, -current.y / n, -current.z / n);
    // The turn still left from the current orientation to the target.
    KWQuat<double> r = asProduct(target, inverse);
    if (normalise) {
        const double l = std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
        r = l == 0.0 ? KWQuat<double>() : KWQuat<double>(r.w / l, r.x / l, r.y / l, r.z / l);
    }
    // Rounding can take w past 1 (and an array element's orientation need
    // not be a unit quaternion): acos would give NaN, which would stay in
    // every later state of the body.
    double angle = 2.0 * std::acos(std::clamp(r.w, -1.0, 1.0));
    // Takes the shorter way round: w = -0.5 gives 240 degrees, which becomes -120.
    if (angle > std::numbers::pi)
        angle -= 2.0 * std::numbers::pi;
    if (angle < -std::numbers::pi)
        angle += 2.0 * std::numbers::pi;
    double l = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // With almost no turn left there is no usable axis; dividing by 1 keeps the spring part close
    // to zero.
    if (l > -kAsTiny && l < kAsTiny)
        l = 1.0;
    // Pull grows with the angle: a spring of 100 with a quarter turn left gives about 157 along
    // the axis. The results are added, so torque already gathered in the state is kept.
    const double k = s.spring * angle / l;
    torque.x += k * r.x - s.drag * omega.x;
    torque.y += k * r.y - s.drag * omega.y;
    torque.z += k * r.z - s.drag * omega.z;
}

void QVAlignSimBehavior::accumForces(QVSimulationState* state, QVTransformNode*)
{
    if (!isActiveAtTime(state->time, false, true, true))
        return;
    const Settings s = read(state->time);
    KWQuat<double> q;
    // Without a target neither spring nor drag is applied.
    if (target(s, state->velocity, &q))
        torque(s, q, state->orientation, state->rotationalVelocity, true, state->torque);
}

void QVAlignSimBehavior::accumInitialValues(QVSimulationState* state, QVTransformNode*)
{
    if (!isActiveAtTime(state->time, false, true, true))
        return;
    const Settings s = read(state->time);
    KWQuat<double> q;
    // Sets the orientation outright, so the body starts out aligned and the spring need not swing
    // it there.
    if (target(s, state->velocity, &q))
        state->orientation = q;
}

void QVAlignSimBehavior::accumForces(QVSimStateArray* array)
{
    if (!array || !isActiveAtTime(array->time, false, true, true))
        return;
    const Settings s = read(array->time);
    for (QVSimStateElement& e : array->elements) {
        KWQuat<double> q;
        // Orientations here are not normalised first; the clamp in torque covers a w outside -1 to
        // 1.
        if (target(s, e.velocity, &q))
            torque(s, q, e.orientation, e.rotationalVelocity, false, e.torque);
    }
}

void QVAlignSimBehavior::accumInitialValues(QVSimStateArray* array, int count)
{
    // A count below 1 is refused before the conversion to an unsigned type, which would make a
    // negative one huge.
    if (!array || count < 1 || !isActiveAtTime(array->time, false, true, true))
        return;
    const Settings s = read(array->time);
    std::size_t left = std::size_t(count);
    // Works back from the end, so the last count elements are aligned: 10 elements with a count of
    // 3 touch indices 9, 8 and 7. A count above the size stops at the first element.
    for (std::size_t i = array->elements.size(); i > 0 && left > 0; --i, --left) {
        KWQuat<double> q;
        if (target(s, array->elements[i - 1].velocity, &q))
            array->elements[i - 1].orientation = q;
    }
}
