/*
 * Holds the placement of a texture map as a folder of pop-ups, offset, scale and rotation, and
 * converts the scale when following the font size is switched. Construction binds the children by
 * id, then either applies limits and tags or copies another folder. The font ratio is state shared
 * between two methods: willSetScaleWithFontSize writes it and getPreviewScale multiplies by it.
 * Other methods convert an old placement value after reading, hide the local channels while the
 * placement is shared, and make the current values the defaults.
 */
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>

#include <Talvex/Application/Factories/QVChannelMaterialMapTransform_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>

#include <cmath>
#include <vector>

namespace {

template <class T, class Make>
T* qvMapTransformAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

// A second visibility flag, apart from kQVChannelFlagHidden: clearing it does not reveal a channel
// that is hidden by the other one.
constexpr std::uint64_t kQvLocalHidden = kQVChannelFlagHiddenForNow;

} // namespace

QVChannelMaterialMapTransform::QVChannelMaterialMapTransform(QVFactory* factory, const KWString& name, std::uint32_t id,
                                                             std::uint32_t flags)
    : QVChannelFolder(factory, name, nullptr, id, flags)
{
    bindChannels();
    init();
}

QVChannelMaterialMapTransform::QVChannelMaterialMapTransform(QVFactory* factory, const KWString& name,
                                                             QVChannelFolder* parent, std::uint32_t id,
                                                             std::uint32_t flags, std::uint32_t)
    : QVChannelFolder(factory, name, parent, id, flags)
{
    bindChannels();
    init();
}

QVChannelMaterialMapTransform::QVChannelMaterialMapTransform(const KWString& name, QVChannelFolder* parent,
                                                             std::uint32_t id, std::uint32_t flags,
                                                             std::uint32_t option)
    : QVChannelMaterialMapTransform(QVChannelMaterialMapTransform_Factory::getInstance(), name, parent, id, flags,
                                    option)
{
}

// fontScaleRatio is a plain number and not a child channel, so the initializer takes it over.
// copy() transfers channels and leaves the ratio of its target as it is.
QVChannelMaterialMapTransform::QVChannelMaterialMapTransform(const QVChannelMaterialMapTransform& other,
                                                             QVChannelFolder* parent)
    : QVChannelFolder(other, parent), fontScaleRatio(other.fontScaleRatio)
{
    // Binding must come first: copy returns early while _source is null, and the six channels
    // would keep their defaults.
    bindChannels();
    copy(&other, true);
}

QVChannelMaterialMapTransform::~QVChannelMaterialMapTransform() = default;

void QVChannelMaterialMapTransform::bindChannels()
{
    QVChannelFolder& self = *this;
    // Takes the label before the items, while the QVChannelEnum constructor takes the items first.
    auto popUp = [&](std::uint32_t id, const char* name, const char* items, std::uint64_t flags) {
        return qvMapTransformAdopt<QVChannelEnum>(self, id, [&] {
            return new QVChannelEnum(0, QVLocalizedString(items), QVLocalizedString(name), this, id, flags);
        });
    };
    _source = popUp(kTransformSourceID, "Channel Map Transform Source Label", "Channel Map Transform Source Enum",
                    kQVChannelFlagSubChannel);
    _mode = popUp(kTransformModeID, "Channel Map Transform Mode Label", "Channel Map Transform Mode Enum",
                  kQVChannelFlagSubChannel);
    // Created hidden, which matters later: parseEnd takes a cleared hidden flag as the sign of an
    // old value to convert.
    _placementDeprecated = popUp(kPlacementDeprecatedID, "Channel Map Placement Mode Label",
                                 "Channel Map Placement Mode Enum",
                                 kQVChannelFlagSubChannel | kQVChannelFlagHidden | kQVChannelFlagNotSaved);
    _placement = popUp(kPlacementID, "Channel Map Placement Mode Label", "Channel Map Placement Mode Enum",
                       kQVChannelFlagSubChannel);
    _offset = qvMapTransformAdopt<QVChannelPosition>(self, kOffsetID, [&] {
        return new QVChannelPosition(QVLocalizedString("Channel Map Position Label"), this, kOffsetID, 0, 2);
    });
    _scale = qvMapTransformAdopt<QVChannelMaterialMapScale>(self, kScaleID, [&] {
        return new QVChannelMaterialMapScale(1.0, 1.0, QVLocalizedString("Channel Map Scale Label"), this, kScaleID, 0);
    });
    _rotation = qvMapTransformAdopt<QVChannelRotation3D>(self, kRotationID, [&] {
        return new QVChannelRotation3D(QVLocalizedString("Channel Map Rotation Label"), this, kRotationID, 0, 4);
    });
}

void QVChannelMaterialMapTransform::init()
{
    setFoldFlag(4);
    // The sliders stop short of 0, because willSetScaleWithFontSize divides by these values.
    _scale->getX().setSliderMin(0.01);
    _scale->getY().setSliderMin(0.01);
    // parseEnd writes the same three values when it converts an old placement.
    _placement->setTags(std::vector<std::int32_t>{0, 1, 2});
}

QVChannelBase* QVChannelMaterialMapTransform::clone() const { return new QVChannelMaterialMapTransform(*this, nullptr); }

bool QVChannelMaterialMapTransform::copy(const QVChannelBase* other, bool copyID)
{
    const bool result = QVChannelFolder::copy(other, copyID);
    auto* transform = dynamic_cast<const QVChannelMaterialMapTransform*>(other);
    // _source stands for all the bound pointers; while it is null on either side, only the base
    // copy takes effect.
    if (!transform || transform == this || !_source || !transform->_source)
        return result;
    _source->copy(transform->_source, copyID);
    _mode->copy(transform->_mode, copyID);
    _placement->copy(transform->_placement, copyID);
    _offset->copy(transform->_offset, copyID);
    _scale->copy(transform->_scale, copyID);
    _rotation->copy(transform->_rotation, copyID);
    return result;
}

bool QVChannelMaterialMapTransform::parseEnd(KWSerializerReadStream& stream)
{
    const bool result = QVChannelFolder::parseEnd(stream);
    // Setting the hidden flag below also makes the conversion run once, so a later call does not
    // overwrite a placement chosen since.
    if (!_placementDeprecated->testFlag(kQVChannelFlagHidden)) {
        const int old = _placementDeprecated->getValueAsInt(kCMTimeZero);
        _placementDeprecated->setFlag(kQVChannelFlagHidden | kQVChannelFlagNotSaved);
        // The two numberings swap 0 and 1: an old 0 becomes 1, an old 1 becomes 0, and anything
        // else becomes 2.
        _placement->setValue(kCMTimeZero, old == 0 ? 1.0 : old == 1 ? 0.0 : 2.0);
    }
    return result;
}

bool QVChannelMaterialMapTransform::compare(const QVChannelBase* other) { return QVChannelFolder::compare(other); }

KWVector2<double> QVChannelMaterialMapTransform::getPreviewScale(const CMTime& time) const
{
    double x = 1.0, y = 1.0;
    _scale->getValue(time, x, y);
    // The option is read at time zero whatever time is asked for, while scale and basis are read
    // at the given time.
    if (_scale->getScaleWithFontSize().getValueAsDouble(kCMTimeZero) == 0.0)
        return {x, y};
    double bx = 1.0, by = 1.0;
    _scale->getBasisScale().getValue(time, bx, by);
    // With x = 1, a ratio of 1.5 and a basis of 2, the result is 1 * 1.5 * 2 = 3.
    return {x * fontScaleRatio * bx, y * fontScaleRatio * by};
}

// Switching on moves the current scale into the basis; switching off multiplies basis and ratio
// back into the scale, so that it stands alone again. The option channel itself is not written
// here: the new state comes in as `on`.
void QVChannelMaterialMapTransform::willSetScaleWithFontSize(const CMTime& time, bool on, double fontSize)
{
    // The basis font size counts in whole points; below 1 there is nothing
    // to divide by and the ratio stays 1.
    const double basis = std::trunc(_scale->getBasisFontSize().getValueAsDouble(kCMTimeZero));
    // Must use the basis stored so far, before the branch below overwrites it. Font size 108 with
    // a stored 72.9 gives 108 / 72 = 1.5; a stored 0.5 truncates to 0 and gives 1.
    fontScaleRatio = basis >= 1.0 ? fontSize / basis : 1.0;
    if (on) {
        _scale->getBasisFontSize().setValue(kCMTimeZero, fontSize);
        double x = 1.0, y = 1.0;
        _scale->getValue(time, x, y);
        _scale->setBasisScale(x, y);
        // The basis now carries the size, so the scale is brought to 1 at this time, for example
        // 2.5 * (1 / 2.5). This has to follow the reading of x and y, or the basis would receive
        // the reduced values.
        _scale->getX().scaleChannel(1.0 / x);
        _scale->getY().scaleChannel(1.0 / y);
        return;
    }
    double bx = 1.0, by = 1.0;
    _scale->getBasisScale().getValue(time, bx, by);
    // With x = 1, a basis of 2 and a ratio of 1.5, x becomes 3, the figure getPreviewScale gives
    // for the same numbers while the option is on.
    _scale->getX().scaleChannel(bx * fontScaleRatio);
    _scale->getY().scaleChannel(by * fontScaleRatio);
    // The offset has no basis, so it takes the ratio alone: at 1.5 an offset of 10 becomes 15.
    _offset->getX().scaleChannel(fontScaleRatio);
    _offset->getY().scaleChannel(fontScaleRatio);
}

// Passes the value through unchanged. Binding the image's offset anew is the work of the method of
// the same name in QVChannelMaterialLayerMap.
double QVChannelMaterialMapTransform::willSetSharedTransform(double value, QVLayeredMaterial*) { return value; }

void QVChannelMaterialMapTransform::updateLocalTransformChannelsVisibility()
{
    const bool shared = _source->getValueAsInt(kCMTimeZero) != 0;
    // _source is left out of the list, so the choice between shared and local stays reachable
    // while the local channels are hidden.
    for (QVChannelBase* channel : std::vector<QVChannelBase*>{_offset, _scale, _rotation, _mode, _placement}) {
        if (shared)
            channel->setFlag(kQvLocalHidden);
        else
            channel->resetFlag(kQvLocalHidden);
    }
}

namespace {

/// Every value channel below the folder, at any depth, takes its current
/// value as its default.
void qvSetDefaultsToCurrentValues(QVChannelFolder& folder)
{
    // The two casts are independent, without an else, because a child can be a value channel and a
    // folder at once and then needs both steps.
    for (QVChannelBase* child : folder.getChildren()) {
        if (auto* value = dynamic_cast<QVChannel*>(child))
            value->setDefaultToCurrentValue();
        if (auto* inner = dynamic_cast<QVChannelFolder*>(child))
            qvSetDefaultsToCurrentValues(*inner);
    }
}

} // namespace

void QVChannelMaterialMapTransform::setCurrentTransformValuesAsDefault()
{
    // A reset goes back to the placement the folder holds now: its values
    // and its state.
    qvSetDefaultsToCurrentValues(*this);
    saveStateAsDefault();
    // The values now equal their defaults, and the flag asks for them to be saved all the same.
    // The folder is flagged here because the call below covers only what lies under it.
    setFlag(kQVChannelFlagAlwaysSave);
    SetAlwaysSaveFlagOnDescendants(this);
}

void SetAlwaysSaveFlagOnDescendants(QVChannelFolder* folder)
{
    if (!folder)
        return;
    // Walks a copy of the child list, so a change to the folder's own list during the loop would
    // not disturb it.
    for (QVChannelBase* child : std::vector<QVChannelBase*>(folder->getChildren().begin(), folder->getChildren().end())) {
        if (!child)
            continue;
        child->setFlag(kQVChannelFlagAlwaysSave);
        // Should the cast fail despite the folder flag, the call receives null and returns at
        // once.
        if (child->testFlag(kQVChannelFlagFolder))
            SetAlwaysSaveFlagOnDescendants(dynamic_cast<QVChannelFolder*>(child));
    }
}
