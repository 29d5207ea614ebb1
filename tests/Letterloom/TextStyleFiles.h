/*
 * Writes a TXTextStyle to an XML string and fills one from such a string, both by way of the
 * shared QVFactories instance. The writer marks the factories the style uses, saves their table,
 * then writes the style. The reader registers the table's numbers first and then passes the style
 * element to the style's own serializer, so the table has to come before the style. Those numbers
 * stay in the shared instance until the reader is destroyed.
 */
#pragma once

// A text style's element as a document of its own: the factory table the
// style's objects name, then the "style" element. Reading takes the format
// version from the document's root, as a project file gives it.

#include <Letterloom/TXTextStyle.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVFactories.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace txtest {

// Serves both writing and reading. The reader recognises factory elements by this array's address
// as well as by tag, since a tag number means something only within its scope.
inline const KWScope kStyleDocumentScope[] = {
    {"factory", QVFactories::kFactoryElement, 0},
    {"id", QVFactories::kFactoryElement, QVFactories::kFactoryNumberAttribute},
    {"uuid", QVFactories::kFactoryElement, QVFactories::kFactoryUUIDAttribute},
    {nullptr, 0, 0},
};

inline std::string writeStyle(TXTextStyle& style, int major = 5, int minor = 10)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, major, minor);
    QVFactories& factories = QVFactories::getInstance();
    // Marks left by an earlier save would otherwise bring foreign factories into this style's
    // table.
    factories.clearNeedsSaving();
    style.markFactoriesForSerialization(stream, false);
    stream.pushScope(kStyleDocumentScope);
    factories.saveFactories(stream);
    stream.popScope();
    style.writeHeader(stream, false);
    style.writeBody(stream, false, true, true);
    stream.endElement();
    stream.close();
    return out.str();
}

/// Reads the factory table, then hands the "style" element to the style.
class StyleDocumentReader : public KWSerializer {
public:
    explicit StyleDocumentReader(TXTextStyle& style) : _style(style) {}
    // Runs after a failed parse too, so one document's numbers cannot resolve factories in the
    // next.
    ~StyleDocumentReader() override { QVFactories::getInstance().clearFactoryLoadIDs(); }
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        stream.pushScope(kStyleDocumentScope);
        stream.pushScope(QVStyleScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        if (element.getScopeTable() == kStyleDocumentScope && element.getTag() == QVFactories::kFactoryElement) {
            std::uint32_t number = 0;
            std::unique_ptr<KWUUID> uuid = stream.getAttributeAsUUID(element, QVFactories::kFactoryUUIDAttribute);
            // An entry lacking either attribute is passed over without failing the parse.
            if (uuid && stream.getAttributeAsUInt32(element, QVFactories::kFactoryNumberAttribute, number))
                QVFactories::getInstance().setFactoryLoadID(number, QVFactories::getInstance().findFactory(*uuid));
        } else if (element.getScopeTable() == QVStyleScope && element.getTag() == 77) {
            stream.pushHandler(_style.getSerializer());
        }
        return true;
    }

private:
    TXTextStyle& _style;
};

inline bool readStyle(const std::string& xml, TXTextStyle& style)
{
    // Used when the root has no matching version; "4.2" would give major 4 and minor 2.
    int major = 5, minor = 10;
    std::smatch version;
    if (std::regex_search(xml, version, std::regex("<qvml version=\"([0-9]+)\\.([0-9]+)\"")))
        major = std::stoi(version[1]), minor = std::stoi(version[2]);
    KWXMLReadStream stream(xml.data(), xml.size());
    stream.setVersion(major, minor);
    StyleDocumentReader reader(style);
    stream.pushHandler(&reader);
    return stream.parse();
}

/// A fixture of tests/data/Letterloom.
inline std::string readFixture(const std::string& name)
{
    // Two parents up from this header is tests, whatever the working directory. A file that cannot
    // be opened gives an empty string.
    const std::filesystem::path path =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "Letterloom" / name;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace txtest
