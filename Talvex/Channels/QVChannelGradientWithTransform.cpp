/*
 * Extends the positioned gradient with three enumeration sub-channels and carries them through
 * construction, copying and reading. Two of the constructors share one initializer list, so a
 * channel made by a factory and one made in a folder start with the same defaults. Copying and
 * reading run the positioned gradient's step first and return its result, then handle the three
 * enumerations. The hidden flag on the inherit setting tells parseEnd whether a conversion is
 * still due.
 */
#include <Talvex/Channels/QVChannelGradientWithTransform.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelFlags.h>

namespace {

// Sub-channel IDs: frozen (files match sub-channels by them).
enum : std::uint32_t {
    kGradientInheritID = 7,
    kGradientPlacementID = 8,
    kGradientMapModeID = 9,
};

} // namespace

// Members are initialized in the order the class declares them, whatever the order here, so keep
// the two lists alike. The inherit setting starts at 2 and hidden, so parseEnd converts nothing
// unless the setting has become visible.
#define QV_GRADIENT_TRANSFORM_SUBCHANNELS                                                                           \
    _inheritTransform(2, QVLocalizedString("Channel Gradient Inherit Transform Enum"),                              \
                      QVLocalizedString("Channel Gradient Inherit Transform Label"), this, kGradientInheritID,      \
                      kQVChannelFlagSubChannel | kQVChannelFlagHidden),                                             \
        _mapTransformMode(0, QVLocalizedString("Channel Map Transform Mode Enum"),                                  \
                          QVLocalizedString("Channel Map Transform Mode Label"), this, kGradientMapModeID,          \
                          kQVChannelFlagSubChannel),                                                                \
        _placementMode(0, QVLocalizedString("Channel Gradient Placement Mode Enum"),                                \
                       QVLocalizedString("Channel Gradient Placement Mode Label"), this, kGradientPlacementID,      \
                       kQVChannelFlagSubChannel)

QVChannelGradientWithTransform::QVChannelGradientWithTransform(const KWString& name, QVChannelFolder* parent,
                                                               std::uint32_t id, std::uint64_t flags)
    : QVChannelGradientPositioned(name, parent, id, flags), QV_GRADIENT_TRANSFORM_SUBCHANNELS
{
}

QVChannelGradientWithTransform::QVChannelGradientWithTransform(QVFactory* factory, const KWString& name,
                                                               std::uint32_t id)
    : QVChannelGradientPositioned(factory, name, id), QV_GRADIENT_TRANSFORM_SUBCHANNELS
{
}

#undef QV_GRADIENT_TRANSFORM_SUBCHANNELS

QVChannelGradientWithTransform::QVChannelGradientWithTransform(const QVChannelGradientWithTransform& other,
                                                               QVChannelFolder* parent)
    : QVChannelGradientPositioned(other, parent),
      _inheritTransform(other._inheritTransform, this),
      _mapTransformMode(other._mapTransformMode, this),
      _placementMode(other._placementMode, this)
{
    // Inside a constructor this virtual call reaches this class's copy, not an override in a
    // derived class.
    copy(&other, true);
}

QVChannelGradientWithTransform::~QVChannelGradientWithTransform() = default;

bool QVChannelGradientWithTransform::copy(const QVChannelBase* other, bool copyID)
{
    const bool copied = QVChannelGradientPositioned::copy(other, copyID);
    // The cast gives null for a plain positioned gradient, which leaves the three enumerations as
    // they were. The second test keeps them from being copied onto themselves.
    if (const auto* gradient = dynamic_cast<const QVChannelGradientWithTransform*>(other);
        gradient != nullptr && gradient != this) {
        _inheritTransform.copy(&gradient->_inheritTransform, copyID);
        _mapTransformMode.copy(&gradient->_mapTransformMode, copyID);
        _placementMode.copy(&gradient->_placementMode, copyID);
    }
    return copied;
}

QVChannelBase* QVChannelGradientWithTransform::clone() const
{
    return new QVChannelGradientWithTransform(*this, nullptr);
}

bool QVChannelGradientWithTransform::compare(QVChannelBase* other)
{
    // Names the folder's version outright, passing over the positioned gradient; the cast selects
    // the overload that takes a const pointer.
    return QVChannelFolder::compare(static_cast<const QVChannelBase*>(other));
}

bool QVChannelGradientWithTransform::parseEnd(KWSerializerReadStream& stream)
{
    const bool result = QVChannelGradientPositioned::parseEnd(stream);
    // Hidden means there is nothing to convert, and the map transform mode stays as it is.
    if (_inheritTransform.testFlag(kQVChannelFlagHidden))
        return result;
    const bool inherited = _inheritTransform.getValueAsInt(kCMTimeZero) == 2;
    _mapTransformMode.setValue(kCMTimeZero, inherited ? 1.0 : 0.0, false);
    // Marks the conversion as done. Without the flag, a later parseEnd would again overwrite the
    // map transform mode from the old setting.
    _inheritTransform.setFlag(kQVChannelFlagHidden);
    return result;
}
