/*
 * Keeps a plug-in's parameters as channels in a folder tree, and lets the plug-in declare, read,
 * write, group, hide and remove them by ID. Lookups go through a sorted map that is never changed
 * once published: each edit copies it, alters the copy and swaps it in, so render threads read
 * without waiting for writers. Declarations pass through declare(), which has a maker build the
 * channel, applies the flags and enters it. Reads take the host's read lock and convert the
 * plug-in's time to media time; most writes first check the thread, then record undo and bracket
 * the change for the host application. Image parameters are turned into bitmaps, textures or image
 * graphs, but only while this thread is rendering.
 */
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <Talvex/Effects/FxFilter/QVChannelColorCorrection.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextSentinel.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/Host/QVQFChannelTimeConverter.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWRect.h>
#include <Talvex/Channels/QVChanElementOrFootageRef.h>
#include <Talvex/Channels/QVChanRotoshapeRefWithPicker.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Channels/QVChannelFont.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelBlindData.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBHostVideo.h>
#include <reelbase/HostBridge.h>
#include <paramlink/QVChannelHistogram.h>
#include <paramlink/QVChannelLevels.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVChannelUint32.h>
#include <reelbase/RBPlexaEffect.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <extenda/FxPlugIn.h>
#include <extenda/FxTypes.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/CompositorObject/Render360GroupAsEquirectSentry.h>
#include <Talvex/Effects/FxFilter/QVExtendaImageConverter.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNimbrel.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxNimbrelImage.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/Effects/FxFilter/QVVxNbPixelTransformFixer.h>
#include <kernwell/KWException.h>
#include <nimbrel/core/NBRenderer.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <kernwell/KWBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <pictora/RSNimbrel.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <type_traits>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <typeinfo>

namespace {

// Counts channels taken out of the handlers and not yet deleted. retire() adds one for each
// channel it marks as owned, and the ChannelRef that deletes the channel takes it off again, so
// the figure falls to zero once the last map listing a removed channel is gone. It is shared by
// all handlers of the process.
std::atomic<int> gPendingDeletions{0};

// Hidden is three bits together: 0x400000, 0x10000 and 0x20. Two of them can also be set one by
// one through the plug-in flags 0x20000 and 0x200, which is why plugInFlagsOfChannel() wants all
// three before it reports a channel as hidden.
constexpr std::uint64_t kHiddenChannelFlags = 0x410020;
// The hidden bits plus 0x4, 0x8 and 0x10: the part of a channel's flag word that
// setParameterFlags() replaces as a whole and that restoreParameterFlagsForChannel() brings back.
// Bits outside this mask belong to the host, and both methods keep them, save that
// setParameterFlags() may add the always-save bit.
constexpr std::uint64_t kPlugInSettableFlags = 0x41003c;
// The plug-in flag bits that a checked declaration may carry: 0x1 to 0x40, 0x100, 0x200 and
// 0x20000. A declaration with 0x80 or 0x400, for example, is refused by rangedParameterIsValid().
// Colour, text, group and other declarations that skip that check are not held to this mask.
constexpr std::uint32_t kValidatedFlagMask = 0x2037f;

// Names and texts come from the plug-in as C strings and may be null; a null one becomes an empty
// string here, so the makers below can pass their names on without testing them.
KWString text(const char* name)
{
    return KWString(name ? name : "");
}

void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...)
{
    // vsnprintf never writes past the buffer and ends it with a null, so a message longer than 511
    // characters is cut short instead of overrunning.
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    rt::Log::warning(buffer);
}

// A parameter value as the messages print it: "%f" for a float
// parameter, "%d" for an integer one.
std::string parameterNumber(double value)
{
    // A very large value can need more than 63 characters in "%f" form (1e300 has 301 digits
    // before the point). snprintf then cuts the text, so the message shows only its leading
    // digits.
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// Chosen by overload for the integer form, so that one template can write both kinds of message
// with its `n` helper.
std::string parameterNumber(std::int32_t value) { return std::to_string(value); }

// Checks a numeric parameter's limits and default before it is added,
// logging the first fault found; the float form also refuses values that
// are not finite.
template <class T>
bool rangedParameterIsValid(std::uint32_t id, T min, T max, T sliderMin, T sliderMax, T value, std::uint32_t flags)
{
    const int pid = static_cast<int>(id);
    auto n = [](T v) { return parameterNumber(v); };
    // This test comes first and does not depend on the values: one bit outside the mask refuses
    // the parameter whatever its range.
    if (flags & ~kValidatedFlagMask) {
        logError("Extenda Error: Parameter %d has unrecognized parameter flags (%d). Parameter not added.\n", pid,
                 static_cast<int>(flags));
        return false;
    }
    // The limits are held against each other and against the default only when no flag is set at
    // all. With a flag such as 0x2 this block is passed over, and what remains are the finite
    // check of the float form, the order of the slider limits and the default's place between
    // them.
    if (flags == 0) {
        if (min > max) {
            logError("Extenda Error: Parameter %d has invalid parameter min (%s) and max (%s). (min is greater than "
                     "max) Parameter not added.\n",
                     pid, n(min).c_str(), n(max).c_str());
            return false;
        }
        // Written as a negated "inside" test so that a default that is not a number fails as well:
        // every comparison with NaN is false, the inner condition is false and the parameter is
        // refused.
        if (!(min <= value && value <= max)) {
            logError("Extenda Error: Parameter %d has a default value (%s) that is not between the parameter min "
                     "(%s) and max (%s). Parameter not added.\n",
                     pid, n(value).c_str(), n(min).c_str(), n(max).c_str());
            return false;
        }
        // The slider's range must lie inside the parameter's. With limits 0 to 100, a slider of
        // -10 to 50 stops here, one starting at 120 stops at the next test, and one of 0 to 150
        // stops at the test after that.
        if (min > sliderMin) {
            logError("Extenda Error: Parameter %d has a slider min (%s) less than parameter min (%s). Parameter not "
                     "added. Parameter not added.\n",
                     pid, n(sliderMin).c_str(), n(min).c_str());
            return false;
        }
        if (sliderMin > max) {
            logError("Extenda Error: Parameter %d has a slider min (%s) greater than parameter max (%s). Parameter "
                     "not added. Parameter not added.\n",
                     pid, n(sliderMin).c_str(), n(max).c_str());
            return false;
        }
        if (sliderMax > max) {
            logError("Extenda Error: Parameter %d has a slider max (%s) greater than parameter max (%s). Parameter "
                     "not added. Parameter not added.\n",
                     pid, n(sliderMax).c_str(), n(max).c_str());
            return false;
        }
        if (min > sliderMax) {
            logError("Extenda Error: Parameter %d has a slider max (%s) less than parameter min (%s). Parameter not "
                     "added. Parameter not added.\n",
                     pid, n(sliderMax).c_str(), n(min).c_str());
            return false;
        }
    }
    // Compiled for the float form only. An infinite maximum can pass all the comparisons above (0
    // is below infinity), so it has to be caught here; the largest finite double is accepted.
    if constexpr (std::is_floating_point_v<T>) {
        const struct {
            double value;
            const char* what;
        } finite[] = {{min, "an invalid parameter min"}, {max, "an invalid parameter max"},
                      {value, "an invalid default value"}, {sliderMin, "an invalid slider min"},
                      {sliderMax, "an invalid slider max"}};
        // The faults are looked for in the order of the table, and the first one ends the check,
        // so one message is logged even if several values are not finite.
        for (const auto& check : finite)
            if (!std::isfinite(check.value)) {
                logError("Extenda Error: Parameter %d has %s (%f). Parameter not added.\n", pid, check.what,
                         check.value);
                return false;
            }
    }
    if (sliderMin > sliderMax) {
        // The integer form has always said the last sentence twice.
        logError("Extenda Error: Parameter %d has invalid slider min (%s) and max (%s). (min is greater than max) "
                 "Parameter not added.%s\n",
                 pid, n(sliderMin).c_str(), n(sliderMax).c_str(),
                 std::is_floating_point_v<T> ? "" : " Parameter not added.");
        return false;
    }
    // This holds whatever the flags are. A default of 50 with limits 0 to 100 passes the range
    // test above, but with a slider of 0 to 10 it is refused here.
    if (!(sliderMin <= value && value <= sliderMax)) {
        logError("Extenda Error: Parameter %d has a default value (%s) that is not between the slider min (%s) and "
                 "max (%s). Parameter not added.\n",
                 pid, n(value).c_str(), n(sliderMin).c_str(), n(sliderMax).c_str());
        return false;
    }
    return true;
}

bool _floatParameter(std::uint32_t id, double min, double max, double sliderMin, double sliderMax,
                     double value, std::uint32_t flags)
{
    return rangedParameterIsValid<double>(id, min, max, sliderMin, sliderMax, value, flags);
}

bool intParameterIsValid(std::uint32_t id, std::int32_t min, std::int32_t max, std::int32_t sliderMin,
                         std::int32_t sliderMax, std::int32_t value, std::uint32_t flags)
{
    return rangedParameterIsValid<std::int32_t>(id, min, max, sliderMin, sliderMax, value, flags);
}

// Tells a plug-in's own IDs, 1 to 9998, from the rest. The subtraction is unsigned: 0 wraps to
// 4294967295 and fails, 1 gives 0, 9998 gives 9997 and passes, and 9999 gives 9998 and fails. One
// comparison therefore covers both ends.
bool isPlugInID(std::uint32_t id)
{
    return id - 1 <= 9997;
}

// Colour defaults are given as sRGB components. The colour is first made as opaque black in the
// sRGB space and then given its components, so that the numbers are tied to that space and not to
// whichever one the host works in.
KWColor defaultColor(double red, double green, double blue, double alpha)
{
    KWColor color(0.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::colorSpaceIDToInt(KWColorSpaceCache::kSRGB)));
    color.setRGBA(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                  static_cast<float>(alpha));
    return color;
}

/// The host's write lock and timing operations around one write: the
/// application's own and the handler's, which maps the host clip's time onto
/// the effect's for the channel library on this thread while the write runs.
struct HostWrite {
    // The members are made in the order they are declared: first the host's write lock, then the
    // host's timing, then the handler's own time conversion. The conversion asks the host's effect
    // for times, so it has to be made while the lock is held.
    HostWrite(QVExtendaParameterHandler& handler, const CMTime& t, std::uint32_t id, const QVChannelBase* channel)
        : lock(handler.hostEffect(), true), timing(handler.hostEffect(), t, id), _handler(handler),
          _conversion(handler.beginTimingOperation(t, channel))
    {
    }
    // The conversion ends first, in the destructor's body. The members then go in reverse order,
    // timing before lock, so the lock is let go last.
    ~HostWrite() { _handler.endTimingOperation(_conversion); }
    HostWrite(const HostWrite&) = delete;
    HostWrite& operator=(const HostWrite&) = delete;
    RBPlexaEffectLock lock;
    RBPlexaEffectTiming timing;

private:
    QVExtendaParameterHandler& _handler;
    // Null when the write needs no conversion (not hosted, or a channel that is not published);
    // ending a null one does nothing.
    QVQFTimeConverterSentry* _conversion;
};

/// The editing application's announcement of one channel change, for a
/// scope.
class ChangeBracket {
public:
    // Announces the change at once and closes the announcement in the destructor, so an early
    // return between the two cannot leave the application waiting for the second half. Pass
    // `flagsOnly` when only the channel's flags change and not its value; the same value goes to
    // both calls.
    ChangeBracket(QVExtendaParameterHandler& handler, QVChannelBase* channel, bool flagsOnly = false)
        : _handler(handler), _channel(channel), _flagsOnly(flagsOnly)
    {
        _handler.preChannelChange(_channel, _flagsOnly);
    }
    ~ChangeBracket() { _handler.postChannelChange(_channel, _flagsOnly); }
    ChangeBracket(const ChangeBracket&) = delete;
    ChangeBracket& operator=(const ChangeBracket&) = delete;

private:
    QVExtendaParameterHandler& _handler;
    QVChannelBase* _channel;
    bool _flagsOnly;
};

} // namespace

/// One channel as the published maps hold it. A channel taken out of the
/// handler is `owned` here and goes with the last map that still lists it.
struct QVExtendaParameterHandler::ChannelRef {
    // Made for a channel that still belongs to its folder, so `owned` starts false and dropping
    // the entry does not delete the channel. Only retire() hands the ownership over.
    explicit ChannelRef(QVChannelBase* c) : channel(c), value(dynamic_cast<const QVChannel*>(c)) {}
    ChannelRef(const ChannelRef&) = delete;
    ChannelRef& operator=(const ChannelRef&) = delete;
    ~ChannelRef()
    {
        // Pairs with the release store in retire(): the thread that drops the last map sees all
        // that was done to the channel before it was given up. That thread deletes the channel,
        // and it may be a render thread that still held an older map.
        if (owned.load(std::memory_order_acquire)) {
            delete channel;
            gPendingDeletions.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    QVChannelBase* const channel;
    /// The channel as a value channel (null for folders and compounds),
    /// found once rather than on every read.
    const QVChannel* const value;
    std::atomic<bool> owned{false};
};

/// The channels by parameter ID, in ascending ID order: a sorted array, so a
/// read is one binary search over contiguous entries.
struct QVExtendaParameterHandler::ChannelMap
    : std::vector<std::pair<std::uint32_t, std::shared_ptr<QVExtendaParameterHandler::ChannelRef>>> {
    using Base = std::vector<std::pair<std::uint32_t, std::shared_ptr<ChannelRef>>>;
    using Base::erase;

    /// Readers' lookup on a published map: small IDs through the index the
    /// publication built, the others by binary search.
    const_iterator find(std::uint32_t id) const
    {
        // On a published map an ID below the index size is answered by one array read. On a map
        // without an index `dense` is empty, each ID fails this test, and the search below answers
        // instead.
        if (id < dense.size()) {
            // Entries hold position + 1, so 0 can mean "not listed". With IDs 1, 5 and 2000 in the
            // map, dense[1] is 1, dense[5] is 2 and dense[7] is 0; ID 2000 lies beyond the index
            // and is found by the binary search.
            const std::uint16_t position = dense[id];
            return position ? begin() + (position - 1) : end();
        }
        auto it = std::lower_bound(begin(), end(), id, [](const auto& entry, std::uint32_t key) {
            return entry.first < key;
        });
        return it != end() && it->first == id ? it : end();
    }
    /// Position + 1 of each ID below kDenseIDs (0: none); made when the map
    /// is published (the mutating calls below do not keep it).
    static constexpr std::uint32_t kDenseIDs = 1024;
    // Filled by buildIndex() just before the map is published. A working copy carries over the
    // index of the map it was copied from, which goes stale with the first change; the code that
    // edits a copy must therefore use the non-const find() below.
    std::vector<std::uint16_t> dense;
    void buildIndex()
    {
        dense.assign(kDenseIDs, 0);
        const Base& entries = *this;
        // The entries are in ascending order, so the loop can stop at the first ID that is too
        // large for the index. The limit on `i` keeps i + 1 within 16 bits.
        for (std::size_t i = 0; i < entries.size() && entries[i].first < kDenseIDs && i < 0xFFFE; ++i)
            dense[entries[i].first] = static_cast<std::uint16_t>(i + 1);
    }
    // The lookup for a map still being edited. It leaves the index aside and searches the entries
    // themselves, which stay sorted through insertions and removals. Overload resolution picks it
    // for a non-const map, so keep working copies non-const until they are published.
    iterator find(std::uint32_t id)
    {
        auto it = std::lower_bound(begin(), end(), id, [](const auto& entry, std::uint32_t key) {
            return entry.first < key;
        });
        return it != end() && it->first == id ? it : end();
    }
    // Removing an ID that is not listed is allowed and changes nothing. The inherited iterator
    // form stays available beside this one; retire() needs it while it walks the map.
    void erase(std::uint32_t id)
    {
        auto it = find(id);
        if (it != end())
            Base::erase(it);
    }
    // Finds the entry or inserts one at its sorted place. A new entry starts with a null
    // reference, and the readers follow the reference without testing it, so the caller has to
    // assign one before the map is published.
    std::shared_ptr<ChannelRef>& operator[](std::uint32_t id)
    {
        auto it = std::lower_bound(begin(), end(), id, [](const auto& entry, std::uint32_t key) {
            return entry.first < key;
        });
        if (it == end() || it->first != id)
            it = insert(it, {id, nullptr});
        return it->second;
    }
};

// The folder given here becomes the bottom of the folder stack and stays there: the code that
// closes groups stops while one entry is left. An empty map is published from the start, so
// lookups made before the first declaration find nothing instead of meeting a null map.
QVExtendaParameterHandler::QVExtendaParameterHandler(QVChannelFolder* folder)
    : _folderStack(1, folder), _baseChannel(folder), _channelMap(std::make_shared<const ChannelMap>())
{
    // A project may name the colour-correction kind before any instance
    // declares it.
    QVChannelColorCorrection::factory();
}

// Builds a handler for a copy of the effect. The channels of the source's base folder are copied
// into `folder`, leaving out the first `skip` of them, and the transaction factories are taken
// over so that the copies can be described to the plug-in in the same way.
QVExtendaParameterHandler::QVExtendaParameterHandler(QVChannelFolder* folder,
                                                     const QVExtendaParameterHandler& source, int skip)
    : QVExtendaParameterHandler(folder)
{
    // A source that has finished declaring makes a copy that has finished too: a parameter
    // declared on the copy from now on counts as a dynamic one in declare().
    _postAddParameters = source.doneAddingParams();
    _hasPointParam = source._hasPointParam;
    _isNewGradientColorize = source._isNewGradientColorize;
    _hasPathParameters = source._hasPathParameters;
    copyFolderRecursiveFrom(source._folderStack.front(), folder, skip);
    copyValueGettersFrom(source);
}

QVExtendaParameterHandler::~QVExtendaParameterHandler() = default;

// Copies the tree depth first and enters each copy under the channel's own ID. Both folders must
// exist, otherwise nothing is done. `skip` counts children of the top folder only; the groups
// inside are copied whole.
void QVExtendaParameterHandler::copyFolderRecursiveFrom(const QVChannelFolder* from, QVChannelFolder* to, int skip)
{
    if (!from || !to)
        return;
    const auto& children = from->getChildren();
    // A negative `skip` counts as 0. One larger than the number of children copies nothing,
    // because the loop does not start.
    const std::size_t first = skip > 0 ? static_cast<std::size_t>(skip) : 0;
    for (std::size_t i = first; i < children.size(); ++i) {
        const QVChannelBase* child = children[i];
        // A plain folder (a parameter group) is copied as a folder and filled
        // by this same walk; compound channels copy their own sub-channels.
        if (typeid(*child) == typeid(QVChannelFolder)) {
            const auto* group = static_cast<const QVChannelFolder*>(child);
            // The group's copy is put into its parent and entered before the walk goes into it, so
            // the map lists a group as soon as its children begin to arrive, just as it does when
            // a plug-in declares one.
            auto* copy = new QVChannelFolder(*group, nullptr, false);
            to->push_back(copy);
            enter(child->getID(), copy);
            copyFolderRecursiveFrom(group, copy, 0);
            continue;
        }
        // A channel that yields no clone is left out of both the folder and the map, and the walk
        // goes on with its next sibling.
        QVChannelBase* copy = child->clone();
        if (!copy)
            continue;
        to->push_back(copy);
        enter(child->getID(), copy);
    }
}

// Takes over the functions that describe each parameter as a transaction. An ID already registered
// here gets the source's factory; IDs the source does not know keep their own.
void QVExtendaParameterHandler::copyValueGettersFrom(const QVExtendaParameterHandler& source)
{
    for (const auto& [id, factory] : source._paramCreationMap)
        _paramCreationMap[id] = factory;
}

// Lists a parameter under another ID. Only the map's key changes: the channel keeps its own ID and
// its place in the folder. An entry already under `to` is replaced in the map, but its channel is
// not retired and stays in its folder.
void QVExtendaParameterHandler::moveEntry(std::uint32_t from, std::uint32_t to)
{
    const std::shared_ptr<const ChannelMap> current = snapshot();
    auto found = current->find(from);
    if (found == current->end() || from == to)
        return;
    auto next = std::make_shared<ChannelMap>(*current);
    // The reference is copied before the removal and put back under the new key, so the same
    // ChannelRef goes on and with it the ownership of the channel.
    std::shared_ptr<ChannelRef> ref = found->second;
    next->erase(from);
    (*next)[to] = ref;
    publish(std::move(next));
}

// Brings the keys in line with the channels after IDs have changed. An entry under key 5 whose
// channel now answers 12 moves to 12, provided nothing is listed there. Two channels that have
// swapped their IDs both stay where they are, since each finds the other's key taken.
void QVExtendaParameterHandler::updateChannelMap()
{
    const std::shared_ptr<const ChannelMap> current = snapshot();
    auto next = std::make_shared<ChannelMap>(*current);
    bool changed = false;
    // The walk goes over the published map while the changes go into the copy, so moving entries
    // cannot disturb the iteration.
    for (const auto& [key, ref] : *current) {
        const std::uint32_t id = ref->channel->getID();
        if (id == key || next->find(id) != next->end())
            continue;
        next->erase(key);
        (*next)[id] = ref;
        changed = true;
    }
    if (changed)
        publish(std::move(next));
}

// Tells the plug-in which of its parameters an edit touched, and returns their IDs in the order
// reported. A plug-in without the parameter-changed capability is told nothing, and the list comes
// back empty.
std::vector<std::uint32_t> QVExtendaParameterHandler::sendNotifications(FxPlugIn* plugIn,
                                                                        const QVNotificationManager* manager) const
{
    std::vector<std::uint32_t> reported;
    if (!plugIn || !manager || !(plugIn->capabilities() & kFxCapability_ParameterChanged))
        return reported;
    // What the plug-in writes from its callback belongs to the edit that
    // caused it (cleared again on every way out).
    struct CallbackFlag {
        QVDocument* doc;
        // The earlier state is kept and put back instead of simply clearing the flag, so a
        // notification sent from within another callback does not end the outer one's marking too
        // early.
        bool was;
        explicit CallbackFlag(QVDocument* d) : doc(d), was(d && d->isInPlugInCallback())
        {
            if (doc)
                doc->setInPlugInCallback(true);
        }
        ~CallbackFlag()
        {
            if (doc)
                doc->setInPlugInCallback(was);
        }
        CallbackFlag(const CallbackFlag&) = delete;
        CallbackFlag& operator=(const CallbackFlag&) = delete;
    } const callback(document());
    // Held through the whole loop. The plug-in may add or remove parameters from its callback;
    // this walk goes on over the map it began with, and a channel removed meanwhile lives at least
    // until the map is let go here.
    const auto map = snapshot();
    for (const auto& [key, ref] : *map) {
        if (std::find(reported.begin(), reported.end(), key) != reported.end())
            continue;
        QVChannelBase* channel = ref->channel;
        bool modified = manager->wasChannelModified(channel);
        // A change to one part of a compound channel, say one coordinate of a point, is recorded
        // on the part and not on the whole. The parts are asked for by the IDs 1 to n, n being the
        // number of children, and the first modified one settles the answer.
        if (!modified && channel->isCompoundChannel()) {
            if (const auto* folder = dynamic_cast<const QVChannelFolder*>(channel)) {
                const auto n = static_cast<std::uint32_t>(folder->getNumberOfChildren());
                for (std::uint32_t i = 1; i <= n && !modified; ++i)
                    if (const QVChannelBase* part = folder->getDescendant(i))
                        modified = manager->wasChannelModified(part);
            }
        }
        if (!modified)
            continue;
        plugIn->parameterChanged(key);
        reported.push_back(key);
    }
    return reported;
}

// A momentary count that orders nothing between threads. It tells how many removed channels are
// still kept by some map and is no ground for deciding whether a particular channel still exists.
int QVExtendaParameterHandler::pendingChannelDeletions()
{
    return gPendingDeletions.load(std::memory_order_relaxed);
}

// Puts a channel into the map under `id`. It works on a copy and publishes it once at the end, so
// readers see either the old entry or the new one and never a gap. Entering the same channel again
// just renews its entry.
void QVExtendaParameterHandler::enter(std::uint32_t id, QVChannelBase* channel)
{
    const std::shared_ptr<const ChannelMap> current = snapshot();
    auto next = std::make_shared<ChannelMap>(*current);
    auto found = next->find(id);
    if (found != next->end() && found->second->channel != channel) {
        // A second declaration under one ID: the later channel wins and the
        // earlier one leaves its folder, so the file never holds two
        // parameters of one ID. Declared inside the group it replaces, the
        // later one takes the group's place among the folder's channels.
        const std::shared_ptr<ChannelRef> earlier = found->second;
        // Has to be asked before retire(), which takes the earlier channel out of its folder and
        // closes groups. Example: inside open group 7 the plug-in declares another parameter 7.
        // The new channel lies in the group that is about to go, so afterwards it is put into the
        // folder that encloses the group.
        const bool inside = channel->isDescendantOf(earlier->channel);
        next->erase(id);
        // Also takes out the entries for everything inside the earlier channel and closes it if it
        // is an open group, so the folder used below is the one outside it.
        retire(*next, earlier);
        if (inside)
            currentFolder()->push_back(channel);
    }
    (*next)[id] = std::make_shared<ChannelRef>(channel);
    publish(std::move(next));
    // Custom parameters are kept in a list of their own as well, which rebind() uses to carry
    // their view class over to the copies. Each channel is listed once, even when it is entered
    // twice.
    if (auto* custom = dynamic_cast<QVChannelBlindData*>(channel))
        if (std::find(_customParameterList.begin(), _customParameterList.end(), custom) == _customParameterList.end())
            _customParameterList.push_back(custom);
}

// Takes a channel out of service and passes its ownership from the folder to the map entries. It
// edits `next` but does not publish it; the caller removes the channel's own entry and publishes
// afterwards. The memory goes when the last map holding `ref` does.
void QVExtendaParameterHandler::retire(ChannelMap& next, const std::shared_ptr<ChannelRef>& ref)
{
    // Everything inside the channel goes with it: its folder deletes those,
    // so their entries leave the map (an older copy that lists them also
    // holds `ref`, which keeps them alive), and a group it held open ends.
    QVChannelBase* gone = ref->channel;
    std::erase_if(_customParameterList, [gone](const QVChannelBlindData* custom) {
        return custom == gone || custom->isDescendantOf(gone);
    });
    for (auto it = next.begin(); it != next.end();)
        it = it->second->channel->isDescendantOf(gone) ? next.erase(it) : it + 1;
    // The bottom folder is never popped. With base, A and B on the stack and B inside A, retiring
    // A pops B and then A, and the next declaration lands in the base folder.
    while (_folderStack.size() > 1 &&
           (_folderStack.back() == gone || _folderStack.back()->isDescendantOf(gone)))
        _folderStack.pop_back();
    // Without this the folder and the ChannelRef would both count the channel as theirs, and it
    // would be deleted twice.
    if (QVChannelFolder* parent = gone->getParent())
        parent->removeDescendant(gone);
    // Counted before the ownership is handed over, so the matching decrement in the destructor
    // cannot come first and take the count below zero.
    gPendingDeletions.fetch_add(1, std::memory_order_relaxed);
    ref->owned.store(true, std::memory_order_release);
}

// The one place where an edited map becomes visible. The index is built while the map is still
// private; after the store it is const and may be read by any thread. The release order makes its
// contents visible to a reader that loads the pointer. Two edits at the same time would each start
// from the same map, and the later store would drop the earlier one's change.
void QVExtendaParameterHandler::publish(std::shared_ptr<ChannelMap> next)
{
    next->buildIndex();
    _channelMap.store(std::shared_ptr<const ChannelMap>(std::move(next)), std::memory_order_release);
}

void QVExtendaParameterHandler::record(std::uint32_t id, QVChannelBase* channel)
{
    enter(id, channel);
}

// Returns a bare pointer, and the map it came from is let go on return. A caller that may run
// beside a removal should hold a snapshot of its own, as readValueChannel() does.
QVChannelBase* QVExtendaParameterHandler::channelWithID(std::uint32_t id) const
{
    const auto map = snapshot();
    auto found = map->find(id);
    return found == map->end() ? nullptr : found->second->channel;
}

// Compares the channels themselves and not their IDs, so it also finds one that is listed under a
// key other than its own ID. It has to look through all entries.
bool QVExtendaParameterHandler::holdsChannel(const QVChannelBase* channel) const
{
    const auto map = snapshot();
    return std::any_of(map->begin(), map->end(),
                       [channel](const auto& entry) { return entry.second->channel == channel; });
}

std::vector<std::uint32_t> QVExtendaParameterHandler::parameterIDs() const
{
    std::vector<std::uint32_t> ids;
    for (const auto& [id, ref] : *snapshot())
        ids.push_back(id);
    return ids;
}

// A filter answers one less than the map holds: six entries count as five. An empty map stays at
// 0, so the subtraction cannot wrap round.
std::uint32_t QVExtendaParameterHandler::parameterCount() const
{
    const auto size = static_cast<std::uint32_t>(snapshot()->size());
    const bool filter = dynamic_cast<const QVFxFilter*>(_base) != nullptr;
    return filter && size > 0 ? size - 1 : size;
}

// Counts in ascending ID order, not in the order of declaration or display. An index past the end
// gives null. The bound here is the full map, without the deduction parameterCount() makes for
// filters.
QVChannelBase* QVExtendaParameterHandler::parameterAtIndex(std::uint32_t index) const
{
    const auto map = snapshot();
    if (index >= map->size())
        return nullptr;
    auto it = map->begin();
    std::advance(it, index);
    return it->second->channel;
}

void QVExtendaParameterHandler::addExistingChannel(QVChannelBase* channel)
{
    if (!channel)
        return;
    currentFolder()->push_back(channel);
    enter(channel->getID(), channel);
}

// Adds a ready-made folder and leaves it open: declarations that follow go into it until
// endParameterSubGroup() is called.
void QVExtendaParameterHandler::addExistingGroup(QVChannelFolder* folder)
{
    if (!folder)
        return;
    addExistingChannel(folder);
    _folderStack.push_back(folder);
}

// Removes a parameter and everything inside it. The map without it is published at once, so new
// lookups no longer find it, while the deletion waits until later. An unknown ID is ignored.
void QVExtendaParameterHandler::removeParameter(std::uint32_t id)
{
    const std::shared_ptr<const ChannelMap> current = snapshot();
    auto found = current->find(id);
    if (found == current->end())
        return;
    auto next = std::make_shared<ChannelMap>(*current);
    // Taken before the erase, which would otherwise drop the copy's reference while retire() still
    // needs the entry.
    const std::shared_ptr<ChannelRef> ref = found->second;
    next->erase(id);
    retire(*next, ref);
    publish(std::move(next));
    // The plug-in may still use the channel until its call returns: the map
    // that lists it is let go, and the inspector rebuilt, on the next pass
    // of the main loop.
    ChannelMapHold removed = current;
    // The handler can be destroyed before the loop gets round to this. The weak token then no
    // longer locks and the call leaves `this` alone, while the map it carries is released together
    // with the lambda. Without a main loop the step runs straight away, and the local references
    // here keep the channel until the method returns.
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->performAfter(0.0, [alive = std::weak_ptr<int>(_alive), this, removed]() mutable {
            if (alive.lock())
                updateInspectorAndDeleteChannel(std::move(removed));
        });
    else
        updateInspectorAndDeleteChannel(std::move(removed));
}

void QVExtendaParameterHandler::updateInspectorAndDeleteChannel(ChannelMapHold removed)
{
    // The map goes before the inspector is told to rebuild. If no other thread still holds it, the
    // removed channel is deleted at this point.
    removed.reset();
    updateInspector();
}

// Takes the host's own channels out of the folder but leaves them in the map, which is how
// reAddHiddenParameters() finds them again. declare() calls the two around a late parameter, so
// that it lands before the host's channels and not after them. IDs in the range that are not
// listed are passed over.
void QVExtendaParameterHandler::removeHiddenParameters()
{
    QVChannelFolder* folder = currentFolder();
    for (std::uint32_t id = kMixID; id <= kPublishOSCID; ++id)
        if (QVChannelBase* channel = channelWithID(id))
            folder->removeDescendant(channel);
}

// Puts the host's channels back at the end of the folder in ascending ID order. One that has a
// parent is left where it is, so calling this without a removal before it does not insert a
// channel twice.
void QVExtendaParameterHandler::reAddHiddenParameters()
{
    QVChannelFolder* folder = currentFolder();
    for (std::uint32_t id = kMixID; id <= kPublishOSCID; ++id)
        if (QVChannelBase* channel = channelWithID(id))
            if (!channel->getParent())
                folder->push_back(channel);
    updateInspector();
}

// The common road of nearly all declarations. `make` builds the channel in the folder handed to
// it, reading its settings from `context`; it is called during this method only, so the callers
// can pass a local variable. With `keyframableFromBit0` flag 0x1 decides keyframing both ways. A
// null factory means the parameter gets no transaction.
bool QVExtendaParameterHandler::declare(std::uint32_t parmId, std::uint32_t flags, TransactionFactory factory,
                                        bool keyframableFromBit0, bool alwaysSave,
                                        QVChannelBase* (*make)(void*, QVChannelFolder*), void* context,
                                        bool resetToDefault)
{
    // Refused before anything has been touched: no channel is made and the host's channels stay in
    // place.
    if (!isPlugInID(parmId))
        return false;
    // True for a parameter added after the plug-in finished declaring. The owner is told that its
    // parameters are dynamic, and the host's channels step aside until the new one is in the
    // folder.
    const bool dynamic = _postAddParameters;
    if (dynamic) {
        if (_base)
            _base->setUsesDynamicParams(true);
        removeHiddenParameters();
    }
    QVChannelBase* channel = make(context, currentFolder());
    if (alwaysSave)
        channel->setFlag(kQVChannelFlagAlwaysSave);
    // Comes after the maker has set its default, so the channel starts from that value. It comes
    // before the flags, which are to be applied last.
    if (resetToDefault)
        channel->reset();
    applyPlugInFlags(*channel, flags, keyframableFromBit0);
    // The channel is already in its folder here. Should the ID be taken, enter() retires the
    // earlier channel, so a second declaration replaces the first.
    enter(parmId, channel);
    if (factory)
        _paramCreationMap[parmId] = factory;
    if (dynamic)
        reAddHiddenParameters();
    return true;
}

// Translates the plug-in's flag bits into the channel's own, for a newly made channel. Flags 0x22,
// for example, set the three hidden bits and clear channel bit 0x10. Bit 0x8, the folded state, is
// not handled here but by foldWhenAsked(), and 0x400 is read by the colour maker.
void QVExtendaParameterHandler::applyPlugInFlags(QVChannelBase& channel, std::uint32_t flags, bool keyframableFromBit0)
{
    if (auto* animated = dynamic_cast<QVChannel*>(&channel)) {
        // Two policies. Toggles and menus follow bit 0x1 in both directions. The other kinds only
        // have keyframing taken away by it; without the bit they keep whatever their channel class
        // starts with.
        if (keyframableFromBit0)
            animated->setKeyframable(!(flags & 0x1));
        else if (flags & 0x1)
            animated->setKeyframable(false);
    }
    if (flags & 0x2)
        channel.setFlag(kHiddenChannelFlags);
    if (flags & 0x4)
        channel.setFlag(0x4);
    if (flags & 0x10)
        channel.setFlag(0x8);
    // The one bit that works in reverse: plug-in flag 0x20 clears channel bit 0x10.
    // plugInFlagsOfChannel() and setParameterFlags() turn it round in the same way, and the three
    // must agree.
    if (flags & 0x20)
        channel.resetFlag(0x10);
    if (flags & 0x40)
        channel.setFlag(kQVChannelFlagDoNotPublish);
    if (flags & 0x200)
        channel.setFlag(0x10000);
    if (flags & 0x20000)
        channel.setFlag(0x400000);
}

// The way back from applyPlugInFlags(). A keyframable channel whose word is 0x10010 gives 0x200:
// bit 0x10000 becomes 0x200, and since bit 0x10 is set, 0x20 is not reported. A channel that
// carries no values never reports 0x1.
std::uint32_t QVExtendaParameterHandler::plugInFlagsOfChannel(const QVChannelBase& channel)
{
    const std::uint64_t word = channel.getFlags();
    std::uint32_t flags = 0;
    if (const auto* animated = dynamic_cast<const QVChannel*>(&channel); animated && !animated->isKeyframable())
        flags |= 0x1;
    // The hidden word already contains 0x10000 and 0x400000. Reporting 0x200 and 0x20000 beside
    // 0x2 would suggest that the plug-in had asked for them one by one, so they are looked at only
    // when the channel is not hidden as a whole.
    if ((word & kHiddenChannelFlags) == kHiddenChannelFlags) {
        flags |= 0x2;
    } else {
        if (word & 0x10000)
            flags |= 0x200;
        if (word & 0x400000)
            flags |= 0x20000;
    }
    if (word & 0x4)
        flags |= 0x4;
    if (word & 0x8)
        flags |= 0x10;
    if (!(word & 0x10))
        flags |= 0x20;
    if (word & kQVChannelFlagDoNotPublish)
        flags |= 0x40;
    return flags;
}

// Keeps the full flag word of each listed channel under the channel's own ID, to be used by
// restoreParameterFlagsForChannel(). A later call overwrites the earlier record; IDs that are no
// longer listed keep their old one.
void QVExtendaParameterHandler::saveParameterFlags()
{
    for (const auto& [id, ref] : *snapshot())
        _flagMap[ref->channel->getID()] = ref->channel->getFlags();
}

void QVExtendaParameterHandler::restoreParameterFlagsForChannel(QVChannelBase* channel)
{
    // Only the very channel that the map lists under its ID gets flags back. Another object with
    // the same ID, such as a copy, is left alone, and so is an ID for which nothing was saved.
    if (!channel || channelWithID(channel->getID()) != channel)
        return;
    auto saved = _flagMap.find(channel->getID());
    if (saved == _flagMap.end())
        return;
    // Takes just the plug-in's bits from the record. With a current word of 0x8030 and a saved one
    // of 0x14 the result is 0x8014: 0x8000 is outside the mask and stays, 0x30 goes and 0x14 comes
    // in.
    channel->setFlags((channel->getFlags() & ~kPlugInSettableFlags) | (saved->second & kPlugInSettableFlags));
}

// Prints the folder tree by name, one tab for each level. A null file means standard output.
void QVExtendaParameterHandler::dumpAllChannels(std::FILE* out) const
{
    // Shared by all handlers, so trees dumped from several threads do not mix their lines.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (!out)
        out = stdout;
    std::fputs("\n----\n", out);
    struct Dump {
        static void folder(std::FILE* out, const QVChannelFolder* f, int depth)
        {
            for (int i = 0; i < depth; ++i)
                std::fputc('\t', out);
            std::fprintf(out, "Folder %s:\n", f->getName().toUTF8().c_str());
            for (const QVChannelBase* child : f->getChildren()) {
                // The flag is tested first and the cast confirms it. A folder-like channel without
                // the flag is printed as a plain line, and its parts do not appear.
                if (child->getFlags() & kQVChannelFlagFolder) {
                    if (const auto* sub = dynamic_cast<const QVChannelFolder*>(child)) {
                        folder(out, sub, depth + 1);
                        continue;
                    }
                }
                for (int i = 0; i < depth + 1; ++i)
                    std::fputc('\t', out);
                std::fprintf(out, "%s\n", child->getName().toUTF8().c_str());
            }
        }
    };
    if (_folderStack.front())
        Dump::folder(out, _folderStack.front(), 0);
    std::fflush(out);
}

// The mix starts at 1.0, the full effect, which is also what mixAmountAtTime() answers when there
// is no mix channel.
void QVExtendaParameterHandler::addMixSlider()
{
    addStandardChannel(kMixID,
                       new QVChannelPercent(1.0, QVLocalizedString("Channel Mix"), currentFolder(), kMixID, 0));
}

void QVExtendaParameterHandler::addFlipCheckbox()
{
    addStandardChannel(kFlipID,
                       new QVChannelBool(false, QVLocalizedString("Channel Flip"), currentFolder(), kFlipID, 0));
}

void QVExtendaParameterHandler::addInputPointsCheckbox()
{
    addStandardChannel(kInputPointsID, new QVChannelBool(true, QVLocalizedString("Channel::Input Points"),
                                                         currentFolder(), kInputPointsID, 0));
}

// Finishes a channel of the host's own: hidden unless it is the mix, kept out of the HUD and saved
// always. The callers have already made it inside the current folder, so only the map entry is
// still to come.
void QVExtendaParameterHandler::addStandardChannel(std::uint32_t id, QVChannelBase* channel)
{
    if (!channel)
        return;
    // The mix slider shows; the point conventions are the host's own and
    // stay out of sight. All of them are saved whatever their values.
    if (id != kMixID)
        channel->setFlag(kHiddenChannelFlags);
    channel->resetFlag(kQVChannelFlagInHUD);
    channel->setFlag(kQVChannelFlagAlwaysSave);
    record(id, channel);
}

// The channel carries `channelID`, yet it is listed under kAbsolutePointsID. The two may differ,
// so look it up by the constant, as absolutePointsChannel() does, and use the channel's own
// getID() when talking to the host about it.
void QVExtendaParameterHandler::addAbsolutePointCheckbox(std::uint32_t channelID)
{
    auto* channel = new QVChannelBool(true, QVLocalizedString("Channel::Absolute Points"), currentFolder(), channelID, 0);
    channel->setFlag(0x410020);
    channel->resetFlag(kQVChannelFlagInHUD);
    channel->setFlag(kQVChannelFlagAlwaysSave);
    record(kAbsolutePointsID, channel);
}

// Answers for the host's reserved IDs only. A plug-in's parameter is not returned here even if the
// map lists it.
QVChannelBase* QVExtendaParameterHandler::hostChannel(std::uint32_t id) const
{
    return QVExtendaParameterHandler::isStandardID(id) ? channelWithID(id) : nullptr;
}

// Made at most once; a further call returns without touching the existing channel. Unlike the
// point conventions this one is not hidden. It, too, is listed under its constant and not under
// `channelID`.
void QVExtendaParameterHandler::addPublishOSCCheckbox(std::uint32_t channelID)
{
    if (publishOSCChannel())
        return;
    auto* channel = new QVChannelBool(false, QVLocalizedString("Channel::Publish OSC"), currentFolder(), channelID, 0);
    channel->resetFlag(kQVChannelFlagInHUD);
    channel->setFlag(kQVChannelFlagAlwaysSave);
    record(kPublishOSCID, channel);
}

// Parameters declared after the checkbox would stand below it; taking it out and putting it back
// makes it the last channel of the current folder again. Its map entry does not change, as the map
// is ordered by ID.
void QVExtendaParameterHandler::movePublishOSCChannelToEnd()
{
    QVChannelBool* publish = publishOSCChannel();
    if (!publish)
        return;
    QVChannelFolder* folder = currentFolder();
    folder->removeDescendant(publish);
    folder->push_back(publish);
    updateInspector();
}

// This accessor and those after it give null both when the channel was never added and when it is
// of another kind, so callers need a single test.
QVChannelPercent* QVExtendaParameterHandler::mixChannel() const
{
    return dynamic_cast<QVChannelPercent*>(hostChannel(kMixID));
}

QVChannelBool* QVExtendaParameterHandler::flipChannel() const
{
    return dynamic_cast<QVChannelBool*>(hostChannel(kFlipID));
}

QVChannelBool* QVExtendaParameterHandler::inputPointsChannel() const
{
    return dynamic_cast<QVChannelBool*>(hostChannel(kInputPointsID));
}

QVChannelBool* QVExtendaParameterHandler::absolutePointsChannel() const
{
    return dynamic_cast<QVChannelBool*>(hostChannel(kAbsolutePointsID));
}

QVChannelBool* QVExtendaParameterHandler::publishOSCChannel() const
{
    return dynamic_cast<QVChannelBool*>(hostChannel(kPublishOSCID));
}

// The point conventions are read at time zero: they are settings of the effect and not animated
// values. Without the channel the answer is false, and so is any value other than exactly 1.0.
bool QVExtendaParameterHandler::useInputPoints() const
{
    const QVChannel* channel = inputPointsChannel();
    return channel && channel->getValueAsDouble(kCMTimeZero) == 1.0;
}

// Goes through _getFloatValue(), so the plug-in's time is converted and the host's read lock taken
// in the same way as for any parameter the plug-in reads.
double QVExtendaParameterHandler::mixAmountAtTime(FxTime time)
{
    const QVChannelPercent* mix = mixChannel();
    if (!mix)
        return 1.0;
    // A read that writes nothing leaves the full amount.
    double amount = 1.0;
    _getFloatValue(&amount, mix->getID(), time);
    return amount;
}

// Lists only image parameters that have a node chosen at present; an empty image well does not
// appear.
std::vector<std::uint32_t> QVExtendaParameterHandler::imageParamIDs() const
{
    std::vector<std::uint32_t> ids;
    for (const auto& [id, ref] : *snapshot())
        if (const auto* image = dynamic_cast<const QVChanElementOrFootageRef*>(ref->channel); image && image->getNode())
            ids.push_back(id);
    return ids;
}

bool QVExtendaParameterHandler::useAbsolutePoints() const
{
    const QVChannel* channel = absolutePointsChannel();
    return channel && channel->getValueAsDouble(kCMTimeZero) == 1.0;
}

bool QVExtendaParameterHandler::shouldFlipPoints() const
{
    const auto* channel = dynamic_cast<const QVChannel*>(hostChannel(kFlipID));
    return channel && channel->getValueAsDouble(kCMTimeZero) == 1.0;
}

// Turns a stored point into the form the plug-in reads: first the flip, then the fraction of the
// bounds. With bounds of 200 by 100 and no flip, the stored point (50, -25) becomes (0.75, 0.25).
// With the flip y is first 1 - (-25) = 26 and then 0.76. _setXValue() undoes the two steps in the
// opposite order, so a change here needs one there.
void QVExtendaParameterHandler::pointForPlugIn(double& x, double& y, const CMTime&, double boundsWidth,
                                               double boundsHeight) const
{
    if (shouldFlipPoints())
        y = 1.0 - y;
    // Bounds without area (a filter without input) leave the point as stored.
    if (useAbsolutePoints() && boundsWidth > 0 && boundsHeight > 0) {
        x = x / boundsWidth + 0.5;
        y = y / boundsHeight + 0.5;
    }
}

// Attaches the handler to another folder, whose channels stand for those of `source`. The lists
// start afresh and the map is rebuilt by finding, for each channel of the source, the one at the
// same place in the new folder. A null folder leaves the handler empty.
void QVExtendaParameterHandler::rebind(QVChannelFolder* folder, const QVExtendaParameterHandler* source, int skip)
{
    _folderStack.assign(1, folder);
    _baseChannel = folder;
    _customParameterList.clear();
    _channelMap.store(std::make_shared<const ChannelMap>(), std::memory_order_release);
    if (!folder)
        return;
    // Source channel to its copy, filled while the map is built and used at the end to find the
    // copies of the custom parameters.
    std::map<const QVChannelBase*, QVChannelBase*> counterpart;
    auto next = std::make_shared<ChannelMap>();
    const QVChannelFolder* sourceBase = source && !source->_folderStack.empty() ? source->_folderStack.front() : nullptr;
    // A negative `skip` means that nothing is cloned and only channels already in the folder are
    // used. The source's own folder is excluded as well, since its children would otherwise be
    // added to the list being walked.
    if (sourceBase && sourceBase != folder && skip >= 0) {
        // The source's channels past the first `skip` (which the owner's own
        // copy made) come over as copies, unless the folder has them already.
        int index = 0;
        for (const QVChannelBase* child : sourceBase->getChildren())
            if (index++ >= skip && !folder->getChildWithID(child->getID()))
                folder->push_back(child->clone());
    }
    if (sourceBase) {
        for (const auto& [id, ref] : *source->snapshot()) {
            // The IDs from the source's base folder down to its channel.
            std::vector<std::uint32_t> path;
            const QVChannelBase* at = ref->channel;
            // Climbs from the channel to the base folder, collecting IDs. For a slider 11 in group
            // 10 the path is [11, 10], and the search below walks it from the back: 10 first, then
            // 11.
            while (at && at != sourceBase) {
                path.push_back(at->getID());
                at = at->getParent();
            }
            // The climb ended somewhere other than the source's base folder. Such a channel is not
            // part of the tree, so it has no counterpart.
            if (at != sourceBase)
                continue;
            QVChannelBase* found = folder;
            // Each step looks among the direct children of the level reached. Part IDs inside
            // compound channels are small numbers that repeat from one channel to the next, so a
            // search by ID alone through the whole tree could end at the wrong one.
            for (auto step = path.rbegin(); found && step != path.rend(); ++step) {
                auto* level = dynamic_cast<QVChannelFolder*>(found);
                found = level ? level->getChildWithID(*step) : nullptr;
            }
            // A path of no steps would end at the folder itself, which is not a parameter and is
            // left out.
            if (found && found != folder) {
                (*next)[id] = std::make_shared<ChannelRef>(found);
                counterpart[ref->channel] = found;
            }
        }
    }
    // These four are looked for directly in the folder, with or without a source, and replace what
    // the walk above found for them. One that the folder does not have is not entered.
    for (std::uint32_t id : {kMixID, kFlipID, kInputPointsID, kAbsolutePointsID})
        if (QVChannelBase* channel = folder->getChildWithID(id))
            (*next)[id] = std::make_shared<ChannelRef>(channel);
    // The copied buttons press this handler's plug-in, not the source's.
    for (const auto& [id, ref] : *next)
        if (auto* button = dynamic_cast<QVChannelButton*>(ref->channel))
            if (button->getCallbackTarget() == source)
                button->setCallbackTarget(this);
    // Up to here readers have seen the empty map stored at the start; now the complete one takes
    // its place in a single step.
    publish(std::move(next));
    if (source)
        for (const QVChannelBlindData* custom : source->_customParameterList)
            if (auto found = counterpart.find(custom); found != counterpart.end())
                if (auto* copy = dynamic_cast<QVChannelBlindData*>(found->second)) {
                    // A channel's copy names no controller class of its own:
                    // the copy's row embeds the plug-in's view as the source's does.
                    copy->setParameterCtlrClassName(custom->getParameterCtlrClassName().data());
                    _customParameterList.push_back(copy);
                }
}

// The lookup that most getters and setters share: the published map first, then the folder tree on
// the main thread. On a render thread an ID that the map does not list is simply not found.
QVChannelBase* QVExtendaParameterHandler::parameterChannel(std::uint32_t id) const
{
    if (QVChannelBase* channel = channelWithID(id))
        return channel;
    // Channels read from a file the map does not know yet (a missing
    // plug-in), on the main thread only: it is the one that changes the
    // folders, so render threads read the published map alone.
    if (!rt::MainLoop::isMainThread())
        return nullptr;
    QVChannelFolder* base = _folderStack.front();
    return base ? base->getDescendant(id) : nullptr;
}

// Uses the value channel that the entry found once when it was made, saving a cast on each read.
// The folder search is tried only for an ID the map does not list; a listed folder or compound
// answers null straight away.
const QVChannel* QVExtendaParameterHandler::valueChannelIn(const ChannelMap& map, std::uint32_t id) const
{
    auto found = map.find(id);
    return found != map.end() ? found->second->value : dynamic_cast<const QVChannel*>(parameterChannel(id));
}

// The shared body of the simple getters. `at` supplies the time and is called only after the
// host's read lock is taken, because converting a plug-in time may consult the host's timeline;
// `read` then gets the channel and that time. False means there is no value channel with this ID.
template <class At, class Read>
bool QVExtendaParameterHandler::readValueChannel(std::uint32_t id, At&& at, Read&& read) const
{
    // The map copy is held for the read: a channel taken out meanwhile lives on.
    const auto map = snapshot();
    const QVChannel* channel = valueChannelIn(*map, id);
    if (!channel)
        return false;
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    read(*channel, at());
    return true;
}

// The form for callers that already have a media time; _getFloatValue() takes the plug-in's time
// instead. A null `value` is allowed, and the result then just says whether the parameter exists.
bool QVExtendaParameterHandler::getFloatValue(double* value, std::uint32_t id, const CMTime& t) const
{
    return readValueChannel(
        id, [&] { return t; },
        [&](const QVChannel& channel, const CMTime& at) {
            if (value)
                *value = channel.getValueAsDouble(at);
        });
}

bool QVExtendaParameterHandler::getIntegerValue(std::int32_t* value, std::uint32_t id, const CMTime& t) const
{
    return readValueChannel(
        id, [&] { return t; },
        [&](const QVChannel& channel, const CMTime& at) {
            if (value)
                *value = channel.getValueAsInt(at);
        });
}

bool QVExtendaParameterHandler::getXValue(double* x, double* y, std::uint32_t id, const CMTime& t) const
{
    return readPoint(x, y, id, [&] { return t; });
}

// Reads a point and converts it to the plug-in's convention. Both outputs are set to 0 before the
// lookup, so a caller that ignores a false result finds (0, 0) and not an old value.
template <class At>
bool QVExtendaParameterHandler::readPoint(double* x, double* y, std::uint32_t id, At&& at) const
{
    if (x)
        *x = 0.0;
    if (y)
        *y = 0.0;
    const auto* channel = dynamic_cast<const QVChannel2D*>(parameterChannel(id));
    if (!channel)
        return false;
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    const CMTime t = at();
    double px = 0.0, py = 0.0;
    channel->getValue(t, px, py);
    // Negative sizes stand for "no bounds", which makes pointForPlugIn() leave out the division.
    // The effect's bounds are asked for only when the absolute convention is on.
    double width = -1.0, height = -1.0;
    if (useAbsolutePoints()) {
        KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
        if (_base) {
            // Bounds are taken with default render parameters, not with those of a render that may
            // be running, so a point reads the same whichever render asks.
            const QVRenderParams defaults;
            _base->getPlugInBounds(bounds, defaults.getRenderState());
        }
        width = bounds.width;
        height = bounds.height;
    }
    pointForPlugIn(px, py, t, width, height);
    if (x)
        *x = px;
    if (y)
        *y = py;
    return true;
}

// --- Parameter creation -----------------------------------------------------------------------------

namespace {

// What one declaration makes, passed through declare() to its maker.
struct Slider {
    const char* name;
    std::uint32_t id;
    // Other makers borrow these fields. A point or vector keeps its x in `value` and its y in
    // `min`, and levels keep the "hide gamma" choice in `value`. When the order changes, check
    // each place that fills a Slider by position.
    double value, min, max, sliderMin, sliderMax;
    std::uint32_t flags;
    // The steps of the slider's arrows: none (0) keeps the channel's own.
    double coarseStep = 0.0;
    double fineStep = 0.0;
};

// Maker for the slider kinds whose channel classes share one interface. It runs inside declare()
// while the caller's Slider is still alive, and the names are turned into strings here.
template <class Channel>
QVChannelBase* makeSlider(void* context, QVChannelFolder* folder)
{
    const auto& s = *static_cast<const Slider*>(context);
    auto* channel = new Channel(s.value, text(s.name), folder, s.id, 0);
    // With this flag the channel keeps the limits it was born with. The slider's own range is set
    // in either case, so the control still has two ends.
    if (!(s.flags & kFxParameterFlag_IGNORE_MINMAX)) {
        channel->setMin(s.min);
        channel->setMax(s.max);
    }
    channel->setSliderMin(s.sliderMin);
    channel->setSliderMax(s.sliderMax);
    if (s.coarseStep != 0.0)
        channel->setCoarseStep(s.coarseStep);
    if (s.fineStep != 0.0)
        channel->setFineStep(s.fineStep);
    // Giving the value to the constructor is not enough: declare() resets the channel afterwards,
    // and the reset goes by the default set here.
    channel->setDefaultValue(s.value);
    return channel;
}

} // namespace

// `delta` becomes the coarse step and a tenth of it the fine one: 0.5 gives 0.5 and 0.05. A delta
// of 0 leaves both steps as the channel has them.
bool QVExtendaParameterHandler::addFloatSlider(const char* name, std::uint32_t parmId, double defaultValue,
                                               double parameterMin, double parameterMax, double sliderMin,
                                               double sliderMax, double delta, std::uint32_t flags)
{
    if (!_floatParameter(parmId, parameterMin, parameterMax, sliderMin, sliderMax, defaultValue, flags))
        return false;
    Slider slider{name,      parmId,    defaultValue, parameterMin, parameterMax, sliderMin,
                  sliderMax, flags,     delta,        delta / 10.0};
    return declare(parmId, flags, &FloatSliderTransactionFactory, false, true, &makeSlider<QVChannelDouble>, &slider);
}

bool QVExtendaParameterHandler::addPercentSlider(const char* name, std::uint32_t parmId, double defaultValue,
                                                 double parameterMin, double parameterMax, double sliderMin,
                                                 double sliderMax, double delta, std::uint32_t flags)
{
    if (!_floatParameter(parmId, parameterMin, parameterMax, sliderMin, sliderMax, defaultValue, flags))
        return false;
    Slider slider{name,      parmId,    defaultValue, parameterMin, parameterMax, sliderMin,
                  sliderMax, flags,     delta,        delta / 10.0};
    return declare(parmId, flags, &PercentSliderTransactionFactory, false, true, &makeSlider<QVChannelPercent>,
                   &slider);
}

// The values go through double, which holds each 32-bit integer exactly. No fine step is given,
// since a tenth of a whole step would not be a whole number.
bool QVExtendaParameterHandler::addIntSlider(const char* name, std::uint32_t parmId, std::int32_t defaultValue,
                                             std::int32_t parameterMin, std::int32_t parameterMax,
                                             std::int32_t sliderMin, std::int32_t sliderMax, std::int32_t delta,
                                             std::uint32_t flags)
{
    if (!intParameterIsValid(parmId, parameterMin, parameterMax, sliderMin, sliderMax, defaultValue, flags))
        return false;
    Slider slider{name,
                  parmId,
                  double(defaultValue),
                  double(parameterMin),
                  double(parameterMax),
                  double(sliderMin),
                  double(sliderMax),
                  flags,
                  double(delta)};
    return declare(parmId, flags, &IntSliderTransactionFactory, false, true, &makeSlider<QVChannelUint32>, &slider);
}

bool QVExtendaParameterHandler::addToggleButton(const char* name, std::uint32_t parmId, bool defaultValue,
                                                std::uint32_t flags)
{
    return addToggleButtonWithValue(name, parmId, defaultValue ? 1 : 0, flags);
}

bool QVExtendaParameterHandler::addToggleButtonWithValue(const char* name, std::uint32_t parmId,
                                                         std::int32_t defaultValue, std::uint32_t flags)
{
    // The fixed range 0 to 1 is given both as limits and as slider range, so a default of 2 is
    // refused whichever accepted flags are set.
    if (!intParameterIsValid(parmId, 0, 1, 0, 1, defaultValue, flags))
        return false;
    Slider slider{name, parmId, double(defaultValue), 0, 1, 0, 1, flags};
    return declare(parmId, flags, &ToggleButtonTransactionFactory, true, true,
                   [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                       const auto& s = *static_cast<const Slider*>(context);
                       return new QVChannelBool(s.value != 0.0, text(s.name), folder, s.id, 0);
                   },
                   &slider);
}

// The default comes in degrees and is stored in radians, and the limits are compared with the
// converted value, so they are read as radians. A default of 180 with limits of -1 and 1 is
// refused, because 3.14159 is greater than 1. The limits also serve as slider range in the check;
// the maker sets no slider range of its own.
bool QVExtendaParameterHandler::addAngleSlider(const char* name, std::uint32_t parmId, double defaultDegrees,
                                               double parameterMin, double parameterMax, std::uint32_t flags)
{
    const double checked = M_PI * defaultDegrees / 180.0;
    if (!_floatParameter(parmId, parameterMin, parameterMax, parameterMin, parameterMax, checked, flags))
        return false;
    Slider slider{name, parmId, defaultDegrees * 0.017453292519943295, parameterMin, parameterMax, 0, 0, flags};
    return declare(parmId, flags, &AngleSliderTransactionFactory, false, true,
                   [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                       const auto& s = *static_cast<const Slider*>(context);
                       auto* channel = new QVChannelAngle(s.value, text(s.name), folder, s.id, 0);
                       if (!(s.flags & kFxParameterFlag_IGNORE_MINMAX)) {
                           channel->setMin(s.min);
                           channel->setMax(s.max);
                       }
                       channel->setDefaultValue(s.value);
                       return channel;
                   },
                   &slider);
}

namespace {

/// A colour parameter's bit for a colour outside colour management.
constexpr std::uint32_t kUnmanagedColorFlag = 0x400;

struct Colour {
    const char* name;
    std::uint32_t id;
    double red, green, blue, alpha;
    std::uint32_t flags;
};

// Maker for both colour kinds. `Extra` is handed to the channel's constructor and differs between
// them, which is why each caller names it together with its class.
template <class Channel, std::uint32_t Extra>
QVChannelBase* makeColour(void* context, QVChannelFolder* folder)
{
    const auto& c = *static_cast<const Colour*>(context);
    auto* channel = new Channel(text(c.name), folder, c.id, 0, Extra);
    // A colour the plug-in keeps unmanaged belongs to no colour space: what it
    // sets is stored, and read back, exactly as given.
    if (c.flags & kUnmanagedColorFlag)
        channel->setColorSpaceIDNoConversion(QVChannelColorNoAlpha::kNoColorSpaceID);
    channel->setDefaultColor(defaultColor(c.red, c.green, c.blue, c.alpha));
    return channel;
}

} // namespace

// A colour without alpha is described as fully opaque; _getRedValue() likewise reports 1.0 as the
// alpha of such a channel.
bool QVExtendaParameterHandler::addColorParameter(const char* name, std::uint32_t parmId, double red, double green,
                                                  double blue, std::uint32_t flags)
{
    Colour colour{name, parmId, red, green, blue, 1.0, flags};
    return declare(parmId, flags, &RGBColorTransactionFactory, false, true, &makeColour<QVChannelColorNoAlpha, 5>,
                   &colour);
}

bool QVExtendaParameterHandler::addColorParameterWithAlpha(const char* name, std::uint32_t parmId, double red,
                                                           double green, double blue, double alpha,
                                                           std::uint32_t flags)
{
    Colour colour{name, parmId, red, green, blue, alpha, flags};
    return declare(parmId, flags, &RGBAColorTransactionFactory, false, true, &makeColour<QVChannelColor, 6>, &colour);
}

// The default's x travels in the Slider's `value` and its y in `min`, and the maker below takes
// them from there. _hasPointParam is set only after a successful declaration, so an ID that is
// refused does not count.
bool QVExtendaParameterHandler::addPointParameter(const char* name, std::uint32_t parmId, double defaultX,
                                                  double defaultY, std::uint32_t flags)
{
    Slider point{name, parmId, defaultX, defaultY, 0, 0, 0, flags};
    const bool made = declare(parmId, flags, &PointTransactionFactory, false, true,
                              [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                                  const auto& p = *static_cast<const Slider*>(context);
                                  auto* channel = new QVChannelPositionPercent(text(p.name), folder, p.id, 0);
                                  channel->setDefaultValue(p.value, p.min);
                                  return channel;
                              },
                              &point);
    if (made)
        _hasPointParam = true;
    return made;
}

// Declared without a transaction factory, so createParameterTransactions() and
// getAllParameterValuesAtTime() pass this parameter over.
bool QVExtendaParameterHandler::add2DVector(const char* name, std::uint32_t parmId, double defaultX, double defaultY,
                                            std::uint32_t flags)
{
    Slider point{name, parmId, defaultX, defaultY, 0, 0, 0, flags};
    return declare(parmId, flags, nullptr, false, true,
                   [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                       const auto& p = *static_cast<const Slider*>(context);
                       auto* channel = new QVChannelPosition(text(p.name), folder, p.id, 0, 2);
                       channel->setDefaultValue(p.value, p.min);
                       return channel;
                   },
                   &point);
}

bool QVExtendaParameterHandler::addPopupMenu(const char* name, std::uint32_t parmId, std::uint32_t defaultValue,
                                             const char* const* entries, std::uint32_t entryCount,
                                             std::uint32_t flags)
{
    if (!entries || entryCount == 0) {
        logError("Extenda Error: Parameter %u has an invalid array of menu entries. Either the array is nil, or it "
                 "is empty. Parameter not added.\n",
                 parmId);
        return false;
    }
    // The default counts from 0: with three entries 0, 1 and 2 are accepted and 3 is refused. The
    // array must not be empty, so no default at all would suit an empty menu.
    if (defaultValue >= entryCount) {
        logError("Extenda Error: Parameter %u has an invalid default value (%u). (The default value should be "
                 "0-based.) Parameter not added.\n",
                 parmId, defaultValue);
        return false;
    }
    std::string items;
    // The channel takes its items as one text with semicolons between them: "A", "B" and "C"
    // become "A;B;C". A null entry adds an empty item instead of being left out, so the entries
    // after it keep their numbers.
    for (std::uint32_t i = 0; i < entryCount; ++i)
        items += (i ? ";" : "") + std::string(entries[i] ? entries[i] : "");
    struct Menu {
        const char* name;
        std::uint32_t id;
        std::uint32_t value;
        std::string items;
        std::uint32_t count;
    } menu{name, parmId, defaultValue, items, entryCount};
    return declare(parmId, flags, &PopupMenuTransactionFactory, true, true,
                   [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                       const auto& m = *static_cast<const Menu*>(context);
                       auto* channel = new QVChannelEnum(static_cast<int>(m.value), KWString(m.items), text(m.name),
                                                         folder, m.id, 0);
                       // The value is the number of the entry, so the limits run from 0 to count -
                       // 1: 0 to 2 for three entries.
                       channel->setMin(0);
                       channel->setMax(m.count - 1.0);
                       return channel;
                   },
                   &menu);
}

// The Slider is a temporary owned by the unique_ptr. It lives until the whole return expression
// has been evaluated, and by then declare() and its maker are done with it.
bool QVExtendaParameterHandler::addImageReference(const char* name, std::uint32_t parmId, std::uint32_t flags)
{
    return declare(parmId, flags, nullptr, false, true,
                   [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                       const auto& s = *static_cast<const Slider*>(context);
                       return new QVChanElementOrFootageRef(text(s.name), folder, s.id, 0);
                   },
                   std::make_unique<Slider>(Slider{name, parmId, 0, 0, 0, 0, 0, flags}).get());
}

// Stores a block of bytes that only the plug-in understands. With null data the size is taken as
// 0, whatever the caller passed, so the channel is not told of bytes that do not exist.
bool QVExtendaParameterHandler::addCustomParameter(const char* name, std::uint32_t parmId, const void* defaultValue,
                                                   std::uint32_t size, std::uint32_t flags)
{
    struct Custom {
        const char* name;
        std::uint32_t id;
        const void* data;
        std::uint32_t size;
    } value{name, parmId, defaultValue, defaultValue ? size : 0};
    // Bit 0x40 names the inspector's row (a plug-in view) instead of
    // barring publishing; the colour-correction channel has its own row.
    if (parmId == 8888 && isColorCorrection()) {
        // Registered before the channel is made, so that the kind is known by the time a channel
        // of it exists.
        QVChannelColorCorrection::Register();
        const bool made = declare(parmId, flags & ~0x40u, nullptr, false, true,
                                  [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                                      const auto& c = *static_cast<const Custom*>(context);
                                      return new QVChannelColorCorrection(text(c.name), c.data, c.size, folder,
                                                                          c.id, 0);
                                  },
                                  &value);
        if (made)
            barPublishingUnlessService(parmId);
        return made;
    }
    const bool made = declare(parmId, flags & ~0x40u, nullptr, false, true,
                              [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                                  const auto& c = *static_cast<const Custom*>(context);
                                  return new QVChannelBlindData(text(c.name), c.data, c.size, folder, c.id, 0);
                              },
                              &value);
    // The view class can be set only now: the channel is reached through the map, and declare()
    // has just entered it.
    if (made) {
        // The plug-in draws this parameter's interface itself: the
        // inspector's row embeds its view.
        if (flags & 0x40)
            if (QVChannelBase* channel = channelWithID(parmId))
                channel->setParameterCtlrClassName(kCustomParameterControllerClass);
        barPublishingUnlessService(parmId);
    }
    return made;
}

void QVExtendaParameterHandler::barPublishingUnlessService(std::uint32_t parmId)
{
    // Only a plug-in in its own service process can answer for its custom
    // values in a published template.
    QVChannelBase* channel = channelWithID(parmId);
    // An effect without an owner is treated like one outside a service process, so the bar is set
    // in that case too.
    if (channel && (!_base || !_base->isPKPlugIn()))
        channel->setFlag(kQVChannelFlagDoNotPublish);
}

namespace {

/// Bit 0x8 of a folder-like parameter (group, levels, histogram, gradient)
/// shows it folded: fold flag 4.
void foldWhenAsked(QVChannelBase* channel, std::uint32_t flags)
{
    // A null channel or one that is not a folder is ignored, so callers can hand over the result
    // of a lookup without testing it.
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel); folder && (flags & 0x8))
        folder->setFoldFlag(4);
}

} // namespace

// Opens a group without going through declare(): it makes the folder itself and applies only the
// flags 0x2, 0x8, 0x20, 0x200 and 0x20000. What is declared next goes inside, until
// endParameterSubGroup().
bool QVExtendaParameterHandler::startParameterSubGroup(const char* name, std::uint32_t parmId, std::uint32_t flags)
{
    if (!isPlugInID(parmId))
        return false;
    // Made by the folder factory, so a file can name its kind.
    auto* folder = new QVChannelFolder(QVChannelFolder_Factory::getInstance(), text(name), currentFolder(), parmId, 0);
    foldWhenAsked(folder, flags);
    if (flags & 0x20)
        folder->resetFlag(0x10);
    if (flags & 0x2)
        folder->setFlag(kHiddenChannelFlags);
    if (flags & 0x200)
        folder->setFlag(0x10000);
    if (flags & 0x20000)
        folder->setFlag(0x400000);
    // Entered before it is pushed. If an earlier group with the same ID is still open, enter()
    // closes it, and the new one then goes on top of a stack from which the old one is already
    // gone.
    enter(parmId, folder);
    _folderStack.push_back(folder);
    _paramCreationMap[parmId] = &GroupTransactionFactory;
    return true;
}

// One call too many does no harm: the base folder stays on the stack, and the answer is true all
// the same.
bool QVExtendaParameterHandler::endParameterSubGroup()
{
    if (_folderStack.size() > 1)
        _folderStack.pop_back();
    return true;
}

bool QVExtendaParameterHandler::addStringParameter(const char* name, std::uint32_t parmId, const char* defaultValue,
                                                   std::uint32_t flags)
{
    struct Text {
        const char* name;
        std::uint32_t id;
        const char* value;
    } value{name, parmId, defaultValue};
    return declare(parmId, flags, &StringTransactionFactory, false, true,
                   [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                       const auto& t = *static_cast<const Text*>(context);
                       auto* channel = new QVChannelText(text(t.value), text(t.name), folder, t.id, 0);
                       return channel;
                   },
                   &value);
}

bool QVExtendaParameterHandler::addPathPicker(const char* name, std::uint32_t parmId, std::uint32_t flags)
{
    Slider s{name, parmId, 0, 0, 0, 0, 0, flags};
    const bool made = declare(parmId, flags, &PathTransactionFactory, false, true,
                              [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                                  const auto& p = *static_cast<const Slider*>(context);
                                  return new QVChanRotoshapeRefWithPicker(text(p.name), folder, p.id, 0);
                              },
                              &s);
    // Remembered only when the channel was really made. A handler built as a copy of this one
    // takes the mark over.
    if (made)
        _hasPathParameters = true;
    return made;
}

bool QVExtendaParameterHandler::addGradient(const char* name, std::uint32_t parmId, std::uint32_t flags)
{
    Slider s{name, parmId, 0, 0, 0, 0, 0, flags};
    const bool made = declare(parmId, flags, &GradientTransactionFactory, false, true,
                              [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                                  const auto& p = *static_cast<const Slider*>(context);
                                  return new QVChannelGradientPositioned(text(p.name), folder, p.id, 0);
                              },
                              &s);
    if (made) {
        // Parameter 2989 gets mode 2, all other gradients mode 1, and only 2989 can carry the
        // colorize mark, depending on the state of _isNewGradientColorize at the moment of
        // declaration. A change of that state later does not reach gradients already declared.
        _gradientModes[parmId] = {parmId == 2989 ? 2u : 1u, parmId == 2989 && _isNewGradientColorize};
        foldWhenAsked(channelWithID(parmId), flags);
    }
    return made;
}

// Answers 0 both for an ID that is not a gradient and for one declared through
// addGradientPositioned(), so 0 alone does not tell the two apart.
std::uint32_t QVExtendaParameterHandler::gradientModeForParameter(std::uint32_t parmId) const
{
    auto found = _gradientModes.find(parmId);
    return found == _gradientModes.end() ? 0 : found->second.first;
}

bool QVExtendaParameterHandler::gradientColorizeForParameter(std::uint32_t parmId) const
{
    auto found = _gradientModes.find(parmId);
    return found != _gradientModes.end() && found->second.second;
}

bool QVExtendaParameterHandler::addHistogram(const char* name, std::uint32_t parmId, std::uint32_t flags)
{
    Slider s{name, parmId, 0, 0, 0, 0, 0, flags};
    const bool made = declare(parmId, flags, &HistogramTransactionFactory, false, true,
                              [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                                  const auto& p = *static_cast<const Slider*>(context);
                                  return new QVChannelHistogram(text(p.name), folder, p.id, 0);
                              },
                              &s);
    if (made)
        foldWhenAsked(channelWithID(parmId), flags);
    return made;
}

// `hideGamma` travels in the Slider's `value` as 1.0 or 0.0. The gamma channel still exists and
// keeps its value when it is hidden; just its row is out of sight.
bool QVExtendaParameterHandler::addLevels(const char* name, std::uint32_t parmId, bool hideGamma, std::uint32_t flags)
{
    Slider s{name, parmId, hideGamma ? 1.0 : 0.0, 0, 0, 0, 0, flags};
    const bool made = declare(parmId, flags, nullptr, false, true,
                              [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                                  const auto& p = *static_cast<const Slider*>(context);
                                  auto* levels = new QVChannelLevels(text(p.name), folder, p.id, 0);
                                  if (p.value != 0.0)
                                      levels->getGammaChannel().setFlag(kHiddenChannelFlags);
                                  return levels;
                              },
                              &s);
    if (made)
        foldWhenAsked(channelWithID(parmId), flags);
    return made;
}

// Makes the same kind of channel as addGradient(), but with mode 0 and without a transaction
// factory, so it does not appear among the parameter transactions.
bool QVExtendaParameterHandler::addGradientPositioned(const char* name, std::uint32_t parmId, std::uint32_t flags)
{
    Slider s{name, parmId, 0, 0, 0, 0, 0, flags};
    const bool made = declare(parmId, flags, nullptr, false, true,
                              [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                                  const auto& p = *static_cast<const Slider*>(context);
                                  return new QVChannelGradientPositioned(text(p.name), folder, p.id, 0);
                              },
                              &s);
    if (made) {
        _gradientModes[parmId] = {0u, false};
        foldWhenAsked(channelWithID(parmId), flags);
    }
    return made;
}

// Changes what the channel goes back to, as opposed to its current value. It works only on the
// main thread and outside a render, and only for a custom parameter that the map lists.
bool QVExtendaParameterHandler::setCustomParameterDefaultValue(const void* defaultValue, std::uint32_t size,
                                                               std::uint32_t parmId)
{
    if (!safeToSetParameters())
        return false;
    auto* channel = dynamic_cast<QVChannelBlindData*>(channelWithID(parmId));
    if (!channel)
        return false;
    channel->setDefaultData(defaultValue, defaultValue ? size : 0);
    if (isRendering())
        _updateUIForParm(parmId);
    else
        _updateUI(QVExtendaParameterHandlerUIUpdate::updateWithParamID(static_cast<std::int32_t>(parmId), 0xC));
    return true;
}

// Kinds whose channel is not in this host yet answer false.
bool QVExtendaParameterHandler::addFontMenu(const char* name, std::uint32_t parmId, const char* fontName,
                                            std::uint32_t flags)
{
    struct Font {
        const char* name;
        std::uint32_t id;
        const char* fontName;
    } value{name, parmId, fontName};
    // The last argument keeps declare() from resetting the channel, so the font that the maker has
    // just chosen by name stays. Font menus are not forced to be saved either.
    const bool made = declare(parmId, flags, &FontTransactionFactory, false, false,
                              [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                                  const auto& f = *static_cast<const Font*>(context);
                                  auto* channel = new QVChannelFont(text(f.name), folder, f.id, 0);
                                  channel->setFontChannelWithName(text(f.fontName));
                                  return channel;
                              },
                              &value, false);
    // A font menu is made of two enumerations: 0x1 holds both.
    if (made && (flags & 0x1))
        if (auto* font = dynamic_cast<QVChannelFont*>(channelWithID(parmId))) {
            font->getFamilyChannel().setKeyframable(false);
            font->getTypefaceChannel().setKeyframable(false);
        }
    return made;
}

bool QVExtendaParameterHandler::addButton(const char* name, std::uint32_t parmId, const char* selector,
                                          std::uint32_t flags, bool help)
{
    // The numbers are constants that pass by themselves. What this call really tests is the flags,
    // so that a button refuses the same unknown bits as a slider does.
    if (!intParameterIsValid(parmId, 0, 1, 0, 1, 0, flags))
        return false;
    struct Button {
        const char* name;
        std::uint32_t id;
        const char* selector;
        bool help;
        // The handler itself receives the press, in performButtonAction(). A copied button
        // therefore still points at the source's handler, and rebind() has to turn it to the new
        // one.
        QVExtendaParameterHandler* target;
    } value{name, parmId, selector, help, this};
    return declare(parmId, flags, &PushButtonTransactionFactory, false, false,
                   [](void* context, QVChannelFolder* folder) -> QVChannelBase* {
                       const auto& b = *static_cast<const Button*>(context);
                       QVChannelButton* button = b.help ? new QVChannelHelpButton(text(b.name), folder, b.id, 0)
                                                        : new QVChannelButton(text(b.name), folder, b.id, 0);
                       button->setCallbackSelectorAsString(text(b.selector), b.target);
                       return button;
                   },
                   &value);
}

bool QVExtendaParameterHandler::addPushButton(const char* name, std::uint32_t parmId, const char* selector,
                                              std::uint32_t flags)
{
    return addButton(name, parmId, selector, flags, false);
}

bool QVExtendaParameterHandler::addHelpButton(const char* name, std::uint32_t parmId, const char* selector,
                                              std::uint32_t flags)
{
    return addButton(name, parmId, selector, flags, true);
}

// Gives the state of the render this thread is in for this effect, or a default one when there is
// no owner or no such render.
QVRenderState QVExtendaParameterHandler::getTempContextRenderState()
{
    QVRenderParams* params = _base ? _threadContextManager.getRenderParams(*_base) : nullptr;
    return params ? params->getRenderState() : QVRenderState();
}

std::string QVExtendaParameterHandler::pushButtonSelectorNameForParameterID(std::uint32_t parmId) const
{
    const auto* button = dynamic_cast<const QVChannelButton*>(channelWithID(parmId));
    return button ? button->getCallbackSelectorAsString().toUTF8() : std::string();
}

// A press reaches the plug-in as the button's ID; the selector text is not looked at here. Without
// an owner or a plug-in object the press is dropped.
void QVExtendaParameterHandler::performButtonAction(const KWString&, QVChannelButton& button)
{
    if (FxPlugIn* plugIn = _base ? _base->getPlugInObject() : nullptr)
        plugIn->pushButton(button.getID());
}

// --- Transactions ---------------------------------------------------------------------------------------

namespace {

constexpr std::int32_t kTransactionType = 3;

// Describes a slider by the state of its channel now, not by what was declared: limits changed
// since then are reported as they are. The caller becomes the owner of the returned object. A
// channel that carries no single value gives null, which the callers treat as "no transaction".
template <class Transaction>
FxParameterTransaction* sliderTransaction(QVChannelBase* base, std::uint32_t flags, const CMTime& time)
{
    auto* channel = dynamic_cast<QVChannel*>(base);
    if (!channel)
        return nullptr;
    auto* transaction = new Transaction(channel->getID(), channel->getName().toUTF8().c_str(),
                                        channel->getDefaultValue(), channel->getMin(), channel->getMax(),
                                        channel->getSliderMin(), channel->getSliderMax(), channel->getCoarseStep(),
                                        flags, kTransactionType);
    transaction->setParameterTime(time);
    return transaction;
}

// For the kinds whose values do not come from the channel at this stage. `values` are placeholders
// that fill the constructor's middle arguments; getAllParameterValuesAtTime() puts the real ones
// in afterwards through setValueFromHost().
template <class Transaction, class... Values>
FxParameterTransaction* plainTransaction(QVChannelBase* channel, std::uint32_t flags, const CMTime& time,
                                         Values... values)
{
    auto* transaction =
        new Transaction(channel->getID(), channel->getName().toUTF8().c_str(), values..., flags, kTransactionType);
    transaction->setParameterTime(time);
    return transaction;
}

// Cuts toward zero: 2.9 becomes 2 and -2.9 becomes -2. The value has to fit into 32 bits.
std::int32_t truncated(double value)
{
    return static_cast<std::int32_t>(value);
}

} // namespace

// This factory and the ones below share one signature, so declare() can store a pointer to any of
// them in _paramCreationMap. They differ only in the transaction type and its starting values.
FxParameterTransaction* QVExtendaParameterHandler::FloatSliderTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                          const CMTime& t)
{
    return sliderTransaction<FxFloatParameterTransaction>(c, f, t);
}
FxParameterTransaction* QVExtendaParameterHandler::AngleSliderTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                          const CMTime& t)
{
    return sliderTransaction<FxAngleParameterTransaction>(c, f, t);
}
FxParameterTransaction* QVExtendaParameterHandler::PercentSliderTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                            const CMTime& t)
{
    return sliderTransaction<FxPercentParameterTransaction>(c, f, t);
}
// Written out by hand, as the integer transaction takes its default, limits and step as whole
// numbers while the channel keeps all of them as doubles.
FxParameterTransaction* QVExtendaParameterHandler::IntSliderTransactionFactory(QVChannelBase* base, std::uint32_t flags,
                                                                        const CMTime& time)
{
    auto* channel = dynamic_cast<QVChannel*>(base);
    if (!channel)
        return nullptr;
    auto* transaction = new FxIntParameterTransaction(
        channel->getID(), channel->getName().toUTF8().c_str(), truncated(channel->getDefaultValue()),
        truncated(channel->getMin()), truncated(channel->getMax()), truncated(channel->getSliderMin()),
        truncated(channel->getSliderMax()), truncated(channel->getCoarseStep()), flags, kTransactionType);
    transaction->setParameterTime(time);
    return transaction;
}
FxParameterTransaction* QVExtendaParameterHandler::ToggleButtonTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                           const CMTime& t)
{
    return plainTransaction<FxBoolParameterTransaction>(c, f, t, false);
}
FxParameterTransaction* QVExtendaParameterHandler::PopupMenuTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                        const CMTime& t)
{
    return plainTransaction<FxEnumParameterTransaction>(c, f, t, 0u);
}
FxParameterTransaction* QVExtendaParameterHandler::RGBColorTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                       const CMTime& t)
{
    return plainTransaction<FxRGBColorParameterTransaction>(c, f, t, 0.0, 0.0, 0.0);
}
FxParameterTransaction* QVExtendaParameterHandler::RGBAColorTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                        const CMTime& t)
{
    return plainTransaction<FxRGBAColorParameterTransaction>(c, f, t, 0.0, 0.0, 0.0, 1.0);
}
// Starts from (0.5, 0.5), which is the middle of the picture in the plug-in's fractional
// convention.
FxParameterTransaction* QVExtendaParameterHandler::PointTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                    const CMTime& t)
{
    return plainTransaction<FxPointParameterTransaction>(c, f, t, 0.5, 0.5);
}
FxParameterTransaction* QVExtendaParameterHandler::FontTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                   const CMTime& t)
{
    return plainTransaction<FxFontParameterTransaction>(c, f, t, "Helvetica");
}
FxParameterTransaction* QVExtendaParameterHandler::StringTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                     const CMTime& t)
{
    return plainTransaction<FxStringParameterTransaction>(c, f, t, static_cast<const char*>(nullptr));
}
FxParameterTransaction* QVExtendaParameterHandler::PushButtonTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                         const CMTime& t)
{
    return plainTransaction<FxPushButtonParameterTransaction>(c, f, t, static_cast<const char*>(nullptr));
}
FxParameterTransaction* QVExtendaParameterHandler::GroupTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                    const CMTime& t)
{
    return plainTransaction<FxGroupParameterTransaction>(c, f, t);
}
FxParameterTransaction* QVExtendaParameterHandler::HistogramTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                        const CMTime& t)
{
    return plainTransaction<FxHistogramParameterTransaction>(c, f, t);
}
FxParameterTransaction* QVExtendaParameterHandler::GradientTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                       const CMTime& t)
{
    return plainTransaction<FxGradientParameterTransaction>(c, f, t);
}
FxParameterTransaction* QVExtendaParameterHandler::PathTransactionFactory(QVChannelBase* c, std::uint32_t f,
                                                                   const CMTime& t)
{
    return plainTransaction<FxPathParameterTransaction>(c, f, t);
}

// Describes the parameters without their values: the flags are 0 and the time is invalid.
// Factories are looked up by the channel's own ID and not by the map's key. Kinds declared without
// a factory, such as vectors and levels, are left out.
std::vector<std::unique_ptr<FxParameterTransaction>> QVExtendaParameterHandler::createParameterTransactions() const
{
    std::vector<std::unique_ptr<FxParameterTransaction>> list;
    for (const auto& [id, ref] : *snapshot()) {
        auto factory = _paramCreationMap.find(ref->channel->getID());
        if (factory == _paramCreationMap.end())
            continue;
        if (FxParameterTransaction* transaction = factory->second(ref->channel, 0, kCMTimeInvalid))
            list.emplace_back(transaction);
    }
    return list;
}

QVExtendaParameterHandler::TransactionFactory QVExtendaParameterHandler::transactionFactory(std::uint32_t id) const
{
    auto found = _paramCreationMap.find(id);
    return found == _paramCreationMap.end() ? nullptr : found->second;
}

// --- Values as the plug-in reads them --------------------------------------------------------------------

CMTime QVExtendaParameterHandler::fxTimeToMediaTime(FxTime time) const
{
    // A plug-in that speaks rational time passes a pointer to it; a null pointer counts as time
    // zero. The other plug-ins give a frame number, which the rest of the method converts.
    if (_rationalTime)
        return time.time ? *time.time : kCMTimeZero;
    // Hosted, frames lie on the editing application's grid, counted from
    // where the effect's object starts in its container.
    if (RBPlexaEffect* effect = hostEffect())
        return QVExtendaSharedBase::FramesToMediaTime(time.frame + (_base ? _base->getPlexaEffectTimeOffset() : 0.0),
                                                      scene(), effect);
    // Frame numbers at the scene's frame duration (30 frames a second
    // without a scene), to a hundredth of a frame.
    const QVScene* owner = scene();
    const CMTime frame = owner ? owner->getFrameDuration() : CMTimeMake(1, 30);
    // Without a usable frame duration the frame number is taken at 30 frames a second, kept to a
    // hundredth of a frame: frame 12 becomes 1200/3000, that is 0.4 seconds.
    if (frame.value <= 0 || frame.timescale <= 0)
        return CMTimeMake(static_cast<CMTimeValue>(std::llround(time.frame * 100.0)), 3000);
    // The exact form below multiplies the timescale by 100, which would overflow its 32 bits for a
    // scale this large. Microseconds are used instead, at the price of some rounding.
    if (frame.timescale > kCMTimeMaxTimescale / 100)
        return CMTimeMake(static_cast<CMTimeValue>(std::llround(time.frame * CMTimeGetSeconds(frame) * 1e6)), 1000000);
    // Stays in whole numbers, so no error builds up along the timeline. With a frame duration of
    // 1001/30000, frame 12.5 gives 1250 * 1001 = 1251250 over 3000000, about 0.41708 seconds.
    return CMTimeMake(static_cast<CMTimeValue>(std::llround(time.frame * 100.0)) * frame.value,
                      frame.timescale * 100);
}

double QVExtendaParameterHandler::mediaDurationToFxDuration(const CMTime& duration) const
{
    // A length, not a place on the clip: no offset of the hosted effect.
    return QVExtendaSharedBase::MediaTimeToFrames(duration, scene(), hostEffect());
}

// The reverse of the frame branch of fxTimeToMediaTime(). In a host the effect's start offset,
// added on the way there, is taken off here; the two have to be changed together.
double QVExtendaParameterHandler::mediaTimeToFrame(const CMTime& t) const
{
    if (RBPlexaEffect* effect = hostEffect())
        return QVExtendaSharedBase::MediaTimeToFrames(t, scene(), effect) -
               (_base ? _base->getPlexaEffectTimeOffset() : 0.0);
    const QVScene* owner = scene();
    const CMTime frame = owner ? owner->getFrameDuration() : CMTimeMake(1, 30);
    const double seconds = CMTimeGetSeconds(frame);
    // Also true when the duration is not a number, since any comparison with NaN is false. The 30
    // frames a second then apply: 0.4 seconds gives 1200, and divided by 100 it is frame 12.
    if (!(seconds > 0.0))
        return std::round(CMTimeGetSeconds(t) * 3000.0) / 100.0;
    // Rounded to a hundredth of a frame, the same grain as the conversion the other way, so a
    // frame number survives the round trip: 0.41708 seconds at 1001/30000 comes back as 12.5.
    return std::round(CMTimeGetSeconds(t) / seconds * 100.0) / 100.0;
}

// Found through the base folder's object each time it is asked for, because the folder may not be
// attached to a scene yet, or may be attached to another one after rebind(). Null if a link of the
// chain is absent.
QVScene* QVExtendaParameterHandler::scene() const
{
    QVChannelFolder* base = _folderStack.front();
    QVObjectManipulator* object = base ? base->getObjectManipulator() : nullptr;
    return object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
}

void QVExtendaParameterHandler::sendUpdateEvent()
{
    if (QVScene* owner = scene())
        if (QVDocument* doc = owner->getDocument())
            doc->postNotification(0x2);
}

void QVExtendaParameterHandler::updateInspector()
{
    if (QVDocument* doc = document())
        doc->postNotification(0x8080000);
}

void QVExtendaParameterHandler::_updateUI(const QVExtendaParameterHandlerUIUpdate& update)
{
    // An update may have waited for the main loop, and its parameter may have been removed in the
    // meantime; it is then dropped.
    if (!channelWithID(static_cast<std::uint32_t>(update.paramID())))
        return;
    if (QVDocument* doc = document())
        doc->postNotification(update.notificationFlags());
}

void QVExtendaParameterHandler::_updateUIForParm(std::uint32_t parmId)
{
    // Off a render the channel write reaches the document by itself; a
    // render thread may not post to the document, so the update waits for
    // the main thread.
    if (!isRendering())
        return;
    const auto update = QVExtendaParameterHandlerUIUpdate::updateWithParamID(static_cast<std::int32_t>(parmId), 0x8);
    // Between posting and running, the handler can go away. The weak token tells, and the lambda
    // does not touch `this` without it. With no main loop the update is simply not made.
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->post([alive = std::weak_ptr<int>(_alive), this, update] {
            if (alive.lock())
                _updateUI(update);
        });
}

// The time is not used. An update for the first listed parameter is enough to have the effect
// drawn again; with no parameters there is nothing to name, so nothing happens. During a render
// the request goes through the main loop, otherwise it is posted directly.
void QVExtendaParameterHandler::forceRenderAtTime(FxTime)
{
    const auto map = snapshot();
    if (map->empty())
        return;
    const std::uint32_t first = map->begin()->first;
    if (isRendering())
        _updateUIForParm(first);
    else
        _updateUI(QVExtendaParameterHandlerUIUpdate::updateWithParamID(static_cast<std::int32_t>(first), 0xC));
}

// Lets go of the pictures that this thread's render has kept alive for the plug-in, the newest
// first. Pointers the plug-in was given for them must not be used after this.
void QVExtendaParameterHandler::clearImageList()
{
    if (std::vector<std::shared_ptr<KWImage>>* images = _threadContextManager.getImageList())
        while (!images->empty())
            images->pop_back();
}

// Starts from the thread's working space and prefers that of the effect's own render when one is
// running. The effect then has the last word on which space it wants at this time. Without an
// owner the working space is returned as it is.
KWColorSpaceHandle QVExtendaParameterHandler::getPluginColorSpaceAtTime(const CMTime& t)
{
    KWColorSpaceHandle working = _threadContextManager.getWorkingColorSpace();
    if (!_base)
        return working;
    if (const QVRenderParams* params = _threadContextManager.getRenderParams(*_base))
        working = params->getWorkingColorSpace();
    return _base->getDesiredColorSpace(t, working);
}

namespace {

/// The plug-in's colour space at `t`, sRGB (the space plug-ins declare
/// their colours in) when none is known.
KWColorSpaceHandle knownPlugInColorSpace(QVExtendaParameterHandler& handler, const CMTime& t)
{
    KWColorSpaceHandle space = handler.getPluginColorSpaceAtTime(t);
    if (space.isNull())
        space = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::colorSpaceIDToInt(KWColorSpaceCache::kSRGB));
    return space;
}

} // namespace

// Converts into locals first and then fills whichever outputs were asked for; each pointer may be
// null on its own.
void QVExtendaParameterHandler::getColorInExtendaColorSpace(const KWColor& color, float* red, float* green,
                                                            float* blue, float* alpha, const CMTime& t)
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    color.getRGBA(knownPlugInColorSpace(*this, t), r, g, b, a);
    if (red)
        *red = r;
    if (green)
        *green = g;
    if (blue)
        *blue = b;
    if (alpha)
        *alpha = a;
}

void QVExtendaParameterHandler::setColorFromExtendaColorSpace(KWColor& color, float red, float green, float blue,
                                                              float alpha, const CMTime& t)
{
    color = KWColor(red, green, blue, alpha, knownPlugInColorSpace(*this, t));
}

// The plug-in's time is converted under the host's read lock the read
// holds (the conversion reads the host's timeline), and the lock is taken
// once: a second read lock on this thread could wait behind a writer.
bool QVExtendaParameterHandler::_getFloatValue(double* value, std::uint32_t parmId, FxTime time)
{
    // The time is passed as a function and not as a value, so that the conversion happens inside
    // readValueChannel(), after the lock has been taken.
    return readValueChannel(
        parmId, [&] { return fxTimeToMediaTime(time); },
        [&](const QVChannel& channel, const CMTime& at) {
            if (value)
                *value = channel.getValueAsDouble(at);
        });
}

bool QVExtendaParameterHandler::_getIntValue(std::int32_t* value, std::uint32_t parmId, FxTime time)
{
    return readValueChannel(
        parmId, [&] { return fxTimeToMediaTime(time); },
        [&](const QVChannel& channel, const CMTime& at) {
            if (value)
                *value = channel.getValueAsInt(at);
        });
}

bool QVExtendaParameterHandler::_getBoolValue(bool* value, std::uint32_t parmId, FxTime time)
{
    return readValueChannel(
        parmId, [&] { return fxTimeToMediaTime(time); },
        [&](const QVChannel& channel, const CMTime& at) {
            if (value)
                *value = channel.getValueAsInt(at) != 0;
        });
}

bool QVExtendaParameterHandler::_getRedValue(double* red, double* green, double* blue, double* alpha,
                                             std::uint32_t parmId, FxTime time)
{
    // The snapshot is kept for the whole read, so a colour removed meanwhile stays readable. Only
    // the map is searched here, without the folder search that the simple getters fall back to.
    const auto map = snapshot();
    auto found = map->find(parmId);
    if (found == map->end())
        return false;
    const auto* channel = dynamic_cast<const QVChannelColorNoAlpha*>(found->second->channel);
    if (!channel)
        return false;
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    const CMTime t = fxTimeToMediaTime(time);
    const KWColor color = channel->getColor(t);
    // These are the components as stored, and they remain the answer for a channel outside colour
    // management. For a managed one the conversion below overwrites all four.
    float r = color.getRed(), g = color.getGreen(), b = color.getBlue(), a = color.getAlpha();
    if (channel->isColor())
        getColorInExtendaColorSpace(color, &r, &g, &b, &a, t);
    if (red)
        *red = r;
    if (green)
        *green = g;
    if (blue)
        *blue = b;
    // A channel without alpha has none to tell, so the answer is 1.0, whatever the colour object
    // itself carries.
    if (alpha)
        *alpha = dynamic_cast<const QVChannelColor*>(channel) ? a : 1.0;
    return true;
}

bool QVExtendaParameterHandler::_getRedValue(double* red, double* green, double* blue, std::uint32_t parmId,
                                            FxTime time)
{
    return getRGBAColor(red, green, blue, nullptr, parmId, time);
}

bool QVExtendaParameterHandler::_getXValue(double* x, double* y, std::uint32_t parmId, FxTime time)
{
    return readPoint(x, y, parmId, [&] { return fxTimeToMediaTime(time); });
}

bool QVExtendaParameterHandler::getParameterFlags(std::uint32_t* flags, std::uint32_t parmId)
{
    if (!flags)
        return false;
    const QVChannelBase* channel = channelWithID(parmId);
    // The output is set to 0 for an unknown parameter, so a caller that ignores the result does
    // not act on old flags.
    if (!channel) {
        *flags = 0;
        return false;
    }
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    // The plug-in reads back what it may set: not the publishing bar, not
    // 0x20000, and 0x8 for a folded folder.
    std::uint32_t bits = plugInFlagsOfChannel(*channel) & ~(0x40u | 0x20000u);
    if (const auto* folder = dynamic_cast<const QVChannelFolder*>(channel); folder && folder->testFoldFlag(4))
        bits |= 0x8;
    *flags = bits;
    return true;
}

// The text is not animated, so the time is ignored. The string is copied out of the channel under
// the host's read lock and then passed with its length and the buffer's capacity.
bool QVExtendaParameterHandler::_getStringParameterValue(char* buffer, std::uint32_t capacity, std::uint32_t parmId, FxTime)
{
    const auto* channel = dynamic_cast<const QVChannelText*>(channelWithID(parmId));
    if (!channel)
        return false;
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    const std::string value = channel->getString().toUTF8();
    fxCopyText(value.data(), value.size(), buffer, capacity);
    return true;
}

bool QVExtendaParameterHandler::_getFontName(char* buffer, std::uint32_t capacity, std::uint32_t parmId, FxTime)
{
    const auto* channel = dynamic_cast<const QVChannelFontBase*>(channelWithID(parmId));
    if (!channel)
        return false;
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    const std::string value = channel->getFontName().toUTF8();
    fxCopyText(value.data(), value.size(), buffer, capacity);
    return true;
}

// --- Setting values -------------------------------------------------------------------------

const char* QVExtendaParameterHandler::parameterSettingWarning()
{
    return "Setting parameter values from a non-main thread is not allowed.\n"
           "Please do not attempt to set parameter values from within -renderOutput, or\n"
           "another method that may be called on a non-main thread.\n"
           "Setting parameters should typically be done in response to -parameterChanged, or\n"
           "in response to interactions with a custom UI or onscreen control.\n"
           "For more information, consult the Extenda documentation";
}

// Null when the effect does not run inside the editing application. The locks and brackets in this
// file are given that null as it is, so the methods need no separate branch for the standalone
// case.
RBPlexaEffect* QVExtendaParameterHandler::hostEffect() const
{
    return _base ? _base->getPlexaEffect() : nullptr;
}

// Sets up a time mapping for writes to a channel published to the host's clip. In all other cases,
// and while an OSC event is handled, it returns null and the write uses its time unchanged. The
// caller owns the result and hands it to endTimingOperation().
QVQFTimeConverterSentry* QVExtendaParameterHandler::beginTimingOperation(const CMTime& time,
                                                                         const QVChannelBase* channel)
{
    RBPlexaEffect* effect = hostEffect();
    QVScene* s = effect ? scene() : nullptr;
    if (!s || !channel || !s->isChannelPublished(channel) || _threadContextManager.getHandlingOSCEvent())
        return nullptr;
    const CMTime componentTime = effect->componentTimeFromPlexaTime(time);
    // Stays at zero if the effect is not in a sequence with known video properties; the mapping is
    // made all the same.
    CMTime frameDuration = kCMTimeZero;
    if (const RBAnchoredObject* object = effect->effectStackAnchoredObject())
        if (const RBSequence* sequence = object->sequence())
            if (const RBVideoProperties* video = sequence->videoProps())
                frameDuration = video->frameDuration;
    CMTime ratio = CMTimeMake(1, 1);
    // The ratio starts at 1/1 and is filled in by the effect, so a clip that is not retimed keeps
    // its pace.
    const CMTime effectTime = effect->unclampedPlexaTimeAndRatioFromComponentTime(componentTime, &ratio);
    return new QVQFTimeConverterSentry(componentTime, effectTime, ratio, frameDuration);
}

void QVExtendaParameterHandler::endTimingOperation(QVQFTimeConverterSentry* token) { delete token; }

QVDocument* QVExtendaParameterHandler::document() const
{
    // A document set directly takes precedence. Otherwise it is reached through the scene, and a
    // folder that is not in a scene has none.
    if (_document)
        return _document;
    QVChannelFolder* base = _folderStack.front();
    QVObjectManipulator* object = base ? base->getObjectManipulator() : nullptr;
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

// Parameters may be written on the main thread and outside a render. The explanation is logged
// once for each handler, at the first refused write; later ones are refused silently, so a plug-in
// that writes on every frame does not flood the log.
bool QVExtendaParameterHandler::safeToSetParameters()
{
    const bool safe = rt::MainLoop::isMainThread() && !isRendering();
    if (!safe && !_showedParameterSettingWarning) {
        const std::string name = _base ? _base->getDisplayName().toUTF8() : std::string("Unknown");
        rt::Log::error("ERROR in Plugin: " + name + ":\n " + parameterSettingWarning());
        _showedParameterSettingWarning = true;
    }
    return safe;
}

// The gate that most setters pass. Null means either that writing is not allowed now or that there
// is no such parameter, and the setter answers false in both cases.
QVChannelBase* QVExtendaParameterHandler::channelToSet(std::uint32_t parmId, bool counts)
{
    if (!safeToSetParameters())
        return nullptr;
    // The channel the getters read (the map, else the base folder).
    QVChannelBase* channel = parameterChannel(parmId);
    if (!channel)
        return nullptr;
    // Writes are counted only between the start and the end of a plug-in's action. `counts` is
    // false for writes that should not be part of that number.
    if (counts && _startActionCalled)
        ++_numWriteActions;
    return channel;
}

// Leaves out channels with flag 0x8, which a plug-in sets through its flag 0x10, and everything
// written during a parameter-changed callback, which belongs to the edit that set the callback
// off. Without a document there is nothing to record in.
void QVExtendaParameterHandler::recordUndo(QVChannelBase* channel)
{
    const QVDocument* doc = document();
    if (!channel || channel->testFlag(0x8) || !doc || doc->isInPlugInCallback())
        return;
    if (QVChannelObjectRootBase* root = channel->getChannelRoot())
        root->addToUndo(channel, KWString());
}

bool QVExtendaParameterHandler::_setFloatValue(double value, std::uint32_t parmId, FxTime time)
{
    QVChannelBase* target = channelToSet(parmId);
    auto* channel = dynamic_cast<QVChannel*>(target);
    if (!channel)
        return false;
    // Comes before the write, while the channel still holds the value that undo is to bring back.
    recordUndo(channel);
    {
        const ChangeBracket bracket(*this, channel);
        const HostWrite hostWrite(*this, fxTimeToMediaTime(time), parmId, channel);
        channel->setValue(fxTimeToMediaTime(time), value);
    }
    // Placed after the block, so the host's lock and the change bracket have already ended when
    // the interface is told.
    _updateUIForParm(parmId);
    return true;
}

bool QVExtendaParameterHandler::_setIntValue(std::int32_t value, std::uint32_t parmId, FxTime time)
{
    // Whole numbers and toggles are stored in the same channels as floats, so both go through the
    // float setter. A double holds each 32-bit integer exactly.
    return setFloatValue(static_cast<double>(value), parmId, time);
}

bool QVExtendaParameterHandler::_setBoolValue(bool value, std::uint32_t parmId, FxTime time)
{
    return setFloatValue(value ? 1.0 : 0.0, parmId, time);
}

bool QVExtendaParameterHandler::_setRedValue(double red, double green, double blue, double alpha,
                                             std::uint32_t parmId, FxTime time)
{
    auto* channel = dynamic_cast<QVChannelColorNoAlpha*>(channelToSet(parmId));
    if (!channel)
        return false;
    recordUndo(channel);
    {
        const HostWrite hostWrite(*this, fxTimeToMediaTime(time), parmId, channel);
        const ChangeBracket bracket(*this, channel);
        // The time is converted once and used for both the colour space and the write, as the
        // plug-in's space may depend on it.
        const CMTime t = fxTimeToMediaTime(time);
        KWColor color;
        setColorFromExtendaColorSpace(color, static_cast<float>(red), static_cast<float>(green),
                                      static_cast<float>(blue), static_cast<float>(alpha), t);
        channel->setColor(t, color);
    }
    _updateUIForParm(parmId);
    return true;
}

bool QVExtendaParameterHandler::_setRedValue(double red, double green, double blue, std::uint32_t parmId,
                                            FxTime time)
{
    return setRGBAColor(red, green, blue, 1.0, parmId, time);
}

// The setter's view of the effect's size. Both results stay at -1 unless the absolute convention
// is on, and _setXValue() then leaves out the scaling. It asks in the same way as readPoint(), so
// that reading and writing use the same bounds.
void QVExtendaParameterHandler::pointBounds(double& width, double& height) const
{
    width = -1.0;
    height = -1.0;
    if (!useAbsolutePoints())
        return;
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    if (_base) {
        const QVRenderParams defaults;
        _base->getPlugInBounds(bounds, defaults.getRenderState());
    }
    width = bounds.width;
    height = bounds.height;
}

bool QVExtendaParameterHandler::_setXValue(double x, double y, std::uint32_t parmId, FxTime time)
{
    auto* channel = dynamic_cast<QVChannel2D*>(channelToSet(parmId));
    if (!channel)
        return false;
    const HostWrite hostWrite(*this, fxTimeToMediaTime(time), parmId, channel);
    // The getter flips the stored point and then makes it a fraction of the
    // bounds; undo both in the reverse order.
    double width = -1.0, height = -1.0;
    pointBounds(width, height);
    // With bounds of 200 by 100 the plug-in's (0.75, 0.25) becomes (50, -25), the very point from
    // which the getter made those fractions.
    if (useAbsolutePoints() && width > 0 && height > 0) {
        x = (x - 0.5) * width;
        y = (y - 0.5) * height;
    }
    if (shouldFlipPoints())
        y = 1.0 - y;
    recordUndo(channel);
    {
        const ChangeBracket bracket(*this, channel);
        channel->setValue(fxTimeToMediaTime(time), x, y);
    }
    _updateUIForParm(parmId);
    return true;
}

// Replaces the whole set of plug-in flags instead of adding to it: a bit not given is taken away.
// Unlike applyPlugInFlags() it works on a living parameter, so the change is bracketed, locked and
// shown.
bool QVExtendaParameterHandler::setParameterFlags(std::uint32_t flags, std::uint32_t parmId)
{
    if (!safeToSetParameters())
        return false;
    QVChannelBase* channel = channelWithID(parmId);
    if (!channel)
        return false;
    bool changed = false;
    {
        const ChangeBracket bracket(*this, channel, true);
        const RBPlexaEffectLock hostLock(hostEffect(), true);
        if (auto* animated = dynamic_cast<QVChannel*>(channel)) {
            const bool keyframable = !(flags & 0x1);
            if (animated->isKeyframable() != keyframable)
                animated->setKeyframable(keyframable);
        }
        // Builds the full wanted state first and compares it as one value. Flags 0x4, for example,
        // give 0x4 plus 0x10 for the absent 0x20, together 0x14. Hidden takes the place of the two
        // single bits, since its word already contains them.
        std::uint64_t wanted = 0;
        if (flags & 0x2)
            wanted = kHiddenChannelFlags;
        else
            wanted = ((flags & 0x200) ? 0x10000 : 0) | ((flags & 0x20000) ? 0x400000 : 0);
        if (flags & 0x4)
            wanted |= 0x4;
        if (flags & 0x10)
            wanted |= 0x8;
        if (!(flags & 0x20))
            wanted |= 0x10;
        const std::uint64_t current = channel->getFlags() & kPlugInSettableFlags;
        if (current != wanted) {
            channel->setFlag(wanted | kQVChannelFlagAlwaysSave);
            // Clears the plug-in's bits that are not wanted, and only those: for a wanted 0x14
            // that is 0x410028. Bits outside the mask stay as they are.
            channel->resetFlag(kPlugInSettableFlags & ~wanted);
            changed = !suppressUpdates();
        }
        // Folds a group but never unfolds one: without bit 0x8 the present state is kept, which
        // may well be the user's own choice.
        if (flags & 0x8) {
            if (auto* folder = dynamic_cast<QVChannelFolder*>(channel); folder && !folder->testFoldFlag(4)) {
                folder->setFoldFlag(4);
                changed = changed || !suppressUpdates();
            }
        }
    }
    // Nothing to show: the flags were already as wanted, or updates are being held back. The call
    // still counts as a success.
    if (!changed)
        return true;
    if (_startActionCalled)
        ++_numWriteActions;
    const auto update = QVExtendaParameterHandlerUIUpdate::updateWithParamID(static_cast<std::int32_t>(parmId), 0x80020);
    // The block above has ended, so its write lock and change bracket are already gone and the
    // lock can be taken afresh for the notifications.
    if (RBPlexaEffect* effect = hostEffect()) {
        // The application redraws the channel and the rows its stack shows.
        const RBPlexaEffectLock hostLock(effect, true);
        RBPostChannelChangedNotification(effect, channel->getID());
        effect->postNotification(RBEffectsDisplayedChannelsChangedNotification, 0);
    }
    // While the user drags, the inspector waits until the drag ends.
    rt::MainLoop* loop = rt::MainLoop::main();
    // The weak token guards against the handler being destroyed before the delayed update runs.
    if (loop && loop->currentMode() == rt::kEventTrackingMode)
        loop->performAfter(0.0, [alive = std::weak_ptr<int>(_alive), this, update] {
            if (alive.lock())
                _updateUI(update);
        });
    else
        _updateUI(update);
    return true;
}

// Everything the plug-in writes until endUndoGroup() becomes one step under `name`. Hosted, the
// application's change controller does it; standalone, the document captures the channels that are
// modified. False means there is neither a host nor a document.
bool QVExtendaParameterHandler::startUndoGroup(const char* name)
{
    if (RBPlexaEffect* effect = hostEffect()) {
        // The application's own undo: one change per channel, all under
        // the plug-in's name; the single writes meanwhile open none.
        _suppressChannelChanges = true;
        const std::string action = name ? name : "";
        // A change is opened for each listed parameter beforehand, as it is not known yet which
        // ones the plug-in will write. endUndoGroup() goes through the parameters listed at that
        // time to close them.
        if (RBChangeController* controller = effect->changeController())
            for (const auto& [id, ref] : *snapshot())
                controller->beginChannelChange(ref->channel->getID(), action);
        return true;
    }
    QVDocument* doc = document();
    if (!doc)
        return false;
    doc->startCaptureModifiedChannels(KWString(name ? name : ""));
    return true;
}

bool QVExtendaParameterHandler::endUndoGroup()
{
    if (RBPlexaEffect* effect = hostEffect()) {
        bool ended = true;
        RBChangeController* controller = effect->changeController();
        // Held for the whole loop, so a parameter removed by another edit stays valid until its
        // change has been closed.
        const auto map = snapshot();
        for (const auto& [id, ref] : *map) {
            std::string error;
            // The first change that cannot be ended stops the loop; it is logged, and the method
            // answers false.
            if (controller && !controller->endChannelChange(ref->channel->getID(), error)) {
                rt::Log::error("Error ending undo group: " + error);
                ended = false;
                break;
            }
        }
        // Cleared after a failure too. Otherwise the writes that follow would go on as if a group
        // were still open and would never open a change of their own.
        _suppressChannelChanges = false;
        return ended;
    }
    QVDocument* doc = document();
    if (!doc)
        return false;
    doc->endCaptureModifiedChannels();
    return true;
}

// The first half of an announcement to the host application; ChangeBracket calls it and its
// counterpart. Standalone there is no controller and nothing to announce.
void QVExtendaParameterHandler::preChannelChange(QVChannelBase* channel, bool flagsOnly)
{
    RBPlexaEffect* effect = hostEffect();
    RBChangeController* controller = effect ? effect->changeController() : nullptr;
    if (!controller || !channel)
        return;
    // The change is the application's action on the effect's timeline object
    // (the write under way already holds the effect's lock).
    const RBAnchoredObject* object = effect->effectStackAnchoredObject();
    // Opens an action for this one write, unless a group of writes is already under way.
    // suppressUpdates() must give the same answer in postChannelChange(), or an action would be
    // opened and not closed.
    if (!suppressUpdates())
        controller->beginChannelChanges(
            RBDefaultActionName("-[QVExtendaParameterHandler preChannelChange:flagsOnly:]"), object);
    controller->willSetChannel(channel->getID(), flagsOnly);
}

void QVExtendaParameterHandler::postChannelChange(QVChannelBase* channel, bool flagsOnly)
{
    RBPlexaEffect* effect = hostEffect();
    RBChangeController* controller = effect ? effect->changeController() : nullptr;
    if (!controller || !channel)
        return;
    // Mirrors preChannelChange() in reverse: the channel is reported as changed first, and the
    // surrounding action is closed after that.
    controller->didSetChannel(channel->getID(), flagsOnly);
    if (!suppressUpdates())
        controller->endChannelChanges(std::string(), effect->effectStackAnchoredObject());
}

// Keeps the channels and their values but hides and disables all of them, for an effect whose
// plug-in cannot be used. Their map entries stay, so values can still be looked up by ID.
void QVExtendaParameterHandler::softDisableAllChannels()
{
    for (const auto& [id, ref] : *snapshot()) {
        ref->channel->setFlag(kHiddenChannelFlags | 0x8);
        ref->channel->enable(false, false);
    }
    // The inspector draws the plug-in's label with the effect warning.
    if (QVChannelFolder* base = _folderStack.empty() ? nullptr : _folderStack.front())
        base->setLabelCtlrClassName(kEffectWarningControllerClassName);
}

// Stops the scene's renders. Called from another thread it does nothing, so a render thread cannot
// end up waiting for itself.
void QVExtendaParameterHandler::abortAndWait()
{
    if (!rt::MainLoop::isMainThread())
        return;
    if (QVScene* s = scene())
        if (QVRenderManager* renders = s->getRenderManager())
            renders->abort(true);
}

// --- The other kinds ---------------------------------------------------------------------------

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Finds the scene from a folder in the same way as scene() does, for a method that has a local
// variable of that name.
QVScene* sceneOfFolder(QVChannelFolder* folder)
{
    QVObjectManipulator* object = folder ? folder->getObjectManipulator() : nullptr;
    return object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
}

// Turns float samples into whole numbers. Clamping comes first, since gradient colours can lie
// outside 0 to 1 and would wrap round in a small integer type. With a scale of 255, 0.5 gives
// 127.5 and rounds to 128, -0.2 gives 0 and 1.7 gives 255.
template <class T>
void quantise(const float* from, T* to, std::size_t count, double scale)
{
    for (std::size_t i = 0; i < count; ++i) {
        const double v = std::clamp(static_cast<double>(from[i]), 0.0, 1.0);
        to[i] = static_cast<T>(std::lround(v * scale));
    }
}

} // namespace

bool QVExtendaParameterHandler::_getCustomParameterValue(void* data, std::uint32_t capacity, std::uint32_t* size,
                                                        std::uint32_t parmId, FxTime)
{
    const auto map = snapshot();
    const auto* channel = dynamic_cast<const QVChannelBlindData*>(parameterChannel(parmId));
    if (!channel)
        return false;
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    const auto bytes = channel->getPluginDataPtr();
    // Copies no more than fits and reports the full size below. With 100 stored bytes and room for
    // 40, 40 are copied and the size is 100, so a caller can ask with null data first, make room
    // and call again.
    if (data && capacity > 0 && !bytes->empty())
        std::memcpy(data, bytes->data(), std::min<std::size_t>(capacity, bytes->size()));
    if (size)
        *size = static_cast<std::uint32_t>(bytes->size());
    return true;
}

bool QVExtendaParameterHandler::_getPathID(std::uint64_t* pathID, std::uint32_t parmId, FxTime)
{
    const auto* channel = dynamic_cast<const QVChanObjectRefWithPicker*>(parameterChannel(parmId));
    if (!channel)
        return false;
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    const QVSceneNode* node = channel->getNode();
    // A path is named by the object ID of its node, and 0 says that none is chosen. _setPathID()
    // takes the same numbers back.
    if (pathID)
        *pathID = node ? node->getObjectID() : 0;
    return true;
}

// Angles are stored in radians and handed to the plug-in in degrees: pi/2 is read as 90. The
// output is set to 0 first, so it is defined even when the parameter does not exist.
bool QVExtendaParameterHandler::getAngle(double* degrees, std::uint32_t parmId, FxTime time)
{
    if (degrees)
        *degrees = 0.0;
    double radians = 0.0;
    if (!_getFloatValue(&radians, parmId, time))
        return false;
    if (degrees)
        *degrees = radians * kDegreesPerRadian;
    return true;
}

bool QVExtendaParameterHandler::_getLevelsBlack(double* black, double* white, double* gamma, std::uint32_t parmId,
                                          FxTime time)
{
    const auto map = snapshot();
    const auto* channel = dynamic_cast<const QVChannelLevels*>(parameterChannel(parmId));
    if (!channel)
        return false;
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    // Converted once under the read lock and used for all three values, so they belong to the same
    // moment.
    const CMTime t = fxTimeToMediaTime(time);
    if (black)
        *black = channel->getBlackValue(t);
    if (white)
        *white = channel->getWhiteValue(t);
    if (gamma)
        *gamma = channel->getGammaValue(t);
    return true;
}

bool QVExtendaParameterHandler::_getHistogramBlackIn(double* blackIn, double* blackOut, double* whiteIn, double* whiteOut,
                                             double* gamma, std::int32_t sample, std::uint32_t parmId, FxTime time)
{
    const auto map = snapshot();
    const auto* channel = dynamic_cast<const QVChannelHistogram*>(parameterChannel(parmId));
    if (!channel)
        return false;
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    const CMTime t = fxTimeToMediaTime(time);
    if (blackIn)
        *blackIn = channel->getBlackInValue(sample, t);
    if (blackOut)
        *blackOut = channel->getBlackOutValue(sample, t);
    if (whiteIn)
        *whiteIn = channel->getWhiteInValue(sample, t);
    if (whiteOut)
        *whiteOut = channel->getWhiteOutValue(sample, t);
    if (gamma)
        *gamma = channel->getGammaValue(sample, t);
    return true;
}

// Fills the plug-in's buffer with evenly typed RGBA samples in its own colour space. `depth` may
// be given in bytes or in bits: 1 or 8, 2 or 16 for whole numbers, 4 or 32 for floats; other
// values are refused.
bool QVExtendaParameterHandler::_getGradientSamples(void* samples, std::uint32_t numSamples, std::uint32_t depth,
                                                   std::uint32_t parmId, FxTime time)
{
    const auto map = snapshot();
    const auto* channel = dynamic_cast<const QVChannelGradient*>(parameterChannel(parmId));
    if (!channel)
        return false;
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    if (depth != 1 && depth != 8 && depth != 2 && depth != 16 && depth != 4 && depth != 32)
        return false;
    // With no buffer or no samples wanted the call succeeds without work, which lets a caller test
    // whether the parameter is a gradient.
    if (!samples || numSamples == 0)
        return true;
    // Four components for each sample. The buffer has to hold numSamples * 4 * bytes per
    // component: 256 samples at 16 bits need 2048 bytes.
    const std::size_t count = static_cast<std::size_t>(numSamples) * 4;
    std::vector<float> values(count);
    const CMTime t = fxTimeToMediaTime(time);
    channel->getGradient(t, QVChannelGradient::kFormatStraight, knownPlugInColorSpace(*this, t), values.data(),
                         static_cast<int>(numSamples));
    if (depth == 4 || depth == 32)
        std::memcpy(samples, values.data(), count * sizeof(float));
    else if (depth == 2 || depth == 16)
        quantise(values.data(), static_cast<std::uint16_t*>(samples), count, 65535.0);
    else
        quantise(values.data(), static_cast<std::uint8_t*>(samples), count, 255.0);
    return true;
}

// The two ends are given as the channels store them; the flip and the fraction of the bounds that
// point parameters go through are not applied. Each output may be null.
bool QVExtendaParameterHandler::getGradientStartEnd(double* startX, double* startY, double* endX, double* endY,
                                                    std::int32_t* type, std::uint32_t parmId, FxTime time)
{
    const auto map = snapshot();
    // Only a placed gradient has a type and points.
    auto* channel = dynamic_cast<QVChannelGradientPositioned*>(parameterChannel(parmId));
    if (!channel)
        return false;
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    const CMTime t = fxTimeToMediaTime(time);
    if (type)
        *type = channel->getGradientType(t);
    double x = 0.0, y = 0.0;
    channel->getStartChannel().getValue(t, x, y);
    if (startX)
        *startX = x;
    if (startY)
        *startY = y;
    channel->getEndChannel().getValue(t, x, y);
    if (endX)
        *endX = x;
    if (endY)
        *endY = y;
    return true;
}

// The write without a time, as used for a plain edit. It is recorded for undo, in contrast to the
// timed form below.
bool QVExtendaParameterHandler::setCustomParameterValue(const void* data, std::uint32_t size, std::uint32_t parmId)
{
    auto* channel = dynamic_cast<QVChannelBlindData*>(channelToSet(parmId));
    if (!channel)
        return false;
    recordUndo(channel);
    {
        const ChangeBracket bracket(*this, channel);
        const RBPlexaEffectLock hostLock(hostEffect(), true);
        channel->setPluginDataPtr(data, data ? size : 0, true);
    }
    // Called directly, as _updateUIForParm() acts only during a render, and channelToSet() has
    // already made sure that there is none.
    _updateUI(QVExtendaParameterHandlerUIUpdate::updateWithParamID(static_cast<std::int32_t>(parmId), 0xC));
    return true;
}

bool QVExtendaParameterHandler::_setCustomParameterValue(const void* data, std::uint32_t size, std::uint32_t parmId,
                                                        FxTime time)
{
    // The timed form is not recorded for undo (the plug-in's own action is).
    // The data itself is not animated; the write's timing is at its time.
    auto* channel = dynamic_cast<QVChannelBlindData*>(channelToSet(parmId));
    if (!channel)
        return false;
    const HostWrite hostWrite(*this, fxTimeToMediaTime(time), parmId, channel);
    {
        const ChangeBracket bracket(*this, channel);
        channel->setPluginDataPtr(data, data ? size : 0, true);
    }
    // As in the form without a time, the update is posted here directly because no render is under
    // way.
    _updateUI(QVExtendaParameterHandlerUIUpdate::updateWithParamID(static_cast<std::int32_t>(parmId), 0xC));
    return true;
}

bool QVExtendaParameterHandler::_setStringParameterValue(const char* value, std::uint32_t parmId)
{
    auto* channel = dynamic_cast<QVChannelText*>(channelToSet(parmId));
    if (!channel)
        return false;
    recordUndo(channel);
    {
        const ChangeBracket bracket(*this, channel);
        const RBPlexaEffectLock hostLock(hostEffect(), true);
        channel->setString(text(value));
    }
    _updateUIForParm(parmId);
    return true;
}

bool QVExtendaParameterHandler::_setPathID(std::uint64_t pathID, std::uint32_t parmId, FxTime time)
{
    // A path chosen is not one of the action's value writes.
    auto* channel = dynamic_cast<QVChanObjectRefWithPicker*>(channelToSet(parmId, false));
    if (!channel)
        return false;
    const HostWrite hostWrite(*this, fxTimeToMediaTime(time), parmId, channel);
    // The identifier comes from the plug-in: only a node of our own scene is
    // taken, never an address.
    QVSceneNode* node = nullptr;
    if (pathID != 0) {
        QVScene* scene = sceneOfFolder(_folderStack.front());
        // Node IDs have 32 bits while the plug-in's have 64. A larger number is refused before the
        // cast, which would otherwise cut it down to the ID of some other node: 0x100000001 would
        // become 1. An ID of 0 skips this block and clears the choice.
        if (!scene || pathID > 0xFFFFFFFFu || !(node = scene->getNode(static_cast<std::uint32_t>(pathID))))
            return false;
    }
    {
        const ChangeBracket bracket(*this, channel);
        channel->setNode(node);
    }
    _updateUIForParm(parmId);
    return true;
}

bool QVExtendaParameterHandler::_setLevelsBlack(double black, double white, double gamma, std::uint32_t parmId,
                                          FxTime time)
{
    auto* channel = dynamic_cast<QVChannelLevels*>(channelToSet(parmId));
    if (!channel)
        return false;
    recordUndo(channel);
    {
        const HostWrite hostWrite(*this, fxTimeToMediaTime(time), parmId, channel);
        const ChangeBracket bracket(*this, channel);
        // One converted time for all three parts, and one bracket round them, so the host sees a
        // single change of the levels.
        const CMTime t = fxTimeToMediaTime(time);
        channel->setBlackValue(t, black);
        channel->setWhiteValue(t, white);
        channel->setGammaValue(t, gamma);
    }
    _updateUIForParm(parmId);
    return true;
}

bool QVExtendaParameterHandler::_setHistogramBlackIn(double blackIn, double blackOut, double whiteIn, double whiteOut,
                                             double gamma, std::int32_t sample, std::uint32_t parmId, FxTime time)
{
    auto* channel = dynamic_cast<QVChannelHistogram*>(channelToSet(parmId));
    if (!channel)
        return false;
    recordUndo(channel);
    // Only 1 to 4 name a sample here; any other number, negative ones included, is taken as 0.
    if (sample < 1 || sample > 4)
        sample = 0;
    {
        const ChangeBracket bracket(*this, channel);
        const HostWrite hostWrite(*this, fxTimeToMediaTime(time), parmId, channel);
        const CMTime t = fxTimeToMediaTime(time);
        // The five parts are written as separate channels of the chosen sample, all at the same
        // time and inside a single bracket on the histogram as a whole.
        channel->channel(sample, QVChannelHistogram::kBlackIn).setValue(t, blackIn);
        channel->channel(sample, QVChannelHistogram::kBlackOut).setValue(t, blackOut);
        channel->channel(sample, QVChannelHistogram::kWhiteIn).setValue(t, whiteIn);
        channel->channel(sample, QVChannelHistogram::kWhiteOut).setValue(t, whiteOut);
        channel->channel(sample, QVChannelHistogram::kGamma).setValue(t, gamma);
    }
    _updateUIForParm(parmId);
    return true;
}

bool QVExtendaParameterHandler::setGradientStartEnd(double startX, double startY, double endX, double endY,
                                                    std::uint32_t parmId, FxTime time)
{
    // No thread check: a plug-in may place its gradient while it renders.
    auto* channel = dynamic_cast<QVChannelGradientPositioned*>(parameterChannel(parmId));
    if (!channel)
        return false;
    {
        // One lock and one time mapping cover both points, while each point gets a bracket of its
        // own. The inner block closes the bracket of the start point before the one for the end
        // point opens.
        const HostWrite hostWrite(*this, fxTimeToMediaTime(time), parmId, channel);
        const CMTime t = fxTimeToMediaTime(time);
        {
            const ChangeBracket bracket(*this, &channel->getStartChannel());
            channel->getStartChannel().setValue(t, startX, startY);
        }
        const ChangeBracket bracket(*this, &channel->getEndChannel());
        channel->getEndChannel().setValue(t, endX, endY);
    }
    _updateUIForParm(parmId);
    return true;
}

// Marks the start, end and type parts as enabled or disabled. Bit 0x8000 means disabled, so
// enabling clears it. The gradient's colours are not touched.
bool QVExtendaParameterHandler::setGradientFlags(bool enabled, std::uint32_t parmId)
{
    auto* channel = dynamic_cast<QVChannelGradientPositioned*>(parameterChannel(parmId));
    if (!channel)
        return false;
    {
        const RBPlexaEffectLock hostLock(hostEffect(), true);
        for (QVChannelBase* part : std::initializer_list<QVChannelBase*>{
                 &channel->getStartChannel(), &channel->getEndChannel(), &channel->getTypeChannel()}) {
            // Opened and closed for each part on its own, and announced as a change of flags only,
            // since no value changes.
            const ChangeBracket bracket(*this, part, true);
            if (enabled)
                part->resetFlag(0x8000);
            else
                part->setFlag(0x8000);
        }
    }
    _updateUIForParm(parmId);
    return true;
}

// The flags as a transaction carries them. Unlike plugInFlagsOfChannel() alone it reports 0x200
// and 0x20000 for a hidden channel as well: a keyframable channel with limits and the word
// 0x410030 gives 0x20202. The publishing bar is left out.
std::uint32_t QVExtendaParameterHandler::fxParameterFlagsForChannel(const QVChannelBase& channel)
{
    std::uint32_t flags = plugInFlagsOfChannel(channel) & ~0x40u;
    const std::uint64_t word = channel.getFlags();
    if (word & 0x10000)
        flags |= 0x200;
    if (word & 0x400000)
        flags |= 0x20000;
    if (const auto* folder = dynamic_cast<const QVChannelFolder*>(&channel); folder && folder->testFoldFlag(4))
        flags |= 0x8;
    // A channel open to the whole range of doubles is reported with 0x100. Both ends have to be at
    // their extreme; a single limit keeps the bit clear.
    if (const auto* animated = dynamic_cast<const QVChannel*>(&channel);
        animated && animated->getMin() == -std::numeric_limits<double>::max() &&
        animated->getMax() == std::numeric_limits<double>::max())
        flags |= 0x100;
    return flags;
}

// Describes all parameters that have a factory, with their flags and their values at `t`. The
// caller owns the list.
std::vector<std::unique_ptr<FxParameterTransaction>> QVExtendaParameterHandler::getAllParameterValuesAtTime(
    const CMTime& t)
{
    // The values are read in a render context of the plug-in's own (its
    // node's working colour space and blending gamma), closed again after.
    std::optional<QVExtendaRenderContextSentinel> context;
    if (_base)
        context.emplace(*_base);
    std::vector<std::unique_ptr<FxParameterTransaction>> list;
    const auto map = snapshot();
    list.reserve(map->size());
    // The transactions read their values back through this handler, with
    // the time in the plug-in's form.
    FxTime time{};
    // The FxTime only points at `t`, so it must not be kept beyond this call.
    if (_rationalTime)
        time.time = &t;
    else
        time.frame = mediaTimeToFrame(t);
    for (const auto& [id, ref] : *map) {
        auto factory = _paramCreationMap.find(ref->channel->getID());
        if (factory == _paramCreationMap.end())
            continue;
        // The factory gives a description with placeholder values; setValueFromHost() below then
        // has the transaction read its real value through this handler.
        FxParameterTransaction* transaction =
            factory->second(ref->channel, fxParameterFlagsForChannel(*ref->channel), t);
        if (!transaction)
            continue;
        transaction->setValueFromHost(this, time);
        list.emplace_back(transaction);
    }
    return list;
}

// Finds the point parameter nearest to a position given in the plug-in's coordinates, since
// getXValue() has already applied the flip and the bounds. Null if there is no point parameter.
QVChannelBase* QVExtendaParameterHandler::getPointChannel(double x, double y, const CMTime& t) const
{
    QVChannelBase* best = nullptr;
    // Larger than the distances expected here, so the first point measured becomes the best one.
    double bestDistance = 3.4028234663852886e38;
    const auto map = snapshot();
    for (const auto& [id, ref] : *map) {
        if (!dynamic_cast<const QVChannelPositionPercent*>(ref->channel))
            continue;
        double px = 0.0, py = 0.0;
        if (!getXValue(&px, &py, id, t))
            continue;
        const double distance = std::hypot(px - x, py - y);
        // A strict comparison: of two points at the same distance the one with the lower ID wins,
        // because the map is walked in ascending order.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = ref->channel;
        }
    }
    return best;
}

// --- Images of image parameters ----------------------------------------------------------------

bool QVExtendaParameterHandler::setupRenderer()
{
    // Made at the first image request and only once, even if several threads ask together. The
    // exception is caught inside the call, so the attempt counts as done: after a failure no
    // second one is made, and each later request is answered with false.
    std::call_once(_rendererOnce, [this] {
        try {
            _renderer = std::make_unique<GLRenderer>(kRendererWidth, kRendererHeight);
        } catch (const std::exception& e) {
            rt::Log::writef(rt::LogLevel::Error, "Extenda: the scene renderer could not be made: %s", e.what());
        }
    });
    return bool(_renderer);
}

KWRect<double> QVExtendaParameterHandler::getBoundsFromSceneNode(QVSceneNode* node, const QVRenderParams& params)
{
    // A drop zone filled with a clip of the host application takes its size from the clip's video
    // properties. A clip without them has an empty rectangle. All other nodes are measured in the
    // scene.
    if (HostBridge::current()->isHosted() && isImageWellMediaReelbaseMediaForSceneNode(node)) {
        const RBVideoProperties* properties = reelbaseObjectForSceneNode(node)->videoProps();
        return properties ? properties->pixelSpaceFrameBounds : KWRect<double>(0.0, 0.0, 0.0, 0.0);
    }
    return QVExtenda_GetBoundsFromSceneNode(node, params, false, nullptr, false);
}

bool QVExtendaParameterHandler::isImageWellMediaReelbaseMediaForSceneNode(QVSceneNode* node)
{
    auto* element = dynamic_cast<QVImageElement*>(node);
    // All three must hold: an image element, used as a background drop zone, with an object of the
    // host application in it.
    return element && element->isBackgroundDropZone() && reelbaseObjectForSceneNode(node) != nullptr;
}

RBAnchoredObject* QVExtendaParameterHandler::reelbaseObjectForSceneNode(QVSceneNode* node)
{
    auto* element = dynamic_cast<QVImageElement*>(node);
    RBMediaRefChannel* media = element ? element->getMediaRefChannel() : nullptr;
    return media ? media->anchoredObject() : nullptr;
}

// Builds the image source of a node for retrieval, or returns an empty pointer if the node makes
// no picture.
KWPtr<VxImageSource> QVExtendaParameterHandler::makeSourceFromSceneNode(QVSceneNode* node,
                                                                       const QVRenderParams& sourceParams)
{
    auto* image = dynamic_cast<QVImageNode*>(node);
    if (!image)
        return {};
    // Worked on as a copy, so that what the sentry below does with the parameters does not reach
    // the caller's.
    QVRenderParams params(sourceParams);
    Render360GroupAsEquirectSentry equirect(image, params);
    VxAASettings settings;
    params.getVxAASettings(&settings);
    VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), settings);
    QVRenderGraphState graphState;
    // The builder is a local, so this graph state is good only for the call that follows.
    graphState.graphBuilder = &builder;
    return image->makeImageSource(params, graphState, true);
}

double QVExtendaParameterHandler::getPixelAspectRatioFromSceneNode(QVSceneNode* node)
{
    return QVExtenda_GetPixelAspectRatioFromSceneNode(node);
}

// Leaves both outputs untouched when the node has no transform, so the caller should give them a
// starting value.
void QVExtendaParameterHandler::getLayerOffsetX(double* x, double* y, QVSceneNode* node, const QVRenderParams& params)
{
    const auto* transform = dynamic_cast<const QVTransformNode*>(node);
    if (!transform || (!x && !y))
        return;
    double tx = 0.0;
    double ty = 0.0;
    transform->getTranslation(&tx, &ty, params.getTime());
    if (x)
        *x = tx;
    if (y)
        *y = ty;
}

// The three image getters share one convention: false says the picture could not be made, while
// true with a null image says the parameter has nothing to show, as with an empty well.
bool QVExtendaParameterHandler::getBitmap(FxBitmap** bitmap, double* offsetX, double* offsetY,
                                          const FxRenderInfo& info, std::uint32_t parmId, FxTime time)
{
    FxImage* image = nullptr;
    const bool result = retrieveImage(&image, offsetX, offsetY, info, parmId, time, QVExtendaImageConverter::kBitmap);
    // Null when nothing was retrieved, and also when the image is not of the kind asked for.
    if (bitmap)
        *bitmap = dynamic_cast<FxBitmap*>(image);
    return result;
}

bool QVExtendaParameterHandler::getTexture(FxTexture** texture, double* offsetX, double* offsetY,
                                           const FxRenderInfo& info, std::uint32_t parmId, FxTime time)
{
    FxImage* image = nullptr;
    const bool result =
        retrieveImage(&image, offsetX, offsetY, info, parmId, time, QVExtendaImageConverter::kTexture);
    if (texture)
        *texture = dynamic_cast<FxTexture*>(image);
    return result;
}

namespace {

/// Marks a node whose picture this thread is making for an image parameter,
/// on the bitmap, texture and image-graph roads alike. A node already being
/// made (two filters whose image parameters name each other's layers) names
/// nothing: its picture would need itself.
class PictureRetrieval {
public:
    explicit PictureRetrieval(const QVSceneNode* node)
    {
        // Enters the node only if it is not in the list yet. When layer A's filter shows B and B's
        // filter shows A, making A leads to B and back to A; the third request is not entered and
        // gets no picture, which ends the circle.
        _entered = std::find(retrieving().begin(), retrieving().end(), node) == retrieving().end();
        if (_entered)
            retrieving().push_back(node);
    }
    ~PictureRetrieval()
    {
        // These objects live in nested scopes, so the last node in the list is this one. One that
        // was not entered added nothing and must not remove anything.
        if (_entered)
            retrieving().pop_back();
    }
    PictureRetrieval(const PictureRetrieval&) = delete;
    PictureRetrieval& operator=(const PictureRetrieval&) = delete;
    bool entered() const { return _entered; }

private:
    static std::vector<const QVSceneNode*>& retrieving()
    {
        // One list for each thread: two render threads may make the same node's picture at the
        // same time without being taken for a circle.
        thread_local std::vector<const QVSceneNode*> nodes;
        return nodes;
    }
    bool _entered = false;
};

} // namespace

// The value of an image parameter is the ID of a node in the effect's own scene, and it may change
// over time. Null covers all the cases with nothing to show: no choice, no scene, an ID that is
// gone, or a node of another kind.
QVSceneNode* QVExtendaParameterHandler::imageParameterNode(QVChannel& channel, const CMTime& t)
{
    const std::uint32_t id = channel.getValueAsUint(t);
    QVScene* owner = scene();
    if (!owner || id == 0)
        return nullptr;
    QVSceneNode* node = owner->getNode(id);
    if (!dynamic_cast<QVImageNode*>(node) && !dynamic_cast<QVElement*>(node))
        return nullptr;
    // Inside the editing application a background drop zone that holds no
    // clip of the application shows nothing; standalone it renders as any
    // element.
    if (HostBridge::current()->isHosted())
        if (auto* element = dynamic_cast<QVImageElement*>(node); element && element->isBackgroundDropZone()) {
            RBMediaRefChannel* media = element->getMediaRefChannel();
            if (!media || !media->anchoredObject())
                return nullptr;
        }
    return node;
}

// The common road of bitmaps and textures. It finds the node, copies the parameters of the running
// render, adapts them to that node and has the picture made in the colour space the plug-in wants.
// `image` is set to null early, so each later way out leaves it defined.
bool QVExtendaParameterHandler::retrieveImage(FxImage** image, double* offsetX, double* offsetY,
                                              const FxRenderInfo& info, std::uint32_t parmId, FxTime time,
                                              int imageType)
{
    // Tested before the renderer is made, so that no rendering is begun while the application is
    // closing.
    if (_appTerminating.load(std::memory_order_acquire) || !image)
        return false;
    *image = nullptr;
    if (!setupRenderer())
        return false;
    auto* channel = dynamic_cast<QVChannel*>(parameterChannel(parmId));
    if (!channel)
        return true;
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    const CMTime t = fxTimeToMediaTime(time);
    QVSceneNode* node = imageParameterNode(*channel, t);
    if (!node)
        return true;
    // The picture is made with the agent and the parameters of the render this thread is in.
    // Outside one there are none, so the request fails instead of returning an empty picture.
    if (!_base || !_threadContextManager.isRendering())
        return false;
    const PictureRetrieval retrieval(node);
    if (!retrieval.entered())
        return true;
    VxAgent* contextAgent = _threadContextManager.getAgent(*_base);
    QVRenderParams* contextParams = _threadContextManager.getRenderParams(*_base);
    if (!contextAgent || !contextParams)
        return false;
    // A copy, because the next call adapts it to the node's picture, while the running render
    // needs its own unchanged.
    QVRenderParams params(*contextParams);
    QVExtendaSharedBase::setupRenderParamsForRetrievingImage(&params, &info, node, t, _renderer.get());
    const KWColorSpaceHandle working = params.getWorkingColorSpace();

    // The node as the render sees it: at the render's resolution, in the
    // agent's own image space.
    VxAgent agent(*contextAgent);
    agent.setImageSpace(VxImageSource::kImageSpaceDefault);
    // Scales by the render's resolution in x and y, so a render at half size gets a half-size
    // picture that matches its other inputs.
    VxAgent::Matrix scale;
    scale[0][0] = params.getResolution().x;
    scale[1][1] = params.getResolution().y;
    agent.setPixelTransform(scale);
    const KWPtr<VxImageSource> source = makeSourceFromSceneNode(node, params);
    if (!source) {
        QVExtendaSharedBase::cleanupRenderParams(&params);
        return false;
    }
    const KWColorSpaceHandle space = _base->getDesiredColorSpace(t, working);
    VxAgentRequestedColorSpaceSentry colorSpace(agent, space);
    // Anything other than the texture type is treated as a bitmap.
    if (!QVExtenda_TextureAndBitmapRetriever(image, node, t, time,
                                             imageType == QVExtendaImageConverter::kTexture
                                                 ? QVExtendaImageConverter::kTexture
                                                 : QVExtendaImageConverter::kBitmap,
                                             false, false, params, agent, _threadContextManager, space,
                                             std::uint64_t(_base->getDesiredColorInfo(t)), source, hostEffect(),
                                             _base))
        return false;
    // The offsets are written only once the picture exists; on the ways out above they keep what
    // the caller put there.
    getLayerOffsetX(offsetX, offsetY, node, params);
    return true;
}

// --- Image-graph pictures of image parameters ---------------------------------------------------

bool QVExtendaParameterHandler::restrictsNimbrelImage(const QVSceneNode* node)
{
    // Names the layers whose picture size depends on their scale: special layers, cloned text and
    // groups. getNimbrelImage() treats these apart in two places.
    return QVExtenda_IsSpecialLayer(node) || QVExtenda_IsCloneTextSceneNode(node) ||
           dynamic_cast<const QVGroup*>(node) != nullptr;
}

NBRef<NBNode> QVExtendaParameterHandler::centredOnOrigin(const NBRef<NBNode>& node, const KWRect<int>& rect)
{
    return centredOnOrigin(node, KWRect<double>(rect.x, rect.y, rect.width, rect.height));
}

// Moves the middle of the rectangle to (0, 0). A rectangle at (10, 20) of 100 by 50 is shifted by
// -60 and -45. The shift sits in the last column of the first two rows.
NBRef<NBNode> QVExtendaParameterHandler::centredOnOrigin(const NBRef<NBNode>& node, const KWRect<double>& rect)
{
    KWMatrix44Tmpl<double> move;
    move(0, 3) = -(rect.x + rect.width * 0.5);
    move(1, 3) = -(rect.y + rect.height * 0.5);
    return VxNimbrel::createTransformNode(move, node, false, false, KWVector2<float>(1.0f, 1.0f), false);
}

// The image-graph counterpart of retrieveImage(). The first steps and their answers are the same,
// but the result is a graph that is evaluated later, together with its extent. The two offsets are
// not filled in.
bool QVExtendaParameterHandler::getNimbrelImage(FxNimbrelImage** image, double*, double*, const FxRenderInfo& info,
                                                std::uint32_t parmId, FxTime time)
{
    if (!image)
        return false;
    *image = nullptr;
    if (!setupRenderer() || _appTerminating.load(std::memory_order_acquire))
        return false;
    auto* channel = dynamic_cast<QVChannel*>(parameterChannel(parmId));
    if (!channel)
        return true;
    const RBPlexaEffectLock hostLock(hostEffect(), false);
    const CMTime t = fxTimeToMediaTime(time);
    QVSceneNode* node = imageParameterNode(*channel, t);
    if (!node)
        return true;
    if (!_base || !_threadContextManager.isRendering())
        return false;
    const PictureRetrieval retrieval(node);
    if (!retrieval.entered())
        return true;
    VxAgent* contextAgent = _threadContextManager.getAgent(*_base);
    QVRenderParams* contextParams = _threadContextManager.getRenderParams(*_base);
    // The agent below is built from the render's parameters, so these have to be present as well.
    if (!contextAgent || !contextParams || !contextAgent->renderParameters)
        return false;
    QVRenderParams params(*contextParams);
    QVExtendaSharedBase::setupRenderParamsForRetrievingImage(&params, &info, node, t, _renderer.get());
    // Closes the adapted parameters on each way out from here on, including the early returns and
    // the exceptions below.
    struct Cleanup {
        QVRenderParams& params;
        ~Cleanup() { QVExtendaSharedBase::cleanupRenderParams(&params); }
    } cleanup{params};

    const KWRect<double> bounds = getBoundsFromSceneNode(node, params);
    // A negative size means there is no area to show, which is an empty result and not an error.
    if (bounds.width < 0.0 || bounds.height < 0.0)
        return true;
    const KWPtr<VxImageSource> source = makeSourceFromSceneNode(node, params);
    if (!source)
        return true;

    // The object in its own pixel space, the render's support for pixel
    // transforms standing beside it while it is pulled.
    VxAgent agent(source.get(), *contextAgent->renderParameters);
    agent.setUseSourcePixelSpace(true);
    agent.setPixelTransform(*VxAgent::getIdentity());
    VxAgentRequestedColorSpaceSentry colorSpace(agent, params.getWorkingColorSpace());
    KWPtr<QVVxNbPixelTransformFixer> fixer(new QVVxNbPixelTransformFixer(contextAgent->pixelTransformSupport));
    NBRef<NBNode> graph;
    KWRect<int> boundary(0, 0, -1, -1);
    // The helper is lent to the agent for these two calls only and taken back both on success and
    // after an exception, so the later calls on the agent run without it.
    try {
        agent.pixelTransformFixer = fixer.get();
        graph = agent.getNimbrel(source.get());
        _base->getAgentBoundary(&agent, boundary);
        agent.pixelTransformFixer = nullptr;
    } catch (const KWException&) {
        agent.pixelTransformFixer = nullptr;
        return false;
    }
    const KWMatrix44Tmpl<double>& pixel = agent.pixelTransform ? *agent.pixelTransform : *VxAgent::getIdentity();
    KWRect<double> mappedExact;
    if (!pixel.transformRect(KWRect<double>(boundary.x, boundary.y, boundary.width, boundary.height), mappedExact))
        return false;
    // Rounded outward to whole pixels so that no edge is lost: x from 1.2 with a width of 3.5 ends
    // at 4.7, which becomes 1 to 5, a width of 4.
    const KWRect<int> mapped(int(std::floor(mappedExact.x)), int(std::floor(mappedExact.y)),
                             int(std::ceil(mappedExact.x + mappedExact.width) - std::floor(mappedExact.x)),
                             int(std::ceil(mappedExact.y + mappedExact.height) - std::floor(mappedExact.y)));
    // A generator such as a solid colour can have no limits. The boundary of the agent stands in
    // for them, since the plug-in needs a finite rectangle.
    bool infinite = false;
    KWRect<int> rect = agent.getDOD(&infinite);
    if (infinite)
        rect = mapped;

    // Layers and their kind are limited by their scale; the picture is made
    // again when that changed the agent.
    const bool restrict = restrictsNimbrelImage(node);
    // A true answer means that the agent's transform was changed. The graph and the rectangle made
    // before no longer fit it, so both are fetched again.
    if (QVExtenda_setPixelTransformToRestrictInputSize(agent, KWRect<double>(rect.x, rect.y, rect.width, rect.height),
                                                       restrict, nullptr)) {
        graph = agent.getNimbrel(source.get());
        rect = agent.getDOD(&infinite);
        if (infinite)
            rect = mapped;
    }
    // An empty node instead of none, so the steps below can treat the graph alike in all cases.
    if (!graph)
        graph = NBMakeRef<NBNode>();
    // Only for the layers named above and only when the render's support for pixel transforms is
    // below 3. `rect` itself is not moved with the graph.
    if (restrict && contextAgent->pixelTransformSupport < 3)
        graph = centredOnOrigin(graph, rect);

    FxImageInfo description;
    description.width = rect.width;
    description.height = rect.height;
    description.depth = params.getDepth();
    description.pixelAspect = getPixelAspectRatioFromSceneNode(node);
    // Shared, because the thread's context keeps it alive after this method has returned.
    auto made = std::make_shared<QVExtendaFxNimbrelImage>(description, graph);
    _base->finalizeImage(made.get(), node, rect, &agent, params, time, params.getWorkingColorSpace(), 0);
    // Its bounds in the object's pixels: the rectangle back through the
    // agent's pixel transform.
    KWRect<double> unmapped;
    try {
        // The transform may have no inverse; whether that shows as an exception or as a failed
        // rectangle, the answer is false, and the unfinished image goes with `made`.
        const KWMatrix44Tmpl<double> inverse = agent.getInversePixelTransform(0.0);
        if (!inverse.transformRect(KWRect<double>(rect.x, rect.y, rect.width, rect.height), unmapped))
            return false;
    } catch (const KWException&) {
        return false;
    }
    made->setBoundsRect(unmapped.x, unmapped.y, unmapped.width, unmapped.height);
    // The domain as the agent's image-graph renderer sees it; an agent
    // without one gets the processor renderer's answer.
    NBRef<NBRenderer> processor;
    NBRenderer* renderer = QVExtenda_RetrieveNBRenderer(nullptr, contextAgent);
    if (!renderer) {
        // `processor` owns the renderer made here, and `renderer` just points at it, so it has to
        // live until the domain has been read.
        processor = NBMakeRef<NBCPURenderer>();
        renderer = processor.get();
    }
    // If there is still no renderer, the rectangle is used, turned from a size into edges: (10,
    // 20) with 100 by 50 becomes 10, 20, 110, 70.
    const NBRect dod = renderer ? renderer->GetDOD(graph.get()) : NBRect{rect.x, rect.y, rect.x + rect.width,
                                                                         rect.y + rect.height};
    made->setBounds(FxRect{dod.x0, dod.y0, dod.x1, dod.y1});
    *image = made.get();
    // The plug-in gets a bare pointer. Handing the shared one to the thread's context is what
    // keeps the image valid for it after the return.
    _threadContextManager.keepImage(std::move(made));
    return true;
}
