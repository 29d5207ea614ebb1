// The text layer's body in the project file.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXChannelString.h>

#include <Talvex/CompositorObject/QVScene.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelDouble.h>

#include <algorithm>
#include <charconv>
#include <string>

const KWScope TXLayoutScope[] = {
    {"text", 501, 0},
    {"textSources", 502, 0},
    {"style", 77, 0},
    {"factoryID", 77, 113},
    {"name", 77, 110},
    {"id", 77, 111},
    {"source", 504, 0},
    {"style", 504, 7},
    {"styleRun", 520, 0},
    {"style", 520, 7},
    {"offset", 520, 9},
    {"length", 520, 10},
    {"object", 600, 0},
    {"value", 600, 8},
    {"paragraphStyle", 500, 0},
    {"id", 500, 7},
    {"paragraphMarginsCached", 508, 0},
    {"cached", 508, 1},
    {"left", 508, 2},
    {"right", 508, 3},
    {"top", 508, 4},
    {"bottom", 508, 5},
    {"scrollMarginsCached", 509, 0},
    {"cached", 509, 1},
    {"left", 509, 2},
    {"right", 509, 3},
    {"top", 509, 4},
    {"bottom", 509, 5},
    {"crawlMarginsCached", 510, 0},
    {"cached", 510, 1},
    {"left", 510, 2},
    {"right", 510, 3},
    {"top", 510, 4},
    {"bottom", 510, 5},
    {"host", 511, 0},
    {"hostID", 511, 6},
    {"textPathModified", 512, 0},
    {"textPathModifiedVal", 512, 7},
    {"kerning", 513, 0},
    {"location", 513, 9},
    {"value", 513, 10},
    {nullptr, 0, 0},
};

namespace {

enum TxTag : std::uint32_t {
    kTxStyleTag = 77,
    kTxParameterTag = 110,
    kTxParagraphStyleTag = 500,
    kTxLegacyTextTag = 501,
    kTxParagraphMarginsTag = 508,
    kTxScrollMarginsTag = 509,
    kTxCrawlMarginsTag = 510,
    kTxHostTag = 511,
    kTxTextPathModifiedTag = 512,
    kTxKerningTag = 513,
    kTxStyleRunTag = 520,
    kTxLegacyObjectTag = 600,
};

enum TxAttribute : std::uint32_t {
    kTxCachedAttr = 1,
    kTxLeftAttr = 2,
    kTxRightAttr = 3,
    kTxTopAttr = 4,
    kTxBottomAttr = 5,
    kTxHostIDAttr = 6,
    kTxTextPathModifiedAttr = 7,
    kTxLocationAttr = 9,
    kTxValueAttr = 10,
};

constexpr std::uint32_t kTxMarginTags[3] = {kTxParagraphMarginsTag, kTxScrollMarginsTag, kTxCrawlMarginsTag};

// The location of a kerning entry: a signed 64-bit number in decimal.
bool txParseLocation(std::string_view text, std::int64_t& location)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, location);
    return error == std::errc() && at == end;
}

} // namespace

void TXTextLayout::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    stream.pushScope(TXLayoutScope);
    for (int i = 0; i < 3; ++i) {
        const MarginCache& cache = _marginCaches[i];
        stream.startElement(kTxMarginTags[i]);
        stream.writeAttribute(kTxCachedAttr, cache.cached);
        if (cache.cached) {
            stream.writeAttribute(kTxLeftAttr, cache.left);
            stream.writeAttribute(kTxRightAttr, cache.right);
            stream.writeAttribute(kTxTopAttr, cache.top);
            stream.writeAttribute(kTxBottomAttr, cache.bottom);
        }
        stream.endElement();
    }
    stream.startElement(kTxHostTag);
    stream.writeAttribute(kTxHostIDAttr, _hostFlag);
    stream.endElement();
    stream.startElement(kTxTextPathModifiedTag);
    stream.writeAttribute(kTxTextPathModifiedAttr, _textPathModified);
    stream.endElement();
    for (const auto& [location, value] : _kernings) {
        stream.startElement(kTxKerningTag);
        stream.writeAttribute(kTxLocationAttr, KWString(std::to_string(location)));
        stream.writeAttribute(kTxValueAttr, value);
        stream.endElement();
    }
    stream.popScope();
    QVLockingElement::writeBody(stream, flag1, flag2, flag3);
}

bool TXTextLayout::parseBegin(KWSerializerReadStream& stream)
{
    _legacyObjectCounter = -1;
    QVLockingElement::parseBegin(stream);
    stream.pushScope(TXLayoutScope);
    _version->setValueAndIgnoreRecordOption(kCMTimeZero, static_cast<double>(stream.getMajorVersion()));
    return true;
}

bool TXTextLayout::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    QVLockingElement::parseElement(stream, element);
    if (element.getScopeTable() != TXLayoutScope)
        return true;
    const std::uint32_t tag = element.getTag();
    switch (tag) {
    case kTxParagraphMarginsTag:
    case kTxScrollMarginsTag:
    case kTxCrawlMarginsTag: {
        MarginCache& cache = _marginCaches[tag - kTxParagraphMarginsTag];
        cache = MarginCache();
        stream.getAttributeAsBool(element, kTxCachedAttr, cache.cached);
        if (cache.cached) {
            stream.getAttributeAsDouble(element, kTxLeftAttr, cache.left);
            stream.getAttributeAsDouble(element, kTxRightAttr, cache.right);
            stream.getAttributeAsDouble(element, kTxTopAttr, cache.top);
            stream.getAttributeAsDouble(element, kTxBottomAttr, cache.bottom);
        }
        break;
    }
    case kTxHostTag: stream.getAttributeAsBool(element, kTxHostIDAttr, _hostFlag); break;
    case kTxTextPathModifiedTag: stream.getAttributeAsBool(element, kTxTextPathModifiedAttr, _textPathModified); break;
    case kTxKerningTag: {
        std::string_view locationText;
        std::int64_t location = 0;
        double value = 0.0;
        if (stream.findAttributeText(element, kTxLocationAttr, locationText) &&
            txParseLocation(locationText, location) && stream.getAttributeAsDouble(element, kTxValueAttr, value))
            setKerning(location, value);
        break;
    }
    case kTxLegacyTextTag: {
        KWString text;
        if (stream.getAsString(element, text))
            setString(stripUnsupportedXMLChars(text), true);
        break;
    }
    case kTxLegacyObjectTag: ++_legacyObjectCounter; break;
    case kTxStyleTag: noteSkipped(element, "style"); stream.skip(); break;
    case kTxParagraphStyleTag: noteSkipped(element, "paragraph style"); stream.skip(); break;
    case kTxStyleRunTag: noteSkipped(element, "style run"); break;
    default: break;
    }
    return true;
}

bool TXTextLayout::parseEnd(KWSerializerReadStream& stream)
{
    QVLockingElement::parseEnd(stream);
    // The string came in through its channel.
    didChangeString();
    followWholeString();
    updateDisplayString(kCMTimeZero);
    _layoutDirty = true;
    return true;
}

void TXTextLayout::noteSkipped(const KWStreamElement& element, const char* what)
{
    QVScene* scene = getScene();
    if (!scene)
        scene = QVScene::getSceneBeingRead();
    if (scene)
        scene->noteSkippedElement(element.getLineNumber(),
                                  KWString::ssprintf("the %s of the text layer \"%s\" was left out: this build "
                                                     "keeps no text styles",
                                                     what, getName().toUTF8().c_str()));
}
