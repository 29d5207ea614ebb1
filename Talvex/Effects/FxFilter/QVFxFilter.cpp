#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerWriteStream.h>

namespace {

enum : std::uint32_t {
    kFxPluginUUID = 7,
    kFxPluginVersion = 8,
    kFxPluginDynamicParams = 9,
};

} // namespace

QVFxFilter::QVFxFilter(QVFactory* factory, const KWString& name, std::uint32_t objectID, int pluginVersion,
                       bool dynamicParams)
    : QVEffect(factory, name, objectID),
      QVExtendaSharedBase(name, getRootChannel(), pluginVersion, dynamicParams)
{
    if (!dynamicParams) {
        QVExtendaParameterHandler& handler = getParameterHandler();
        handler.addMixSlider();
        handler.addFlipCheckbox();
        handler.addInputPointsCheckbox();
    }
}

QVFxFilter::QVFxFilter(const QVFxFilter& source, std::uint32_t copyFlags)
    : QVEffect(source, copyFlags), QVExtendaSharedBase(source, getRootChannel())
{
}

QVFxFilter::~QVFxFilter() = default;

bool QVFxFilter::saveInternalName() { return true; }

bool QVFxFilter::isPluginMissing(KWString* name) { return isExtendaPluginMissing(name); }

void QVFxFilter::writeHeader(KWSerializerWriteStream& stream, bool flag)
{
    QVEffect::writeHeader(stream, flag);
    stream.pushScope(QVFxFilterScope);
    stream.writeAttribute(kFxPluginUUID, getPluginUUID());
    stream.writeAttribute(kFxPluginVersion, std::int32_t(getPluginVersionAtCreation()));
    stream.writeAttribute(kFxPluginDynamicParams, getUsesDynamicParams());
    stream.popScope();
}

bool QVFxFilter::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (readMissingPluginParameter(stream, element))
        return true;
    return QVEffect::parseElement(stream, element);
}
