#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>
#include <Talvex/Effects/QVCrystineReplacementEffect.h>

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
    if (_plugIn && !_dynamicParams)
        _plugIn->addParameters(_handler);
}

QVExtendaSharedBase::QVExtendaSharedBase(const QVExtendaSharedBase& source, QVChannelFolder* folder)
    : _identifier(source._identifier), _plugIn(source._plugIn), _pluginVersion(source._pluginVersion),
      _dynamicParams(source._dynamicParams), _handler(folder)
{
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
