#pragma once

// One channel (or folder) written as its own project-file element and read
// back into a channel, for round-trip tests of channel forms.

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelScope.h>

#include <sstream>
#include <string>

namespace plexa::test {

/// The channel's element as a project file writes it.
inline std::string writtenChannelElement(QVChannelBase& channel)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 10);
    channel.writeHeader(stream, false);
    channel.writeBody(stream, false, true, true);
    stream.endElement();
    stream.close();
    return out.str();
}

/// Hands each channel element of the stream to `target` to parse.
class ChannelElementReader : public KWSerializer {
public:
    explicit ChannelElementReader(QVChannelBase& target) : _target(target) {}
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
            _target.parse(stream, element);
        return true;
    }

private:
    QVChannelBase& _target;
};

/// Reads `xml` (one channel element) into `target`; false when it does not
/// parse.
inline bool readChannelElement(const std::string& xml, QVChannelBase& target)
{
    KWXMLReadStream stream(xml.data(), xml.size());
    ChannelElementReader reader(target);
    stream.pushHandler(&reader);
    return stream.parse();
}

} // namespace plexa::test
