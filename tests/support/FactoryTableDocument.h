#pragma once

// One object written as a document of its own: the table of the factories
// its objects name, then the object's element; and the reader that takes the
// table's load IDs and hands that element back to an object.

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVFactories.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace plexa::test {

/// The factory table's elements.
inline const KWScope kFactoryTableScope[] = {
    {"factory", QVFactories::kFactoryElement, 0},
    {"id", QVFactories::kFactoryElement, QVFactories::kFactoryNumberAttribute},
    {"uuid", QVFactories::kFactoryElement, QVFactories::kFactoryUUIDAttribute},
    {nullptr, 0, 0},
};

/// The object (a serializer) after the table of the factories it names, in
/// format 5.10; bodyFlag is the first of its body's three write flags.
inline std::string writeWithFactoryTable(KWSerializer& object, bool bodyFlag)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 10);
    QVFactories& factories = QVFactories::getInstance();
    factories.clearNeedsSaving();
    object.markFactoriesForSerialization(stream, false);
    stream.pushScope(kFactoryTableScope);
    factories.saveFactories(stream);
    stream.popScope();
    object.writeHeader(stream, false);
    object.writeBody(stream, bodyFlag, true, true);
    stream.endElement();
    stream.close();
    return out.str();
}

/// Reads the factory table, then hands the element of objectScope to the
/// target's own serializer; forgets the load IDs when it goes.
template <class Target>
class FactoryTableReader : public KWSerializer {
public:
    FactoryTableReader(Target& target, const KWScope* objectScope) : _target(target), _objectScope(objectScope) {}
    ~FactoryTableReader() override { QVFactories::getInstance().clearFactoryLoadIDs(); }
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        stream.pushScope(kFactoryTableScope);
        stream.pushScope(_objectScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        if (element.getScopeTable() == kFactoryTableScope) {
            std::uint32_t number = 0;
            std::unique_ptr<KWUUID> uuid = stream.getAttributeAsUUID(element, QVFactories::kFactoryUUIDAttribute);
            if (uuid && stream.getAttributeAsUInt32(element, QVFactories::kFactoryNumberAttribute, number))
                QVFactories::getInstance().setFactoryLoadID(number, QVFactories::getInstance().findFactory(*uuid));
        } else if (element.getScopeTable() == _objectScope) {
            stream.pushHandler(_target.getSerializer());
        }
        return true;
    }

private:
    Target& _target;
    const KWScope* _objectScope;
};

} // namespace plexa::test
