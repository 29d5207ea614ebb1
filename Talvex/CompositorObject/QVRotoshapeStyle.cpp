/*
 * Passes construction, copying and destruction to the base style, and overrides both hash methods
 * so that neither reads the parameters or the visited list.
 */
#include <Talvex/CompositorObject/QVRotoshapeStyle.h>

#include <kernwell/KWHashWriteStream.h>

QVRotoshapeStyle::QVRotoshapeStyle(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVStyle(factory, name, objectID)
{
}

QVRotoshapeStyle::QVRotoshapeStyle(const QVRotoshapeStyle& source, std::uint32_t copyFlags)
    : QVStyle(source, copyFlags)
{
}

QVRotoshapeStyle::~QVRotoshapeStyle() = default;

void QVRotoshapeStyle::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList&)
{
    // The qualified name runs the base class's reset even where KWHashWriteStream overrides it.
    dynamic_cast<KWHashWriteStream&>(stream).KWSerializerWriteStream::reset();
}

void QVRotoshapeStyle::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams&, QVObjectList&)
{
    dynamic_cast<KWHashWriteStream&>(stream).KWSerializerWriteStream::reset();
}
