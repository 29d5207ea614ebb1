#pragma once

// Helpers shared by the channel and curve tests: times, a channel's document
// written and read back, a curve node and a bare factory object.

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactoryBase.h>

#include <cmtime/CMTime.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace channeltest {

/// A time in seconds, on the 600-per-second scale.
inline CMTime sec(double s)
{
    return CMTimeMakeWithSeconds(s, 600);
}

/// A whole number of seconds, on the one-per-second scale.
inline CMTime wholeSec(std::int64_t s)
{
    return CMTimeMake(s, 1);
}

/// Hands a document's top "parameter" element to a channel.
class DocumentReader : public KWSerializer {
public:
    explicit DocumentReader(QVChannelBase* target) : _target(target) {}
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        stream.pushScope(kQVChannelScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        if (element.getScopeTable() == kQVChannelScope && element.getTag() == kQVChannelScopeParameter)
            _target->parse(stream, element);
        return true;
    }

private:
    QVChannelBase* _target;
};

/// The factory table's element and attributes, as a project file names them.
inline const KWScope kDocumentScope[] = {
    {"factory", QVFactories::kFactoryElement, 0},
    {"id", QVFactories::kFactoryElement, QVFactories::kFactoryNumberAttribute},
    {"uuid", QVFactories::kFactoryElement, QVFactories::kFactoryUUIDAttribute},
    {nullptr, 0, 0},
};

/// Reads a project file's factory table, then hands its top "parameter"
/// element to the target; forgets the table's numbers when it goes.
class ProjectReader : public KWSerializer {
public:
    explicit ProjectReader(QVChannelBase* target) : _target(target) {}
    ~ProjectReader() override { QVFactories::getInstance().clearFactoryLoadIDs(); }
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        stream.pushScope(kQVChannelScope);
        stream.pushScope(kDocumentScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        if (element.getScopeTable() == kDocumentScope && element.getTag() == QVFactories::kFactoryElement) {
            std::uint32_t number = 0;
            std::unique_ptr<KWUUID> uuid = stream.getAttributeAsUUID(element, QVFactories::kFactoryUUIDAttribute);
            if (uuid && stream.getAttributeAsUInt32(element, QVFactories::kFactoryNumberAttribute, number))
                QVFactories::getInstance().setFactoryLoadID(number, QVFactories::getInstance().findFactory(*uuid));
        } else if (element.getScopeTable() == kQVChannelScope && element.getTag() == kQVChannelScopeParameter) {
            _target->parse(stream, element);
        }
        return true;
    }

private:
    QVChannelBase* _target;
};

/// The channel's element as a document of its own, written as a file of the
/// given major version would write it.
inline std::string write(QVChannelBase& channel, int majorVersion = 1)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, majorVersion, 0);
    channel.writeHeader(stream, false);
    channel.writeBody(stream, false, true, true);
    stream.endElement();
    stream.close();
    return out.str();
}

/// Reads a whole document into the channel; false if it does not parse.
inline bool read(const std::string& xml, QVChannelBase& channel)
{
    KWXMLReadStream stream(xml.data(), xml.size());
    DocumentReader reader(&channel);
    stream.pushHandler(&reader);
    return stream.parse();
}

/// A node that adds a constant to what comes in.
class AddNode : public QVCurveNode {
public:
    explicit AddNode(double amount) : _amount(amount) {}
    using QVCurveNode::solveNode;
    double solveNode(const CMTime&, double, double incoming) override { return incoming + _amount; }
    QVCurveNode* cloneNode() const override { return new AddNode(*this); }

private:
    double _amount;
};

/// A factory object that serializes nothing.
class TestObject : public QVFactoryBase {
public:
    using QVFactoryBase::QVFactoryBase;
    KWSerializer* getSerializer() override { return nullptr; }
};

} // namespace channeltest
