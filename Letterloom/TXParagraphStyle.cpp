/*
 * Keeps one paragraph's settings (alignment, justification, line spacing, tab stops) together with
 * the results of its last layout: lines, directional runs, caret positions and cached search hits.
 * The settings live in channels under a heading folder, which joins the layer's paragraph folder
 * when there is a layer. Edits to tabs mark the paragraph dirty directly, while changes to
 * alignment, justification or text style are noticed when the layout hash is recomputed. Stored
 * offsets count from the start of the layer's string, so text inserted or removed earlier means
 * shifting the breaks, runs, carets and search results by the same amount.
 */
#include <Letterloom/TXParagraphStyle.h>

#include <Letterloom/TXCharacterSet.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Application/QVLockingGroupMutex.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWHashWriteStreamRecycler.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWSingleton.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelInfo.h>
#include <typeset/TSCharacters.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <typeinfo>


// Each row is a name, its element number and its attribute number; attribute 0 names the element
// itself and the null row ends the table. The numbers must agree with the constants below, which
// the reading and writing code uses: "position" is 501 and 1, as kPsTabStopTag and
// kPsPositionAttr.
const KWScope TXParagraphStyleScope[] = {
    {"paragraphStyle", 500, 0},
    {"id", 500, 7},
    {"tabStop", 501, 0},
    {"position", 501, 1},
    {"type", 501, 2},
    {"parameter", 110, 0},
    {"name", 110, 110},
    {"id", 110, 111},
    {"flags", 110, 112},
    {"default", 110, 115},
    {"value", 110, 114},
    {nullptr, 0, 0},
};

namespace {

constexpr std::uint32_t kPsParagraphTag = 500;
constexpr std::uint32_t kPsIDAttr = 7;
constexpr std::uint32_t kPsTabStopTag = 501;
constexpr std::uint32_t kPsPositionAttr = 1;
constexpr std::uint32_t kPsTypeAttr = 2;
constexpr std::uint32_t kPsParameterTag = 110;
constexpr std::uint32_t kPsParameterIDAttr = 111;
constexpr std::uint32_t kPsParameterValueAttr = 114;
constexpr std::uint32_t kPsParameterDefaultAttr = 115;
constexpr std::uint64_t kPsHeadingFlags = 0x80;
constexpr double kPsTabTolerance = 0.01;

class TXParagraphStyle_lineSpacingInfo : public QVChannelInfo, public KWSingleton {
public:
    TXParagraphStyle_lineSpacingInfo() : QVChannelInfo(-100, 100, 1, 0.01, 1, KWString("")), KWSingleton(100) {}
};

const QVChannelInfo* psLineSpacingInfo()
{
    // Created on the first call and never deleted, so channels may keep the pointer for as long as
    // the program runs.
    static const QVChannelInfo* const info = new TXParagraphStyle_lineSpacingInfo;
    return info;
}

// Made at load time, as the layer's own records are.
[[maybe_unused]] const QVChannelInfo* const kPsLineSpacingInfoAtLoad = psLineSpacingInfo();

// Every paragraph's layout hash reuses the streams of this pool.
KWHashWriteStreamRecycler& psStreams()
{
    // Never deleted, so the pool stays usable while other static objects are being destroyed at
    // exit.
    static KWHashWriteStreamRecycler* const streams = new KWHashWriteStreamRecycler;
    return *streams;
}

QVChannelFolder* psParagraphFolderOf(TXTextLayout* layer)
{
    // A null result, whether from a missing layer or a missing folder, leaves the heading folder
    // without a parent, and the destructor then deletes it itself.
    if (!layer)
        return nullptr;
    return dynamic_cast<QVChannelFolder*>(
        layer->getObjectFolder().getChildWithID(TXTextLayout::kParagraphStyleFolderID));
}

// Strictly closer than 0.01: a tab at 10.005 is found at 10, one at 10.02 is not. Positions that
// went through arithmetic or a file can thus still be matched.
bool psAt(const TXTabStop& tab, double x) { return std::fabs(tab.getPosition() - x) < kPsTabTolerance; }

// The lock of the paragraph's layer, which render threads hold while they
// read or hash its channel folders; none for a paragraph of no layer.
std::unique_lock<QVLockingGroupMutex> psLockLayer(TXTextLayout* layer)
{
    return layer ? std::unique_lock<QVLockingGroupMutex>(layer->getGroupMutex())
                 : std::unique_lock<QVLockingGroupMutex>();
}

} // namespace

// --- The heading folder and its factory ------------------------------------------------------

TXParagraphStyleFolder_Factory* TXParagraphStyleFolder_Factory::_instance = nullptr;

TXParagraphStyleFolder_Factory::TXParagraphStyleFolder_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

TXParagraphStyleFolder_Factory::~TXParagraphStyleFolder_Factory()
{
    // Only the registered instance clears the pointer; destroying another factory leaves it alone.
    if (_instance == this)
        _instance = nullptr;
}

QVFactoryBase* TXParagraphStyleFolder_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVChannelBase* TXParagraphStyleFolder_Factory::createChannelInstance(QVChannelBase*) { return nullptr; }

TXParagraphStyleFolder::TXParagraphStyleFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                               std::uint32_t id, std::uint64_t flags)
    : QVChannelFolder(factory, name, parent, id, flags)
{
}

TXParagraphStyleFolder::TXParagraphStyleFolder(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

TXParagraphStyleFolder::TXParagraphStyleFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                               std::uint64_t flags)
    : QVChannelFolder(TXParagraphStyleFolder_Factory::getInstance(), name, parent, id, flags)
{
}

TXParagraphStyleFolder::TXParagraphStyleFolder(const TXParagraphStyleFolder& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

TXParagraphStyleFolder::~TXParagraphStyleFolder() = default;

// The copy has no parent, so whoever asked for it must place it in a folder or delete it.
QVChannelBase* TXParagraphStyleFolder::clone() const { return new TXParagraphStyleFolder(*this, nullptr); }

bool TXParagraphStyleFolder::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    std::uint32_t id = 0;
    if (element.getTag() == kPsParameterTag && stream.getAttributeAsUInt32(element, kPsParameterIDAttr, id) &&
        id == TXTabStop::kFolderID) {
        // The tabs' folder is passed over rather than read as a channel, since tab stops are
        // rebuilt from their own "tabStop" elements. Returning true reports the element as
        // handled, so the base does not see it.
        stream.skip();
        return true;
    }
    return QVChannelFolder::parseElement(stream, element);
}

// --- Construction -------------------------------------------------------------------------------

TXParagraphStyle::TXParagraphStyle(TXTextLayout* layer) : _layer(layer)
{
    makeChannels(nullptr);
    // Until its first layout: one line, two empty line records and one
    // empty right-to-left run at the start.
    _lineMetrics = {TXLineMetrics{}, TXLineMetrics{}};
    _directionalRuns.push_back({0, 0, false});
}

TXParagraphStyle::TXParagraphStyle(TXTextLayout* layer, const TXParagraphStyle& other)
    : _layer(layer),
      _start(other._start),
      _length(other._length),
      _dirty(other._dirty)
{
    // The channels come first, because the tab stops added next put theirs in the heading folder
    // made here.
    makeChannels(&other);
    for (const auto& tab : other._tabStops) {
        // New tab objects are made rather than shared, since a tab belongs to one paragraph and is
        // built with a pointer to it.
        _tabStops.push_back(std::make_unique<TXTabStop>(this, tab->getPosition(),
                                                        static_cast<TXTabType>(tab->getTypeAsIndex())));
        mark();
    }
    // The lines of the source's last layout, until the copy is laid out.
    _lineMetrics = other._lineMetrics;
    _lineCount = other._lineCount;
    // Only the breaks between lines are copied, and no more than exist: 3 lines take at most 2
    // breaks, and a line count of 0 or 1 takes none.
    const std::size_t soft = std::min<std::size_t>(_lineCount > 0 ? _lineCount - 1 : 0, other._lineBreaks.size());
    _lineBreaks.assign(other._lineBreaks.begin(), other._lineBreaks.begin() + static_cast<std::ptrdiff_t>(soft));
    _directionalRuns = other._directionalRuns;
    _width = other._width;
}

void TXParagraphStyle::makeChannels(const TXParagraphStyle* source)
{
    // The folder must exist before the channels, which are given it as their parent. It starts
    // with the shared heading identifier and gets a unique one at the end.
    _headingFolder = new TXParagraphStyleFolder(QVLocalizedString("Text Paragraph Style Heading"),
                                          psParagraphFolderOf(_layer), kHeadingID, kPsHeadingFlags);
    if (source) {
        // Copying the source's channels carries over their values; only the parent is replaced, so
        // the new paragraph's channels sit in its own folder.
        _alignmentChannel = new QVChannelEnum(*source->_alignmentChannel, _headingFolder);
        _justificationChannel = new QVChannelEnum(*source->_justificationChannel, _headingFolder);
        _lineSpacingChannel = new QVChannelDouble(*source->_lineSpacingChannel, _headingFolder);
    } else {
        _alignmentChannel = new QVChannelEnum(0, QVLocalizedString("Text Layout Alignment Enum"),
                                              QVLocalizedString("Text Layout Alignment"), _headingFolder, kAlignmentID, 0);
        _justificationChannel =
            new QVChannelEnum(0, QVLocalizedString("Text Layout Justification Enum"),
                              QVLocalizedString("Text Layout Justification"), _headingFolder, kJustificationID, 0);
        _lineSpacingChannel = new QVChannelDouble(0.0, QVLocalizedString("Text Layout Line Spacing"), _headingFolder,
                                                  kLineSpacingID, 0, nullptr, psLineSpacingInfo());
        // Alignment and justification hold one value for all times, which is why the accessors can
        // read and write them at time zero.
        _alignmentChannel->setKeyframable(false, false);
        _justificationChannel->setKeyframable(false, false);
    }
    // The inspector edits a paragraph's alignment with the alignment row.
    _alignmentChannel->setParameterCtlrClassName("TXAlignmentController");
    // Every paragraph's folder has an identifier of its own.
    _headingFolder->setID(QVChannelBase::nextID());
}

// Overwrites this paragraph in place, keeping its layer, heading folder and channel objects, so
// pointers to those channels stay valid. Everything computed by layout or search is dropped and
// has to be built again.
void TXParagraphStyle::takeSettingsOf(const TXParagraphStyle& other)
{
    if (&other == this)
        return;
    _alignmentChannel->assign(other._alignmentChannel);
    _justificationChannel->assign(other._justificationChannel);
    _lineSpacingChannel->assign(other._lineSpacingChannel);
    const std::size_t tabs = other._tabStops.size();
    // Surplus tabs are removed first; the loop then reuses the remaining ones by index and adds
    // what is missing. With 3 tabs here and 2 in the source, the third goes and two are updated.
    if (_tabStops.size() > tabs)
        _tabStops.resize(tabs);
    for (std::size_t i = 0; i < tabs; ++i) {
        const TXTabStop& tab = *other._tabStops[i];
        if (i < _tabStops.size()) {
            _tabStops[i]->setPosition(tab.getPosition());
            _tabStops[i]->setType(static_cast<std::uint32_t>(tab.getTypeAsIndex()));
        } else {
            _tabStops.push_back(
                std::make_unique<TXTabStop>(this, tab.getPosition(), static_cast<TXTabType>(tab.getTypeAsIndex())));
        }
    }
    // The range, direction and dirty state of other, as a copy starts; no
    // layout results.
    _layoutHash = {};
    _alignmentFromJustification = false;
    _start = other._start;
    _length = other._length;
    _baseDirection = other._baseDirection;
    // Having any tabs makes the paragraph dirty even if the source was not, matching the copy
    // constructor, which marks once for every tab it adds.
    _dirty = other._dirty || tabs > 0;
    // The cached hits belong to the old range, so the next search must not answer from them.
    _searchResultsStale = true;
    _firstGlyph = 0;
    _glyphCount = 0;
    _directionalRuns.clear();
    _lineBreaks.clear();
    _searchResults.clear();
    _searchString = KWString();
    _searchOptions = 0;
    _caretIndices.clear();
    _lineMetrics.clear();
    // One line with no metrics is a valid state until layout runs: getLineForCharOffset answers 0
    // and the ascender and descender read as 0.
    _lineCount = 1;
    _width = 0.0;
    _lineWidths.clear();
    _attributedString.reset();
    _displayOrderIndices.clear();
    _caretMovementMap.clear();
    _caretPositionPairs.clear();
}

TXParagraphStyle::~TXParagraphStyle()
{
    // Behaviours acting on the paragraph's alignment or line spacing let go
    // of them before they are deleted.
    if (_layer)
        for (QVBehavior* behavior : std::vector<QVBehavior*>(_layer->getBehaviors().begin(),
                                                            _layer->getBehaviors().end()))
            if (behavior) {
                // The behaviours are walked through a copy of the layer's list, so a behaviour
                // that changes the list during this call cannot invalidate the loop.
                behavior->willDeleteChannel(_alignmentChannel);
                behavior->willDeleteChannel(_lineSpacingChannel);
            }
    // The tabs go before the heading folder because their channels are in it; deleting the folder
    // first would leave the tabs with channels that no longer exist.
    _tabStops.clear();
    if (QVChannelFolder* parent = _headingFolder->getParent())
        parent->deleteDescendant(_headingFolder);
    else
        delete _headingFolder;
}

int TXParagraphStyle::getAlignment() const { return _alignmentChannel->getValueAsInt(kCMTimeZero); }

void TXParagraphStyle::setAlignment(int alignment)
{
    // No mark is needed here: the channel is part of the layout hash, so
    // calcHashForStateAndSetDirty sees the new value and marks the paragraph when asked to.
    _alignmentChannel->setValue(kCMTimeZero, static_cast<double>(alignment), false);
}

int TXParagraphStyle::getJustification() const { return _justificationChannel->getValueAsInt(kCMTimeZero); }

void TXParagraphStyle::setJustification(int justification)
{
    _justificationChannel->setValue(kCMTimeZero, static_cast<double>(justification), false);
}

void TXParagraphStyle::mark()
{
    // The glyph objects of the paragraph's range go with it once layout
    // builds them.
    _dirty = true;
}

// --- Tab stops -----------------------------------------------------------------------------------

void TXParagraphStyle::insertTab(double x, TXTabType type)
{
    // The tab's channels join the paragraph's folder.
    const std::unique_lock<QVLockingGroupMutex> lock = psLockLayer(_layer);
    _tabStops.push_back(std::make_unique<TXTabStop>(this, x, type));
    mark();
}

void TXParagraphStyle::setTabToType(unsigned index, TXTabType type)
{
    // A bad index throws std::out_of_range before anything is marked, unlike the lookups by
    // position, which do nothing when no tab matches.
    _tabStops.at(index)->setType(type);
    mark();
}

void TXParagraphStyle::setTabAtPosToType(double x, TXTabType type)
{
    // Only the first tab within the tolerance is changed, in stored order; a second tab at the
    // same position keeps its type.
    for (const auto& tab : _tabStops)
        if (psAt(*tab, x)) {
            tab->setType(type);
            mark();
            return;
        }
}

void TXParagraphStyle::setTabToPos(unsigned index, double x)
{
    _tabStops.at(index)->setPosition(x);
    mark();
}

void TXParagraphStyle::setTabFromPosToPos(double from, double to)
{
    for (const auto& tab : _tabStops)
        if (psAt(*tab, from)) {
            // The tab keeps its place in the list, so after a move the list may be out of position
            // order until resetTabs sorts it.
            tab->setPosition(to);
            mark();
            return;
        }
}

void TXParagraphStyle::deleteTab(unsigned index)
{
    // Checked before the lock and the erase, since erasing past the end of a vector is undefined.
    // A failed call leaves the tabs and the dirty state as they were.
    if (index >= _tabStops.size())
        throw std::out_of_range("no tab stop at that index");
    // The tab's channels leave the paragraph's folder.
    const std::unique_lock<QVLockingGroupMutex> lock = psLockLayer(_layer);
    _tabStops.erase(_tabStops.begin() + index);
    mark();
}

void TXParagraphStyle::deleteTab(double x)
{
    for (std::size_t i = 0; i < _tabStops.size(); ++i)
        if (psAt(*_tabStops[i], x)) {
            // Returns at once after deleting, as the erase shifts the later tabs down and the
            // loop's index would skip one.
            deleteTab(static_cast<unsigned>(i));
            return;
        }
}

bool TXParagraphStyle::containsTabAt(double x) const
{
    return std::any_of(_tabStops.begin(), _tabStops.end(), [x](const auto& tab) { return psAt(*tab, x); });
}

void TXParagraphStyle::cycleTabType(unsigned index)
{
    TXTabStop& tab = *_tabStops.at(index);
    const int type = tab.getTypeAsIndex();
    // The four types go round 0, 1, 2, 3 and back to 0. A type outside that range is left as it is
    // instead of being forced into the cycle.
    if (type >= 0 && type <= 3)
        tab.setType(static_cast<std::uint32_t>((type + 1) % 4));
}

void TXParagraphStyle::resetTabs()
{
    // The stable sort keeps tabs at equal positions in their earlier order, so repeated calls give
    // the same list.
    std::stable_sort(_tabStops.begin(), _tabStops.end(),
                     [](const auto& a, const auto& b) { return TXTabStop::CompareTabPositions()(a.get(), b.get()); });
}

// The pointers stay owned by the paragraph and must not be deleted or kept past the removal of a
// tab. They come in stored order, which is by position only after resetTabs.
std::vector<TXTabStop*> TXParagraphStyle::getTabs() const
{
    std::vector<TXTabStop*> tabs;
    for (const auto& tab : _tabStops)
        tabs.push_back(tab.get());
    return tabs;
}

// --- Hashes ----------------------------------------------------------------------------------------

void TXParagraphStyle::calcHashForStateAndSetDirty(const QVRenderParams& params, TXTextLayout* layer,
                                                   std::map<std::uint32_t, KWHash128>& styleHashes, bool setDirty)
{
    std::shared_ptr<KWHashWriteStream> stream = psStreams().getWriteStream();
    // A stream from the pool may still hold the state of its last use, so it is reset before
    // anything is written to it.
    stream->reset();
    const CMTime& time = params.getTime();
    _alignmentChannel->calcHashForState(*stream, time);
    _justificationChannel->calcHashForState(*stream, time);
    // The margin scale belongs to the layer but affects this paragraph's layout, so a change to it
    // must alter the hash. A layer without that channel adds nothing.
    if (layer)
        if (QVChannelBase* scale = layer->getObjectFolder().getChildWithID(TXTextLayout::kMarginScaleID))
            scale->calcHashForState(*stream, time);
    KWHash128 hash = stream->getHash();
    if (layer) {
        // Each run over the paragraph adds its style's hash. The walk moves
        // on by at least one unit, so runs that leave a gap (the lookup then
        // answers a run ending before c) cannot hold it in place.
        const std::uint64_t end64 = _start + _length;
        // Offsets are walked in 32 bits, so an end beyond that range is clamped; a plain cast
        // would wrap to a small number and skip runs.
        const std::uint32_t end = end64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(end64);
        for (std::uint32_t c = static_cast<std::uint32_t>(_start); c < end;) {
            const TXTextStyleRun* run = layer->getStyleRunAtCharOffset(c);
            if (!run)
                break;
            // Hashes are looked up by the run's start offset. A run missing from the map gets a
            // default entry inserted, so the caller should fill the map for the runs beforehand.
            hash += styleHashes[run->start];
            const std::uint32_t runEnd = run->end();
            c = runEnd > c + 1 ? runEnd : c + 1;
        }
    }
    psStreams().recycleStream(std::move(stream));
    // Only a changed hash marks the paragraph, which spares unchanged ones a new layout. The new
    // hash is stored even when setDirty is false, so a later call with true does not mark for that
    // same change.
    if (hash != _layoutHash) {
        _layoutHash = hash;
        if (setDirty)
            mark();
    }
}

KWHash128 TXParagraphStyle::getStaticHash(KWSerializerWriteStream& stream, std::list<QVObjectManipulator*>&)
{
    KWHashWriteStream* hash = stream.asHashWriteStream();
    if (!hash)
        throw std::bad_cast();
    // Clears whatever the caller had written, so the answer covers the tab stops alone.
    // calcHashForState, by contrast, adds to the stream's existing state.
    hash->reset();
    for (const auto& tab : _tabStops) {
        hash->writeValue(tab->getPosition());
        hash->writeValue(static_cast<std::uint32_t>(tab->getTypeAsIndex()));
    }
    return hash->getHash();
}

void TXParagraphStyle::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                        std::list<QVObjectManipulator*>&)
{
    KWHashWriteStream* hash = stream.asHashWriteStream();
    if (!hash)
        throw std::bad_cast();
    const CMTime& time = params.getTime();
    _alignmentChannel->calcHashForState(*hash, time);
    _justificationChannel->calcHashForState(*hash, time);
    _lineSpacingChannel->calcHashForState(*hash, time);
    // The hash is taken once after the channels and again after the tabs, and the sum is put back
    // into the stream. Changing this order, or dropping a step, changes every resulting hash even
    // though the settings are the same.
    KWHash128 h = hash->getHash();
    for (const auto& tab : _tabStops) {
        hash->writeValue(tab->getPosition());
        hash->writeValue(static_cast<std::uint32_t>(tab->getTypeAsIndex()));
    }
    h += hash->getHash();
    hash->setHash(h);
}

// --- Project file -----------------------------------------------------------------------------------

void TXParagraphStyle::writeHeader(KWSerializerWriteStream& stream, bool)
{
    // The scope pushed here is popped at the end of writeBody, so the two must be called as a
    // pair. The element opened here is not closed by writeBody and is left to the caller.
    stream.pushScope(TXParagraphStyleScope);
    stream.startElement(kPsParagraphTag);
    // The identifier is unique to each paragraph, so it stays out of hashes; otherwise two
    // paragraphs with equal settings would hash differently.
    if (!stream.isHashStream())
        stream.writeAttribute(kPsIDAttr, _headingFolder->getID());
}

void TXParagraphStyle::writeChannel(KWSerializerWriteStream& stream, QVChannelBase& channel)
{
    // The channel's header opens an element, and the endElement below closes it after the body.
    channel.writeHeader(stream, false);
    channel.writeBody(stream, false, true, true);
    stream.endElement();
}

void TXParagraphStyle::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    // Values equal to the defaults of a new paragraph, alignment 0 and spacing 0, are left out of
    // the file, and reading a file without them gives the same settings.
    if (_alignmentChannel->getValueAsInt(kCMTimeZero) != 0)
        writeChannel(stream, *_alignmentChannel);
    const double spacing = _lineSpacingChannel->getValueAsDouble(kCMTimeZero);
    if (!(spacing == 0.0))
        writeChannel(stream, *_lineSpacingChannel);
    for (const auto& tab : _tabStops) {
        stream.startElement(kPsTabStopTag);
        stream.writeAttribute(kPsPositionAttr, tab->getPosition());
        stream.writeAttribute(kPsTypeAttr, static_cast<std::uint32_t>(tab->getTypeAsIndex()));
        stream.endElement();
    }
    stream.popScope();
}

void TXParagraphStyle::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool TXParagraphStyle::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(TXParagraphStyleScope);
    return true;
}

bool TXParagraphStyle::parseEnd(KWSerializerReadStream&) { return true; }

bool TXParagraphStyle::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    switch (element.getTag()) {
    case kPsTabStopTag: {
        // A missing attribute reads as a tab at 0, or a left tab.
        double position = 0.0;
        std::uint32_t type = 0;
        stream.getAttributeAsDouble(element, kPsPositionAttr, position);
        stream.getAttributeAsUInt32(element, kPsTypeAttr, type);
        _tabStops.push_back(std::make_unique<TXTabStop>(this, position, static_cast<TXTabType>(type)));
        mark();
        break;
    }
    case kPsParameterTag: {
        std::uint32_t id = 0;
        if (!stream.getAttributeAsUInt32(element, kPsParameterIDAttr, id))
            break;
        // The parameters are matched by channel identifier; one with an unknown identifier, or
        // none, is passed over without failing the read.
        if (id == kAlignmentID) {
            // An alignment already taken from a justification element wins, so a later alignment
            // element in the same paragraph must not overwrite it.
            if (_alignmentFromJustification)
                break;
            _alignmentChannel->parse(stream, element);
            std::int32_t value = 0;
            // A missing attribute leaves the channel as parse set it, since each setter runs only
            // when its attribute was read.
            if (stream.getAttributeAsInt32(element, kPsParameterDefaultAttr, value))
                _alignmentChannel->setDefaultValue(value);
            if (stream.getAttributeAsInt32(element, kPsParameterValueAttr, value))
                _alignmentChannel->setInitialValue(value);
        } else if (id == kJustificationID) {
            // Older files keep full justification here.
            _alignmentChannel->parse(stream, element);
            std::int32_t value = 0;
            // Justification 2 becomes alignment 6, and the flag then protects it from a later
            // alignment element. Other justification values do not set the flag.
            if (stream.getAttributeAsInt32(element, kPsParameterValueAttr, value) && value == 2) {
                _alignmentChannel->setInitialValue(6);
                _alignmentFromJustification = true;
            }
            if (stream.getAttributeAsInt32(element, kPsParameterDefaultAttr, value))
                _alignmentChannel->setDefaultValue(value);
        } else if (id == kLineSpacingID) {
            _lineSpacingChannel->parse(stream, element);
            double value = 0.0;
            if (stream.getAttributeAsDouble(element, kPsParameterDefaultAttr, value))
                _lineSpacingChannel->setDefaultValue(value);
            if (stream.getAttributeAsDouble(element, kPsParameterValueAttr, value))
                _lineSpacingChannel->setInitialValue(value);
        }
        break;
    }
    default: break;
    }
    return true;
}

TXDirectionalRun TXParagraphStyle::directionalRunForCharacterOffset(std::int64_t offset) const
{
    // A run covers its start but not its end: start 5 and length 3 hold offsets 5, 6 and 7. An
    // empty run holds none, and the start of -1 returned below means no run was found.
    for (const TXDirectionalRun& run : _directionalRuns)
        if (run.start <= offset && offset < run.start + run.length)
            return run;
    return {-1, 0, true};
}

namespace {

void txShift(std::vector<std::uint64_t>& offsets, std::int64_t count)
{
    // The sum is made in signed numbers so that a negative count moves offsets back: 10 with a
    // count of -3 gives 7. The caller must not shift an offset below zero.
    for (std::uint64_t& offset : offsets)
        offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + count);
}

} // namespace

void TXParagraphStyle::shiftLineBreaksBy(std::int64_t count)
{
    // The breaks that end the lines before the last; the last line ends at
    // the paragraph's end, which its range keeps.
    if (_lineCount <= 1)
        return;
    const std::size_t n = numSoftLineBreaks();
    for (std::size_t i = 0; i < n; ++i)
        _lineBreaks[i] = static_cast<std::uint64_t>(static_cast<std::int64_t>(_lineBreaks[i]) + count);
}

std::size_t TXParagraphStyle::numSoftLineBreaks() const
{
    // Counts the breaks between lines, not the end of the last one: 3 lines have 2. The smaller of
    // the two sizes is used so that callers can index _lineBreaks even when it holds fewer entries
    // than the lines suggest.
    return _lineCount <= 1 ? 0 : std::min<std::size_t>(_lineCount - 1, _lineBreaks.size());
}

bool TXParagraphStyle::isOffsetLineBreak(std::uint32_t c) const
{
    // With a single line there are no breaks between lines, and the paragraph's end is the one
    // offset that counts.
    if (_lineCount <= 1)
        return c == static_cast<std::uint32_t>(getEnd());
    const std::size_t n = numSoftLineBreaks();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<std::uint32_t>(_lineBreaks[i]);
        if (b == c)
            return true;
        // The breaks are in ascending order, so once one lies past c no later one can match.
        if (b > c)
            return false;
    }
    return false;
}

std::uint32_t TXParagraphStyle::getNextLineBreakAfterOffset(std::uint32_t c) const
{
    // Strictly after c: with breaks at 10 and 20, offset 10 gives 20, and offset 20 gives the
    // paragraph's end.
    const std::size_t n = numSoftLineBreaks();
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<std::uint32_t>(_lineBreaks[i]) > c)
            return static_cast<std::uint32_t>(_lineBreaks[i]);
    return static_cast<std::uint32_t>(getEnd());
}

std::uint32_t TXParagraphStyle::getPreviousLineBreakBeforeOffset(std::uint32_t c) const
{
    // Searched from the last break back, so the first one below c is the nearest. With breaks at
    // 10 and 20, offset 20 gives 10, and offset 10 gives the paragraph's start.
    for (std::size_t i = numSoftLineBreaks(); i > 0; --i)
        if (static_cast<std::uint32_t>(_lineBreaks[i - 1]) < c)
            return static_cast<std::uint32_t>(_lineBreaks[i - 1]);
    return static_cast<std::uint32_t>(_start);
}

bool TXParagraphStyle::getLeftwardCaretInsertionIndex(std::uint64_t offset, std::uint64_t& out) const
{
    const auto found = _caretPositionPairs.find(offset);
    if (found == _caretPositionPairs.end())
        return false;
    // The marker 0xFFFFFFFF means there is no index on this side. It is still written to out, so
    // out is meaningful only when the result is true; an unknown offset leaves it untouched.
    out = found->second.first;
    return found->second.first != 0xFFFFFFFFu;
}

bool TXParagraphStyle::getRightwardCaretInsertionIndex(std::uint64_t offset, std::uint64_t& out) const
{
    const auto found = _caretPositionPairs.find(offset);
    if (found == _caretPositionPairs.end())
        return false;
    out = found->second.second;
    return found->second.second != 0xFFFFFFFFu;
}

namespace {

constexpr TXDirectionalRun kNoDirectionalRun{-1, 0, true};

} // namespace

TXDirectionalRun TXParagraphStyle::leftmostDirectionalRun() const
{
    // Takes the first run as the leftmost, which relies on the runs being stored in display order,
    // not in text order.
    return _directionalRuns.empty() ? kNoDirectionalRun : _directionalRuns.front();
}

TXDirectionalRun TXParagraphStyle::rightmostDirectionalRun() const
{
    return _directionalRuns.empty() ? kNoDirectionalRun : _directionalRuns.back();
}

std::uint32_t TXParagraphStyle::leftmostCharIndex() const
{
    // The first entry in display order is the leftmost character. 0xFFFFFFFF stands for none, as
    // before the first layout or after the settings were replaced.
    return _displayOrderIndices.empty() ? 0xFFFFFFFFu : static_cast<std::uint32_t>(_displayOrderIndices.front());
}

std::uint32_t TXParagraphStyle::rightmostCharIndex() const
{
    return _displayOrderIndices.empty() ? 0xFFFFFFFFu : static_cast<std::uint32_t>(_displayOrderIndices.back());
}

TXDirectionalRun TXParagraphStyle::directionalRunForCharacterOffset(double offset, long* index) const
{
    for (std::size_t i = 0; i < _directionalRuns.size(); ++i) {
        const TXDirectionalRun& run = _directionalRuns[i];
        const auto start = static_cast<double>(run.start), end = static_cast<double>(run.start + run.length);
        // Takes fractional offsets, so 7.5 still falls in a run from 5 to 8, while 8 belongs to
        // the next. The index is written only on a match, so the caller should set it beforehand.
        if (start <= offset && offset < end) {
            if (index)
                *index = static_cast<long>(i);
            return run;
        }
    }
    return kNoDirectionalRun;
}

TXDirectionalRun TXParagraphStyle::directionalRunForCursorOffset(double offset, long* index) const
{
    long ending = -1;
    const std::uint32_t paragraphLast = static_cast<std::uint32_t>(_start + _length - 1);
    for (std::size_t i = 0; i < _directionalRuns.size(); ++i) {
        const TXDirectionalRun& run = _directionalRuns[i];
        const auto start = static_cast<double>(run.start), end = static_cast<double>(run.start + run.length);
        // A cursor between two runs touches both. Runs in the paragraph's direction include their
        // two edges and the others exclude them, so the former win: with base direction 0,
        // left-to-right 0 to 5 and right-to-left 5 to 8, offset 5 picks the first run.
        const bool matches = run.leftToRight == (_baseDirection == 0) ? start <= offset && offset <= end
                                                              : start < offset && offset < end;
        if (matches) {
            if (index)
                *index = static_cast<long>(i);
            return run;
        }
        // An empty run has no last character, so its start is used; subtracting one would give the
        // offset before it.
        const std::uint32_t last =
            static_cast<std::uint32_t>(run.length == 0 ? run.start : run.start + run.length - 1);
        if (last == paragraphLast)
            ending = static_cast<long>(i);
    }
    if (index)
        *index = _directionalRuns.empty() ? -1 : ending;
    return _directionalRuns.empty() ? kNoDirectionalRun : _directionalRuns.front();
}

void TXParagraphStyle::adjustSearchResults(std::int64_t count)
{
    // Both ends move together, so a hit keeps its length and the cache stays usable when only text
    // before the paragraph has changed.
    for (RBTextSearchResult& result : _searchResults) {
        result.first += count;
        result.last += count;
    }
}

namespace {

std::u16string txpFolded(std::u16string text, bool matchCase)
{
    return matchCase ? text : TSCharacters::foldCaseUnits(std::move(text));
}

// The starts of the non-overlapping occurrences of needle, left to right.
std::vector<std::size_t> txpFind(const std::u16string& text, const std::u16string& needle)
{
    std::vector<std::size_t> found;
    if (needle.empty())
        return found;
    // The search resumes after the whole match, so "aa" in "aaaa" is found at 0 and 2, not at 1.
    // The empty needle is refused above because it would match everywhere without advancing.
    for (std::size_t at = text.find(needle); at != std::u16string::npos; at = text.find(needle, at + needle.size()))
        found.push_back(at);
    return found;
}

} // namespace

void TXParagraphStyle::getSearchResults(std::vector<RBTextSearchResult>* out, const KWString& needle,
                                        unsigned options)
{
    if (needle.utf16().empty() || !out)
        return;
    // The cached hits serve only the same needle with the same options, and only while nothing has
    // marked them stale. Hits are appended to out, so several paragraphs can fill one list.
    if (!_searchResultsStale && needle == _searchString && options == _searchOptions) {
        copySearchResults(out);
        return;
    }
    _searchResults.clear();
    if (!_layer)
        return;
    const std::u16string whole = _layer->getString().utf16();
    // substr throws when the start lies past the string's end, so that case stops here. A length
    // running past the end is harmless, as substr cuts it.
    if (_start > whole.size())
        return;
    const std::u16string text = whole.substr(static_cast<std::size_t>(_start), static_cast<std::size_t>(_length));
    const bool matchCase = (options & 1u) != 0, wholeWords = (options & 2u) != 0;
    const std::u16string sought = txpFolded(needle.utf16(), matchCase);
    // Offsets found in the folded text are used to index the unfolded text below, so folding must
    // keep the number of units.
    for (const std::size_t location : txpFind(txpFolded(text, matchCase), sought)) {
        const std::size_t last = location + sought.size() - 1;
        // A whole word needs punctuation, white space or the paragraph's edge on both sides. In
        // "cat, concat", the "cat" at 0 passes and the one at 8 is dropped because "n" comes
        // before it.
        if (wholeWords && ((location > 0 && !isPunctOrAnyWhiteSpaceChar(text[location - 1])) ||
                           (last + 1 < text.size() && !isPunctOrAnyWhiteSpaceChar(text[last + 1]))))
            continue;
        // Positions are stored relative to the layer's string with an inclusive last: a paragraph
        // starting at 100 with a 3-unit match at 4 gives 104 to 106.
        _searchResults.push_back({static_cast<std::int64_t>(_start + location), static_cast<std::int64_t>(_start + last),
                                  _layer->getLockingID(), 0});
    }
    // Marked current only after the search has finished, together with the needle and options that
    // the next call compares. Finding nothing is cached as well.
    _searchResultsStale = false;
    _searchString = needle;
    _searchOptions = options;
    copySearchResults(out);
}

void TXParagraphStyle::copySearchResults(std::vector<RBTextSearchResult>* out) const
{
    if (out)
        out->insert(out->end(), _searchResults.begin(), _searchResults.end());
}

void TXParagraphStyle::clearSearchResults()
{
    _searchResults.clear();
    _searchResultsStale = true;
}

bool TXParagraphStyle::hasAtLeastOneInstanceOf(const KWString& needle, unsigned options)
{
    if (needle.utf16().empty())
        return false;
    if (!_searchResultsStale && needle == _searchString && options == _searchOptions)
        return !_searchResults.empty();
    // The answer comes without collecting any hits, so the cache is emptied and left stale; a
    // following getSearchResults then searches for itself.
    clearSearchResults();
    if (!_layer)
        return false;
    const std::u16string whole = _layer->getString().utf16();
    if (_start > whole.size())
        return false;
    const std::u16string text = whole.substr(static_cast<std::size_t>(_start), static_cast<std::size_t>(_length));
    const bool matchCase = (options & 1u) != 0;
    return !txpFind(txpFolded(text, matchCase), txpFolded(needle.utf16(), matchCase)).empty();
}

void TXParagraphStyle::shiftDirectionalRunsBy(std::int64_t count)
{
    // Only the starts move; lengths and directions depend on the paragraph's own text, which a
    // shift leaves unchanged.
    for (TXDirectionalRun& run : _directionalRuns)
        run.start += count;
}

void TXParagraphStyle::shiftCaretInsertionIndices(std::int64_t count)
{
    txShift(_caretIndices, count);
    // The pairs follow their characters; "none" stays none.
    auto shifted = [count](std::uint32_t index) {
        return index == 0xFFFFFFFFu ? index : static_cast<std::uint32_t>(static_cast<std::int64_t>(index) + count);
    };
    // A map's keys cannot be changed in place, so a new map is built and swapped in. With a count
    // of 3, the entry 12 with the pair 12 and none becomes 15 with 15 and none.
    std::map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (const auto& [offset, pair] : _caretPositionPairs)
        pairs[static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + count)] = {shifted(pair.first),
                                                                                          shifted(pair.second)};
    _caretPositionPairs = std::move(pairs);
}

std::uint32_t TXParagraphStyle::getLineForCharOffset(std::uint64_t c) const
{
    if (_lineCount <= 1)
        return 0;
    // The entry count is capped by both the line count and the stored breaks, so the loop stays
    // inside the vector.
    const auto breaks = static_cast<std::uint32_t>(std::min<std::size_t>(_lineCount - 1, _lineBreaks.size()));
    for (std::uint32_t i = 0; i < breaks; ++i)
        if (static_cast<std::uint32_t>(c) < static_cast<std::uint32_t>(_lineBreaks[i]))
            return i;
    return _lineCount - 1;
}

double TXParagraphStyle::getAscenderForCharOffset(std::uint64_t c) const
{
    const std::uint32_t line = getLineForCharOffset(c);
    // The metrics can be shorter than the line count, for instance after takeSettingsOf, so a line
    // without a record reads as 0.
    return line < _lineMetrics.size() ? _lineMetrics[line].ascender : 0.0;
}

double TXParagraphStyle::getDescenderForCharOffset(std::uint64_t c) const
{
    const std::uint32_t line = getLineForCharOffset(c);
    return line < _lineMetrics.size() ? _lineMetrics[line].descender : 0.0;
}
