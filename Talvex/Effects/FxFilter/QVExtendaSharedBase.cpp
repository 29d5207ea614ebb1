#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>
#include <Talvex/Effects/QVCrystineReplacementEffect.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVFactories.h>

#include <cstdlib>
#include <string>

QVExtendaSharedBase::QVExtendaSharedBase(const KWString& identifier, QVChannelFolder* folder, int pluginVersion,
                                         bool dynamicParams)
    : _identifier(identifier), _plugIn(findPlugIn(identifier)), _pluginVersion(pluginVersion),
      _dynamicParams(dynamicParams), _handler(folder)
{
    if (_pluginVersion == -1) {
        const std::string property = _plugIn ? _plugIn->versionProperty() : std::string();
        _pluginVersion = property.empty() ? 0 : std::atoi(property.c_str());
    }
    _handler.setSharedBase(this);
    if (_plugIn && !_dynamicParams)
        _plugIn->addParameters(_handler);
}

QVExtendaSharedBase::QVExtendaSharedBase(const QVExtendaSharedBase& source, QVChannelFolder* folder)
    : _identifier(source._identifier), _plugIn(source._plugIn), _pluginVersion(source._pluginVersion),
      _dynamicParams(source._dynamicParams), _handler(folder)
{
    _handler.setSharedBase(this);
    _handler.rebind(folder);
}

QVExtendaSharedBase::~QVExtendaSharedBase() = default;

QVEffectPlugInManager& QVExtendaSharedBase::plugInManager()
{
    if (theApp && theApp->effectPlugInRegistry)
        return *static_cast<QVEffectPlugInManager*>(theApp->effectPlugInRegistry);
    return QVDefaultEffectPlugInManager::shared();
}

KWString QVExtendaSharedBase::newNameForOldName(const KWString& name) { return KWString("KOL") + name; }

std::shared_ptr<const QVEffectPlugIn> QVExtendaSharedBase::findPlugIn(const KWString& identifier)
{
    if (identifier.empty())
        return nullptr;
    const QVEffectPlugInManager& manager = plugInManager();
    const std::string text = identifier.toUTF8();
    if (auto found = manager.findPlugInWithUUID(text))
        return found;
    if (auto found = manager.findPlugInWithClassName(text))
        return found;
    const char* replacement = QVCrystineReplacementEffect::CIClassNameToExtendaClassName(identifier);
    if (!replacement)
        replacement = QVCrystineReplacementGenerator::CIClassNameToExtendaClassName(identifier);
    // A name either table knows is served by its replacement or by nothing.
    if (replacement)
        return manager.findPlugInWithClassName(replacement);
    return manager.findPlugInWithClassName(newNameForOldName(identifier).toUTF8());
}

KWString QVExtendaSharedBase::getPluginUUID() const
{
    return _plugIn ? KWString(_plugIn->uuid()) : _identifier;
}

bool QVExtendaSharedBase::isExtendaPluginMissing(KWString* name) const
{
    if (_plugIn)
        return false;
    if (name)
        *name = _identifier;
    return true;
}

bool QVExtendaSharedBase::readMissingPluginParameter(KWSerializerReadStream& stream, KWStreamElement& element)
{
    QVChannelFolder* folder = _handler.currentFolder();
    if (_plugIn || !folder || element.getScopeTable() != kQVChannelScope ||
        element.getTag() != kQVChannelScopeParameter)
        return false;
    std::uint32_t id = 0;
    std::uint32_t factoryNumber = 0;
    if (!stream.getAttributeAsUInt32(element, kQVParameterID, id) || folder->getChildWithID(id) ||
        !stream.getAttributeAsUInt32(element, kQVParameterFactoryID, factoryNumber))
        return false;
    auto* factory = dynamic_cast<QVChannelFactory*>(QVFactories::getInstance().lookupFactory(factoryNumber));
    if (!factory)
        return false;
    KWString name;
    stream.getAttributeAsString(element, kQVParameterName, name);
    QVChannelBase* channel = factory->createChannel(name, id);
    if (!channel)
        return false;
    // The plug-in's parameters come before the host's, as when it was made.
    QVChannelBase* firstHostChannel = nullptr;
    for (QVChannelBase* child : folder->getChildren())
        if (child->getID() >= QVExtendaParameterHandler::kMixID &&
            child->getID() <= QVExtendaParameterHandler::kAbsolutePointsID) {
            firstHostChannel = child;
            break;
        }
    if (firstHostChannel)
        folder->insertDescendantBefore(channel, firstHostChannel);
    else
        folder->push_back(channel);
    channel->parse(stream, element);
    return true;
}

// --- What the renderer asks of the plug-in ---------------------------------------------------------

double QVExtendaSharedBase::propertyValue(const char* key, const CMTime& t) const
{
    if (!_plugIn)
        return 0.0;
    return _plugIn->property(key, t, *this).value_or(0.0);
}

int QVExtendaSharedBase::getPixelTransformSupport(const CMTime& t) const
{
    return static_cast<int>(propertyValue("PixelTransformSupport", t));
}

bool QVExtendaSharedBase::doesTransformFromLocalToScreenSpace(const CMTime& t) const
{
    return propertyValue("TransformsFromLocalToScreenSpace", t) != 0.0;
}

bool QVExtendaSharedBase::doesSupportLargeRenderScale(const CMTime& t) const
{
    return propertyValue("SupportsLargeRenderScale", t) != 0.0;
}

bool QVExtendaSharedBase::doesSupportStableAnimation(const CMTime& t) const
{
    return propertyValue("SupportsStableAnimation", t) != 0.0;
}

bool QVExtendaSharedBase::doesSupportNimbrelRendering(const CMTime& t) const
{
    return propertyValue("SupportsNimbrelRendering", t) != 0.0;
}

bool QVExtendaSharedBase::supportsInternalMixing(const CMTime& t) const
{
    return propertyValue("SupportsInternalMixing", t) != 0.0;
}

bool QVExtendaSharedBase::isPixelIndependent(const CMTime& t) const
{
    return propertyValue("PixelIndependent", t) != 0.0;
}

bool QVExtendaSharedBase::isPositionIndependent(const CMTime& t) const
{
    return propertyValue("PositionIndependent", t) != 0.0;
}

bool QVExtendaSharedBase::isTimeIndependent() const { return propertyValue("MayRemapTime", kCMTimeZero) == 0.0; }

bool QVExtendaSharedBase::canRenderThreadSafely() const { return propertyValue("IsThreadSafe", kCMTimeZero) != 0.0; }

bool QVExtendaSharedBase::implementsBlendOptions() const { return _plugIn && _plugIn->implementsBlendOptions(); }

void QVExtendaSharedBase::getPlugInBounds(KWRect<double>&, const QVRenderState&) {}
