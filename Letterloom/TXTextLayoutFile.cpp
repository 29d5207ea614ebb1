// The text layer's body in the project file.

#include <Letterloom/TXSequenceBehaviorMaterials.h>
#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXTextStyle_Factory.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVLockingGroupMutex.h>
#include <Talvex/Application/QVStyleFactory.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVKeyframe.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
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
    kTxParagraphIDAttr = 7,
    kTxRunStyleAttr = 7,
    kTxLocationAttr = 9,
    kTxRunOffsetAttr = 9,
    kTxValueAttr = 10,
    kTxRunLengthAttr = 10,
    kTxStyleNameAttr = 110,
    kTxStyleIDAttr = 111,
    kTxStyleFactoryAttr = 113,
    kTxParameterNameAttr = 110,
    kTxParameterValueAttr = 114,
};

constexpr std::uint32_t kTxMarginTags[3] = {kTxParagraphMarginsTag, kTxScrollMarginsTag, kTxCrawlMarginsTag};

// The marker of a host's source-object request at the start of the string.
constexpr char16_t kTxSourceObjectMarker[] = u"@#$sourceObject_";
constexpr std::size_t kTxSourceObjectMarkerLength = 16;

// The location of a kerning entry: a signed 64-bit number in decimal.
bool txParseLocation(std::string_view text, std::int64_t& location)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, location);
    return error == std::errc() && at == end;
}

QVChannelBase* txFindByName(QVChannelFolder& folder, const KWString& name)
{
    return folder.findMatchingDescendant([&](const QVChannelBase* channel) { return channel->getName() == name; });
}

} // namespace

// --- Writing ------------------------------------------------------------------------------------------

void TXTextLayout::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    // The margin caches and the paragraphs' folders change under the layer's
    // lock (layout on render threads, tab stops from the editor), while a
    // render thread hashing the scene writes this body as well.
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    stream.pushScope(TXLayoutScope);
    for (int i = 0; i < 3; ++i) {
        const MarginCache& cache = _marginsCached[i];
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
    for (const auto& paragraph : _paragraphStyles) {
        paragraph->writeHeader(stream, false);
        paragraph->writeBody(stream, false, true, flag3);
        stream.endElement();
    }
    std::vector<const TXTextStyle*> written;
    for (const auto& style : _styleList) {
        // A style of no factory could not be read back: its element would
        // name nothing, and so would the runs of that style.
        if (!style->getFactory())
            continue;
        style->writeHeader(stream, false);
        style->writeBody(stream, false, true, flag3);
        stream.endElement();
        written.push_back(style.get());
    }
    if (!isTextGenerator()) {
        for (const auto& run : _styleRuns) {
            if (run->getLength() == 0 && !_hostFlag)
                continue;
            if (std::find(written.begin(), written.end(), run->getStyle().get()) == written.end())
                continue;
            run->writeHeader(stream, false);
            run->writeBody(stream, false, true, flag3);
            stream.endElement();
        }
        for (const auto& [location, value] : _kernings) {
            stream.startElement(kTxKerningTag);
            stream.writeAttribute(kTxLocationAttr, KWString(std::to_string(location)));
            stream.writeAttribute(kTxValueAttr, value);
            stream.endElement();
        }
    }
    stream.popScope();
    updateMaterialLayerFoldersWritten();
    QVLockingElement::writeBody(stream, flag1, flag2, flag3);
}

void TXTextLayout::updateMaterialLayerFoldersWritten()
{
    // A style that does not write its materials makes them again, default
    // layers and all, at every read: folders of those layers would name
    // layers that are not there any more.
    _sequenceChannels.setMaterialLayerFoldersWritten(writesMaterialLayerFolders());
}

bool TXTextLayout::writesMaterialLayerFolders() const
{
    return !_styleList.empty() && _styleList.front() && _styleList.front()->writesMaterials();
}

void TXTextLayout::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    updateMaterialLayerFoldersWritten();
    QVSceneNode::markFactoriesForSerialization(stream, flag);
    for (const auto& style : _styleList)
        style->markFactoriesForSerialization(stream, false);
}

// --- Reading ------------------------------------------------------------------------------------------

bool TXTextLayout::parseBegin(KWSerializerReadStream& stream)
{
    if (is3D())
        if (QVScene* scene = getScene())
            scene->decNum3DTextObjects();
    _replaceFirstStyle = true;
    _legacyObjectCounter = -1;
    _readUnknownStyleRuns = 0;
    _readFirstUnknownStyleRunLine = 0;
    _readStyleRunsLine = 0;
    _paragraphStyles.clear();
    QVLockingElement::parseBegin(stream);
    stream.pushScope(TXLayoutScope);
    _version->setValueAndIgnoreRecordOption(kCMTimeZero, static_cast<double>(stream.getMajorVersion()));
    return true;
}

bool TXTextLayout::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    QVLockingElement::parseElement(stream, element);
    const std::uint32_t tag = element.getTag();
    if (tag == kTxParameterTag) {
        // A legacy file's kerning: the parameter after the per-character
        // element it belongs to.
        KWString name;
        double value = 0.0;
        if (stream.getAttributeAsString(element, kTxParameterNameAttr, name) && name == KWString("Kerning") &&
            stream.getAttributeAsDouble(element, kTxParameterValueAttr, value))
            setKerning(static_cast<std::int64_t>(_legacyObjectCounter), value);
        return true;
    }
    if (element.getScopeTable() != TXLayoutScope)
        return true;
    switch (tag) {
    case kTxStyleTag: {
        std::uint32_t factoryNumber = 0;
        std::uint32_t id = 0;
        KWString name;
        stream.getAttributeAsUInt32(element, kTxStyleFactoryAttr, factoryNumber);
        stream.getAttributeAsString(element, kTxStyleNameAttr, name);
        stream.getAttributeAsUInt32(element, kTxStyleIDAttr, id);
        auto* factory = dynamic_cast<QVStyleFactory*>(QVFactories::getInstance().lookupFactory(factoryNumber));
        // A text layer holds text styles only: a style of any other kind
        // would leave its runs without attributes to lay out.
        if (!factory || !dynamic_cast<TXTextStyle_Factory*>(factory)) {
            QVScene* scene = getScene() ? getScene() : QVScene::getSceneBeingRead();
            if (scene)
                scene->noteSkippedElement(element.getLineNumber(),
                                          KWString::ssprintf("a style of the text layer \"%s\" names no text style "
                                                             "factory and was left out",
                                                             getName().toUTF8().c_str()));
            stream.skip();
            break;
        }
        const bool replacing = _replaceFirstStyle;
        std::shared_ptr<TXTextStyle> style;
        if (replacing && !_styleList.empty()) {
            style = _styleList.front();
            removeStyle(std::static_pointer_cast<QVStyle>(style));
            clearStyleRunsWithoutAbort();
            if (getScene())
                style->unregisterAllMaterials();
            style->getRootChannel()->setID(id);
            style->setName(name, false);
            QVChannelBase::updateIDGenerator(id);
            style->assignUniqueIDsToAllMaterials();
        } else {
            style = TXTextStyle::create(name, id);
        }
        if (style) {
            if (replacing) {
                while (_sequenceChannels.getNumberOfMaterialFolders() > 0)
                    _sequenceChannels.removeMaterialChannelsAtIndex(0);
                clearStyleRunsWithoutAbort();
            }
            addStyle(style, false);
            stream.pushHandler(style->getSerializer());
            if (replacing)
                while (_sequenceChannels.getNumberOfMaterialFolders() > 0)
                    _sequenceChannels.removeMaterialChannelsAtIndex(0);
        } else {
            stream.skip();
        }
        _replaceFirstStyle = false;
        break;
    }
    case kTxParagraphStyleTag: {
        auto paragraph = std::make_unique<TXParagraphStyle>(this);
        std::uint32_t id = 0;
        if (stream.getAttributeAsUInt32(element, kTxParagraphIDAttr, id))
            paragraph->getHeadingChannel().setID(id);
        TXParagraphStyle* handler = paragraph.get();
        _paragraphStyles.push_back(std::move(paragraph));
        stream.pushHandler(handler);
        break;
    }
    case kTxLegacyTextTag: {
        KWString text;
        if (stream.getAsString(element, text))
            setString(stripUnsupportedXMLChars(text), true);
        break;
    }
    case kTxParagraphMarginsTag:
    case kTxScrollMarginsTag:
    case kTxCrawlMarginsTag: {
        MarginCache& cache = _marginsCached[tag - kTxParagraphMarginsTag];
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
    case kTxStyleRunTag: {
        std::uint32_t styleID = 0;
        std::shared_ptr<TXTextStyle> style;
        if (stream.getAttributeAsUInt32(element, kTxRunStyleAttr, styleID))
            for (const auto& s : _styleList)
                if (s->getInstanceID() == styleID) {
                    style = s;
                    break;
                }
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        stream.getAttributeAsUInt32(element, kTxRunOffsetAttr, offset);
        stream.getAttributeAsUInt32(element, kTxRunLengthAttr, length);
        if (length == 0 && !_hostFlag)
            break;
        // Runs of a file that holds no style replace the layer's own runs
        // all the same.
        if (_replaceFirstStyle && _readStyleRunsLine == 0)
            _styleRuns.clear();
        if (!style && _readUnknownStyleRuns++ == 0)
            _readFirstUnknownStyleRunLine = element.getLineNumber();
        if (_readStyleRunsLine == 0)
            _readStyleRunsLine = element.getLineNumber();
        auto run = std::make_unique<TXTextStyleRun>();
        run->setStyle(std::move(style));
        run->setRange(offset, length);
        _styleRuns.push_back(std::move(run));
        break;
    }
    case kTxLegacyObjectTag: ++_legacyObjectCounter; break;
    default: break;
    }
    return true;
}

void TXTextLayout::noteRepair(std::uint64_t line, const KWString& text)
{
    QVScene* scene = getScene();
    if (!scene)
        scene = QVScene::getSceneBeingRead();
    if (scene && scene->getDocument())
        scene->getDocument()->addLoadProblem(QVLoadProblem::correction, line, text);
}

void TXTextLayout::repairStyleRuns()
{
    const std::string name = getName().toUTF8();
    if (_readStyleRunsLine == 0) {
        // A file without runs: one run of the first style over the string
        // (the layer's own run from before the reading, when it has one).
        if (_styleRuns.empty() && !_styleList.empty())
            _styleRuns.push_back(std::make_unique<TXTextStyleRun>(_styleList.front(), 0, 0));
        if (_styleRuns.empty())
            return;
        _styleRuns.resize(1);
        _styleRuns.front()->setRange(0, getLength());
        return;
    }
    // A run naming no style of the layer takes the style before it.
    std::shared_ptr<TXTextStyle> previous = _styleList.empty() ? nullptr : _styleList.front();
    for (const auto& run : _styleRuns) {
        if (!run->getStyle())
            run->setStyle(previous);
        previous = run->getStyle();
    }
    if (_readUnknownStyleRuns > 0)
        noteRepair(_readFirstUnknownStyleRunLine,
                   KWString::ssprintf("%llu style run(s) of the text layer \"%s\" named no style of the layer and "
                                      "took the style of the run before them",
                                      static_cast<unsigned long long>(_readUnknownStyleRuns), name.c_str()));
    // The runs cover the string from 0 without gaps or overlaps: each run
    // starts where the one before ends and keeps its own end, held to the
    // string; the last reaches the end of the string.
    const std::uint64_t length = getLength();
    std::uint64_t moved = 0;
    std::uint64_t dropped = 0;
    std::vector<std::unique_ptr<TXTextStyleRun>> runs;
    runs.reserve(_styleRuns.size());
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < _styleRuns.size(); ++i) {
        std::unique_ptr<TXTextStyleRun>& run = _styleRuns[i];
        const bool last = i + 1 == _styleRuns.size();
        std::uint64_t end = static_cast<std::uint64_t>(run->getOffset()) + run->getLength();
        end = std::clamp(end, at, length);
        if (last)
            end = length;
        const auto start32 = static_cast<std::uint32_t>(at);
        const auto length32 = static_cast<std::uint32_t>(end - at);
        if (length32 == 0 && !runs.empty() && !_hostFlag) {
            ++dropped;
            // The last run's end goes to the run kept before it.
            if (last)
                runs.back()->setRange(runs.back()->getOffset(),
                                      static_cast<std::uint32_t>(length - runs.back()->getOffset()));
            continue;
        }
        if (run->getOffset() != start32 || run->getLength() != length32)
            ++moved;
        run->setRange(start32, length32);
        at = end;
        runs.push_back(std::move(run));
    }
    _styleRuns = std::move(runs);
    if (moved > 0 || dropped > 0)
        noteRepair(_readStyleRunsLine,
                   KWString::ssprintf("the style runs of the text layer \"%s\" did not cover its text of %llu "
                                      "characters: %llu run(s) were moved or held to the text and %llu empty "
                                      "one(s) dropped",
                                      name.c_str(), static_cast<unsigned long long>(length),
                                      static_cast<unsigned long long>(moved),
                                      static_cast<unsigned long long>(dropped)));
}

bool TXTextLayout::parseEnd(KWSerializerReadStream& stream)
{
    const int major = stream.getMajorVersion();
    const int minor = stream.getMinorVersion();
    // The string came in through its channel (or the legacy element).
    didChangeString();
    _readIndexedString = getString();
    _readIndexed = true;
    // A 3D text layer counts towards its scene's 3D text objects.
    if (is3D())
        if (QVScene* scene = getScene())
            scene->incNum3DTextObjects();
    // The material channel sets follow the first style's materials.
    rebuildMaterialSequenceFolders();
    QVLockingElement::parseEnd(stream);
    // Runs cover the string.
    repairStyleRuns();
    // Before version 3 a kerning stood one character later.
    if (major <= 2)
        shiftKerningsToLeft();
    // Paragraph text from before version 4 has its baselines adjusted once, at the next alignment; any other text has
    // nothing left to adjust.
    if (major <= 3 && getLayoutMethod() == kLayoutParagraph && _baselineCorrectionState == 0)
        _baselineCorrectionState = 1;
    else
        _baselineCorrectionState = 2;
    // Older files place the glyph pivots of 3D text the old way; before version 3, a layer that uses a pin, a crop, a
    // drop shadow or a path is flattened, as it drew then.
    if (major <= 5) {
        if (minor <= 6)
            _legacyGlyphPivot = true;
        // The features' own switches count here: the layer answers no
        // pin, crop or shadow while it is not flattened.
        if (major <= 2 && (getFourCornerChannel().isEnabled(false, true) || getCropChannel().isEnabled(false, true) ||
                           getDropShadowFolder().isEnabled(false, true) || getLayoutMethod() == kLayoutPath))
            _flatten->setValueAndIgnoreRecordOption(kCMTimeZero, 1.0);
    }
    // Masks other than a stencil draw only on a flattened layer.
    if (hasEnabledMasks() && !hasStencilMask())
        _flatten->setValueAndIgnoreRecordOption(kCMTimeZero, 1.0);
    // The path components are continuous whatever the file said.
    for (QVChannelPosition3D* path : {_linePath, _loopPath})
        for (QVChannelDouble* component : {&path->getX(), &path->getY(), &path->getZ()})
            component->setDiscrete(false);
    // Path keys before 3.2 had no normals; normals are not kept in files.
    if (major < 3 || (major == 3 && minor < 2) || !isPathNormalInitialized())
        initializeNormals();
    // Line spacing moved from the layer to its paragraphs in 5.2.
    if (major < 5 || (major == 5 && minor <= 1)) {
        if (auto* spacing = dynamic_cast<QVChannel*>(getObjectFolder().getChildWithID(kLineSpacingID))) {
            for (const auto& paragraph : _paragraphStyles) {
                QVChannelDouble& target = paragraph->getLineSpacingChannel();
                target.assign(spacing);
                target.setID(TXParagraphStyle::kLineSpacingID);
                target.resetFlag(kQVChannelFlagNotSaved);
            }
            spacing->reset();
            spacing->setFlag(kQVChannelFlagNotSaved);
        }
    }
    // An older file kept the environment's reflectivity on the style:
    // while it shows, the layers of the style's layered material take it
    // over (the specular layer's environment shininess); then it is reset
    // and hidden, so only the first material can take it.
    bool extruded = false;
    for (const auto& style : _styleList) {
        extruded = extruded || style->is3D();
        QV3DExtrusionProperties* extrusion = style->getQV3DExtrusionProperties();
        if (!extrusion)
            continue;
        QVChannelFolder& environment = extrusion->getEnvironmentFolder();
        QVChannelBase* intensity = environment.getChildWithID(QV3DExtrusionProperties::kEnvironmentIntensityID);
        QVChannelBase* reflectivity = environment.getChildWithID(QV3DExtrusionProperties::kEnvironmentReflectivityID);
        for (std::size_t m = 0; m < style->getNumberOfMaterials(); ++m) {
            auto* layered = dynamic_cast<QVLayeredMaterial*>(style->getMaterials()[m]);
            auto* older = dynamic_cast<QVChannelDouble*>(reflectivity);
            if (layered && older && !older->testFlag(kQVChannelFlagHidden))
                for (std::size_t l = 0; l < layered->getNumberOfLayers(); ++l)
                    if (auto* layer = dynamic_cast<QVMaterialLayerBase*>(layered->getLayer(l)))
                        layer->copyDeprecatedEnvironmentChannels(*older);
            if (intensity)
                intensity->setFlag(kQVChannelFlagHidden, false);
            if (reflectivity) {
                reflectivity->reset();
                reflectivity->setFlag(kQVChannelFlagHidden);
            }
        }
    }
    // The first style always has a selected material.
    if (!_styleList.empty()) {
        const std::shared_ptr<TXTextStyle>& first = _styleList.front();
        if (first->getNumberOfMaterials() == 0 || first->selectedMaterials().empty())
            first->selectMaterialAtIndex(0);
    }
    // The lighting switches show for extruded text only.
    for (const char* key : {"Channel Material Specularity Toggle", "Channel Material Shininess Index"})
        if (QVChannelBase* channel = txFindByName(getLightingFolder(), QVLocalizedString(key)))
            channel->setFlag(0x400000, extruded);

    updateDisplayString(kCMTimeZero);
    _layoutDirty = true;
    return true;
}

void TXTextLayout::addMaterialChannelSets(TXTextStyle& style)
{
    for (QVMaterialBase* material : style.getMaterials()) {
        QVChannelUint32& id = material->sequenceIDChannel();
        if (id.getValueAsDouble(kCMTimeZero) == 0.0) {
            id.setValueAndIgnoreRecordOption(kCMTimeZero,
                                             static_cast<double>(NextAvailableMaterialSequenceID(_sequenceChannels)));
            id.setDefaultToCurrentValue();
        }
        AddMaterialToSequenceChannels(_sequenceChannels, material, _sequenceChannels.getNumberOfMaterialFolders());
    }
}

void TXTextLayout::rebuildMaterialSequenceFolders()
{
    while (_sequenceChannels.getNumberOfMaterialFolders() > 0)
        _sequenceChannels.removeMaterialChannelsAtIndex(0);
    // Sequence folders of materials that came in with the layer's channels
    // are made anew from the materials.
    RemoveAllMaterialSequenceFoldersFromRootChannel(&getObjectFolder());
    if (_styleList.empty())
        return;
    for (QVMaterialBase* material : _styleList.front()->getMaterials())
        AddMaterialToSequenceChannels(_sequenceChannels, material, _sequenceChannels.getNumberOfMaterialFolders());
}

// --- Path normals ----------------------------------------------------------------------------------------

bool TXTextLayout::isPathNormalInitialized() const
{
    const std::vector<QVKeyframe> x = _linePath->getX().getCurve()->getKeyframes();
    if (x.empty())
        return false;
    const std::vector<QVKeyframe> y = _linePath->getY().getCurve()->getKeyframes();
    const std::vector<QVKeyframe> z = _linePath->getZ().getCurve()->getKeyframes();
    constexpr double kMinimum = 1e-7;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::abs(x[i].normal) >= kMinimum)
            return true;
        if (i < y.size() && std::abs(y[i].normal) >= kMinimum)
            return true;
        if (i < z.size() && std::abs(z[i].normal) >= kMinimum)
            return true;
    }
    return false;
}

void TXTextLayout::initializeNormals()
{
    initializeNormalsForPath(*_linePath);
    initializeNormalsForPath(*_loopPath);
}

void TXTextLayout::initializeNormalsForPath(QVChannelPosition3D& path)
{
    QVCurve* curves[3] = {path.getX().getCurve(), path.getY().getCurve(), path.getZ().getCurve()};
    std::vector<QVKeyframe> keys[3];
    for (int c = 0; c < 3; ++c)
        keys[c] = curves[c]->getKeyframes();
    const std::size_t count = keys[0].size();
    // A component with fewer keys than X counts as still at its last key (or 0).
    auto coordinate = [&](int c, std::size_t i) {
        if (keys[c].empty())
            return 0.0;
        return keys[c][std::min(i, keys[c].size() - 1)].value;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t before = i == 0 ? 0 : i - 1;
        const std::size_t after = i + 1 < count ? i + 1 : i;
        const double tx = coordinate(0, after) - coordinate(0, before);
        const double ty = coordinate(1, after) - coordinate(1, before);
        const double length = std::hypot(tx, ty);
        double normal[3] = {0.0, 1.0, 0.0};
        if (length > 1e-12 && std::isfinite(length)) {
            normal[0] = -ty / length;
            normal[1] = tx / length;
        }
        for (int c = 0; c < 3; ++c)
            if (i < keys[c].size())
                curves[c]->setKeyframeNormal(keys[c][i].handle, normal[c]);
    }
}

// --- Completion ------------------------------------------------------------------------------------------

void TXTextLayout::didFinishInitializing(bool noAnnounce)
{
    // The styles and their materials live in the layer's time: a style read
    // from a file was attached before the layer's own timing was read.
    const KWTimeRange extent = getTimeExtent();
    const CMTime offset = getRootChannel()->getTimeOffset();
    for (const auto& style : _styleList) {
        QVChannelObjectRoot* root = style->getRootChannel();
        root->setTimeExtent(extent, noAnnounce);
        root->setTimeOffset(offset, noAnnounce);
        for (QVMaterialBase* material : style->getMaterials()) {
            QVChannelObjectRoot* materialRoot = material->getRootChannel();
            materialRoot->setTimeExtent(extent, false);
            materialRoot->setTimeOffset(offset, false);
        }
    }
    for (QVChannelPosition3D* path : {_loopPath, _linePath})
        path->willBeModified(1);
    for (QVChannelPosition3D* path : {_loopPath, _linePath})
        path->reparametrizeChannel();
    // A path whose Z has no keys gets one at the time of every X key.
    for (QVChannelPosition3D* path : {_linePath, _loopPath}) {
        QVChannelDouble& z = path->getZ();
        if (z.getNumberOfKeyframes() != 0)
            continue;
        for (const QVKeyframe& key : path->getX().getCurve()->getKeyframes())
            z.addKeypointAt(key.time);
    }
    _finishedInitializing = true;
    // The margin sliders span the box the layer was set up with.
    interlockMargins(true);
}

void TXTextLayout::didFinishLoadingIntoScene()
{
    QVLockingElement::didFinishLoadingIntoScene();
    {
        // Reading computed them already unless the string changed since.
        std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
        if (!_readIndexed || !(getString() == _readIndexedString))
            recomputeStringIndices();
        _readIndexed = false;
        _readIndexedString = KWString();
    }
    if (_paragraphStyles.empty())
        createParagraphStylesFromNewLines(true);
    rebuildParagraphStyles();
    updateDisplayString(kCMTimeZero);
    validateStyleRunAndParagraphRanges();
    setATSUSoftLineBreaks();
    // A file from before materials: every style gets its default material,
    // all of them under one sequence ID.
    if (!_styleList.empty() && _styleList.front()->getNumberOfMaterials() == 0) {
        const std::uint32_t sequenceID = NextAvailableMaterialSequenceID(_sequenceChannels);
        for (const auto& style : _styleList) {
            style->addDefaultMaterial();
            style->registerAllMaterials();
            if (style->getNumberOfMaterials() == 0)
                continue;
            QVChannelUint32& id = style->getMaterials().front()->sequenceIDChannel();
            id.setValueAndIgnoreRecordOption(kCMTimeZero, static_cast<double>(sequenceID));
            id.setDefaultToCurrentValue();
        }
        for (QVMaterialBase* material : _styleList.front()->getMaterials()) {
            const std::size_t index = _sequenceChannels.getNumberOfMaterialFolders();
            _sequenceChannels.addMaterialChannels(material, index);
            addMissingMaterialToSequenceBehaviors(material, static_cast<std::uint32_t>(index));
        }
    }
    {
        std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
        for (const auto& paragraph : _paragraphStyles)
            paragraph->dirty(true);
        _layoutDirty = true;
    }
    didFinishInitializing(false);
    setSelection(0, getLength());
    updateHiddenChannels(true);
}

void TXTextLayout::validateStyleRunAndParagraphRanges()
{
    std::uint64_t paragraphs = 0;
    for (const auto& paragraph : _paragraphStyles)
        paragraphs += paragraph->getLength();
    std::uint64_t runs = 0;
    for (const auto& run : _styleRuns)
        runs += run->getLength();
    if (!_styleRuns.empty() && runs < paragraphs)
        _styleRuns.back()->setRange(_styleRuns.back()->getOffset(),
                                    _styleRuns.back()->getLength() + static_cast<std::uint32_t>(paragraphs - runs));
}

void TXTextLayout::centerAnchorPoint(double v, bool flag)
{
    QVScene* scene = getScene();
    if (!scene && theApp && theApp->getCurrentDoc())
        scene = theApp->getCurrentDoc()->getScene();
    const CMTime time = scene ? scene->getCurrentTime() : kCMTimeZero;
    KWVector3<double> oldPivot;
    getPivot(&oldPivot, time);

    const double left = _leftMargin->getValueAsDouble(kCMTimeZero);
    const double right = _rightMargin->getValueAsDouble(kCMTimeZero);
    const double top = _topMargin->getValueAsDouble(kCMTimeZero);
    const double bottom = _bottomMargin->getValueAsDouble(kCMTimeZero);
    const double a = top == v ? bottom : top;
    const double b = top == v ? top : bottom;
    double x = (right - left) * 0.5;
    if (right == 0.0)
        x = -x;
    const double y = top != 0.0 || flag ? 0.5 * (a - b) : 0.5 * (b - a);

    // The position moves by what the pivot's move does on screen, so that
    // the text stays where it is.
    KWMatrix44Tmpl<double> matrix;
    getTransformMatrix(&matrix, QVRenderState());
    const KWVector3<double> newPivot(x, y, oldPivot.z);
    const KWVector3<double> from = matrix.transform(oldPivot);
    const KWVector3<double> to = matrix.transform(newPivot);
    setPivot(x, y, oldPivot.z, time);
    QVChannelPosition3D& position = getPositionChannel();
    position.getX().offsetChannel(kCMTimeZero, to.x - from.x);
    position.getY().offsetChannel(kCMTimeZero, to.y - from.y);
    position.getZ().offsetChannel(kCMTimeZero, to.z - from.z);
}

void TXTextLayout::setMarginDefaults()
{
    for (QVChannelDouble* margin : {_leftMargin, _rightMargin, _topMargin, _bottomMargin})
        margin->setDefaultToCurrentValue();
}

// --- The source-object request -------------------------------------------------------------------------------

KWString TXTextLayout::getSrcObjectStringRequest()
{
    if (_srcObjectState == 0) {
        const std::u16string text = getString().utf16();
        const std::size_t at = text.find(kTxSourceObjectMarker);
        if (at == std::u16string::npos) {
            _srcObjectState = 1;
        } else {
            const std::size_t from = std::min(text.size(), kTxSourceObjectMarkerLength);
            _srcObjectRequest = KWString(text.substr(from));
            _srcObjectState = _srcObjectRequest.empty() ? 1 : 2;
        }
    }
    return _srcObjectState == 2 ? _srcObjectRequest : KWString();
}

bool TXTextLayout::isSrcObjectStringRequestNotEmpty()
{
    getSrcObjectStringRequest();
    return _srcObjectState == 2;
}

void TXTextLayout::setSrcObjectStringResponseString(const KWString& response)
{
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    _srcObjectResponse = response;
}

KWString TXTextLayout::getSrcObjectStringResponseString() const { return _srcObjectResponse; }
