#include <kernwell/KWStreamSubtree.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWString.h>
#include <kernwell/KWXMLWriteStream.h>

const std::string* KWStreamSubtree::findAttribute(const std::string& attribute) const
{
    for (const auto& [name, value] : attributes)
        if (name == attribute)
            return &value;
    return nullptr;
}

std::string* KWStreamSubtree::findAttribute(const std::string& attribute)
{
    for (auto& [name, value] : attributes)
        if (name == attribute)
            return &value;
    return nullptr;
}

void KWStreamSubtree::write(KWSerializerWriteStream& stream) const
{
    if (auto* xml = dynamic_cast<KWXMLWriteStream*>(&stream)) {
        xml->startElement(KWString(name));
        for (const auto& [attribute, value] : attributes)
            xml->writeAttribute(KWString(attribute), KWString(value));
        if (children.empty() && !text.empty())
            xml->writeValue(KWString(text));
        writeChildren(stream);
        xml->endElement();
        return;
    }
    if (stream.isHashStream()) {
        stream.startElement(0);
        stream.writeValue(KWString(name));
        for (const auto& [attribute, value] : attributes) {
            stream.writeValue(KWString(attribute));
            stream.writeValue(KWString(value));
        }
        stream.writeValue(KWString(text));
        writeChildren(stream);
        stream.endElement();
    }
}

void KWStreamSubtree::writeChildren(KWSerializerWriteStream& stream) const
{
    for (const KWStreamSubtree& child : children)
        child.write(stream);
}
