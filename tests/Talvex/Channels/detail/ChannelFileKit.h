#pragma once

// Writing one channel as a project file would and reading it back, for the
// channel tests. Test-only.

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelScope.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <sstream>
#include <string>

namespace channelfilekit {

/// The channel's "parameter" element in an XML document.
inline std::string write(QVChannelBase& channel)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 0);
    channel.writeHeader(stream, false);
    channel.writeBody(stream, false, true, true);
    stream.endElement();
    stream.close();
    return out.str();
}

/// Hands the document's "parameter" element to one channel.
class Reader : public KWSerializer {
public:
    explicit Reader(QVChannelBase* target) : _target(target) {}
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

/// Reads xml into channel; false when the reading failed.
inline bool read(const std::string& xml, QVChannelBase& channel)
{
    KWXMLReadStream stream(xml.data(), xml.size());
    Reader reader(&channel);
    stream.pushHandler(&reader);
    return stream.parse();
}

/// The text with every occurrence of `from` replaced by `to`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace channelfilekit
