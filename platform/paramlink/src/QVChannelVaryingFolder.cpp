/*
 * Implements a folder whose children can be created while a stream is read, instead of being fixed
 * by its class. For a parameter element with an unknown id, parseElement looks up the factory by
 * number, creates the channel and lets it read the element. Whatever does not fit that path goes
 * to QVChannelFolder.
 */
#include <paramlink/QVChannelVaryingFolder.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVFactories.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>

QVChannelVaryingFolder::QVChannelVaryingFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                               std::uint32_t id, std::uint64_t flags)
    : QVChannelFolder(factory, name, parent, id, flags)
{
}

QVChannelVaryingFolder::QVChannelVaryingFolder(const QVChannelVaryingFolder& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVChannelVaryingFolder::~QVChannelVaryingFolder() = default;

QVChannelBase* QVChannelVaryingFolder::clone() const { return new QVChannelVaryingFolder(*this, nullptr); }

bool QVChannelVaryingFolder::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    std::uint32_t id = 0;
    std::uint32_t factoryNumber = 0;
    // The order of the tests matters: id must be read before getChildWithID uses it. An id that
    // already has a child is left to the base class, so no second child is made for it.
    if (element.getScopeTable() == kQVChannelScope && element.getTag() == kQVChannelScopeParameter &&
        stream.getAttributeAsUInt32(element, kQVParameterID, id) && !getChildWithID(id) &&
        stream.getAttributeAsUInt32(element, kQVParameterFactoryID, factoryNumber))
        if (auto* factory = dynamic_cast<QVChannelFactory*>(QVFactories::getInstance().lookupFactory(factoryNumber))) {
            KWString name;
            stream.getAttributeAsString(element, kQVParameterName, name);
            if (QVChannelBase* child = factory->createChannel(name, id)) {
                // The child joins the folder before it parses its own content.
                push_back(child);
                child->parse(stream, element);
                return true;
            }
        }
    return QVChannelFolder::parseElement(stream, element);
}
