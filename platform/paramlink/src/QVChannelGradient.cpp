/*
 * Holds a gradient as two separate lists of stops, one for colour and one for opacity, and samples
 * them into RGBA floats. The setters keep both lists sorted, within 0 to 1 and free of NaN, and
 * the sampling depends on that order. In files each list is one text attribute, and reading sends
 * the parsed stops through the same setters. The stops are also fed to both hashes, so a new field
 * in a stop has to be added to sampling, hashing, writing and parsing together.
 */
#include <paramlink/QVChannelGradient.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWString.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

const KWUUID QVChannelGradient::kFactoryID = QVFactoryIDs::kChannelGradient;
const KWUUID QVChannelGradient::kFactoryParentID = QVFactoryIDs::kCompoundChannel;

QVChannelFactory* getQVChannelGradient_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelGradient>::getInstance();
}

namespace {

// The gradient's own attributes of the "parameter" element. Saved in project
// files: names and numbers are frozen (apart from the folder's 130).
constexpr std::uint32_t kColorStopsAttribute = 131;
constexpr std::uint32_t kOpacityStopsAttribute = 132;

const KWScope kGradientAttributeScope[] = {
    {"colorStops", kQVChannelScopeParameter, kColorStopsAttribute},
    {"opacityStops", kQVChannelScopeParameter, kOpacityStopsAttribute},
    {nullptr, 0, 0},
};

// Shortest text that reads back to the same double.
void appendNumber(std::string& out, double v)
{
    // The shortest form of a double needs at most 24 characters, so 32 always suffice and the
    // result needs no error check.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    // to_chars writes no terminating zero, so the length comes from the returned pointer.
    out.append(buffer, result.ptr);
}

// "p r g b;p r g b" (or "p a;..." with two numbers a stop). A stop whose
// numbers do not all read is dropped.
template <std::size_t N>
std::vector<std::array<double, N>> parseStops(const std::string& text)
{
    std::vector<std::array<double, N>> stops;
    std::size_t begin = 0;
    // The equals sign gives empty text one pass, whose empty piece is then dropped. After the last
    // piece begin is size + 1, which ends the loop.
    while (begin <= text.size()) {
        std::size_t end = text.find(';', begin);
        if (end == std::string::npos)
            end = text.size();
        const char* p = text.data() + begin;
        const char* last = text.data() + end;
        std::array<double, N> values{};
        std::size_t read = 0;
        while (read < N) {
            // from_chars does not skip leading spaces itself.
            while (p < last && *p == ' ')
                ++p;
            auto result = std::from_chars(p, last, values[read]);
            if (result.ec != std::errc())
                break;
            p = result.ptr;
            ++read;
        }
        while (p < last && *p == ' ')
            ++p;
        // Both tests are needed: too few numbers fail the first and leftover text the second. With
        // N of 2, "0 1;0.5 x;1 0 3" yields only the stop 0 1.
        if (read == N && p == last)
            stops.push_back(values);
        begin = end + 1;
    }
    return stops;
}

template <class Stop, class Value>
void sampleStops(const std::vector<Stop>& stops, double x, Value value, float* out)
{
    // The first stop beyond x; the stop before it is at or before x.
    auto after = std::upper_bound(stops.begin(), stops.end(), x,
                                  [](double p, const Stop& s) { return p < s.position; });
    if (after == stops.begin()) {
        // Before the first stop its value is held: the same stop is passed twice with full weight.
        // Past the last stop works the same way.
        value(*after, 1.0, *after, out);
        return;
    }
    auto before = after - 1;
    if (after == stops.end()) {
        value(*before, 1.0, *before, out);
        return;
    }
    const double span = after->position - before->position;
    const double f = span > 0.0 ? (x - before->position) / span : 1.0;
    value(*before, 1.0 - f, *after, out);
}

} // namespace

QVChannelGradient::QVChannelGradient(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                     std::uint64_t flags)
    : QVCompoundChannel(getQVChannelGradient_FactoryBase(), name, parent, id, flags)
{
}

QVChannelGradient::QVChannelGradient(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                     std::uint32_t id, std::uint64_t flags)
    : QVCompoundChannel(factory, name, parent, id, flags)
{
}

QVChannelGradient::QVChannelGradient(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVCompoundChannel(factory, name, id)
{
}

QVChannelGradient::QVChannelGradient(const QVChannelGradient& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent), _colorStops(other._colorStops), _opacityStops(other._opacityStops)
{
}

QVChannelGradient::~QVChannelGradient() = default;

// The stops follow only if the base class accepted other. A source that is not a gradient leaves
// them as they are.
bool QVChannelGradient::assign(const QVChannelBase* other)
{
    const bool result = QVCompoundChannel::assign(other);
    if (const auto* gradient = dynamic_cast<const QVChannelGradient*>(other); result && gradient && gradient != this) {
        _colorStops = gradient->_colorStops;
        _opacityStops = gradient->_opacityStops;
    }
    return result;
}

// Unlike assign, the stops are taken from another gradient whatever the base class returns.
bool QVChannelGradient::copy(const QVChannelBase* other, bool copyID)
{
    const bool result = QVCompoundChannel::copy(other, copyID);
    if (const auto* gradient = dynamic_cast<const QVChannelGradient*>(other); gradient && gradient != this) {
        _colorStops = gradient->_colorStops;
        _opacityStops = gradient->_opacityStops;
    }
    return result;
}

QVChannelBase* QVChannelGradient::clone() const { return new QVChannelGradient(*this, nullptr); }

// Establishes what sampleStops relies on. Positions are clamped, so -0.2 becomes 0 and 1.5 becomes
// 1, but colour values are not limited.
void QVChannelGradient::setColorStops(std::vector<ColorStop> stops)
{
    // NaN must go before the sort: it compares false with everything, which breaks the ordering
    // std::stable_sort requires.
    std::erase_if(stops, [](const ColorStop& s) {
        return std::isnan(s.position) || std::isnan(s.red) || std::isnan(s.green) || std::isnan(s.blue);
    });
    for (ColorStop& s : stops)
        s.position = std::clamp(s.position, 0.0, 1.0);
    // Stable, so stops at the same position, including those that clamping brought together, keep
    // the order given; that order decides which colour lies on which side of a hard edge.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const ColorStop& a, const ColorStop& b) { return a.position < b.position; });
    _colorStops = std::move(stops);
}

// Follows the same rules as setColorStops; alpha, like the colours, is not clamped.
void QVChannelGradient::setOpacityStops(std::vector<OpacityStop> stops)
{
    std::erase_if(stops, [](const OpacityStop& s) { return std::isnan(s.position) || std::isnan(s.alpha); });
    for (OpacityStop& s : stops)
        s.position = std::clamp(s.position, 0.0, 1.0);
    std::stable_sort(stops.begin(), stops.end(),
                     [](const OpacityStop& a, const OpacityStop& b) { return a.position < b.position; });
    _opacityStops = std::move(stops);
}

// Writes count samples of four floats, so out must have room for 4 * count. A null out or a count
// below 1 writes nothing.
void QVChannelGradient::getGradient(const CMTime& /*t*/, int format, const KWColorSpaceHandle& /*space*/, float* out,
                                    int count) const
{
    if (!out || count < 1)
        return;
    for (int i = 0; i < count; ++i) {
        // Samples include both ends: a count of 5 gives 0, 0.25, 0.5, 0.75 and 1. A single sample
        // is taken at 0, which also avoids dividing by zero.
        const double x = count > 1 ? double(i) / double(count - 1) : 0.0;
        float* sample = out + 4 * std::size_t(i);
        // Opaque black is the start value, and an empty list leaves its part of it: without colour
        // stops the sample is black, without opacity stops it is opaque.
        sample[0] = sample[1] = sample[2] = 0.0f;
        sample[3] = 1.0f;
        if (!_colorStops.empty())
            sampleStops(_colorStops, x,
                        [](const ColorStop& a, double wa, const ColorStop& b, float* o) {
                            const double wb = 1.0 - wa;
                            o[0] = float(a.red * wa + b.red * wb);
                            o[1] = float(a.green * wa + b.green * wb);
                            o[2] = float(a.blue * wa + b.blue * wb);
                        },
                        sample);
        // Sampled apart from the colours, as the two lists may differ in length and positions.
        // This callback writes only the alpha, the other only the colours.
        if (!_opacityStops.empty())
            sampleStops(_opacityStops, x,
                        [](const OpacityStop& a, double wa, const OpacityStop& b, float* o) {
                            o[3] = float(a.alpha * wa + b.alpha * (1.0 - wa));
                        },
                        sample);
        // Has to come last because it needs the final alpha: red 0.8 at alpha 0.5 becomes 0.4.
        if (format == kFormatPremultiplied)
            for (int c = 0; c < 3; ++c)
                sample[c] *= sample[3];
    }
}

// Covers the format, count, colour space and both lists of stops, so a change to one of them gives
// a new hash input.
KWHash128 QVChannelGradient::getGradientHash(const CMTime& /*t*/, int format, const KWColorSpaceHandle& space,
                                             int count) const
{
    // The stops are not animated: the samples do not depend on the time.
    KWHashWriteStream stream;
    stream.writeValue(std::int32_t(format));
    stream.writeValue(std::int32_t(count));
    const KWHash128 spaceHash = space.getMD5();
    stream.writeValue(spaceHash.getString());
    for (const ColorStop& s : _colorStops) {
        stream.writeValue(s.position);
        stream.writeValue(s.red);
        stream.writeValue(s.green);
        stream.writeValue(s.blue);
    }
    // Separates the two lists, so that the point where the colours end is part of the hash as
    // well.
    stream.writeValue(std::uint32_t(0xFFFFFFFFu));
    for (const OpacityStop& s : _opacityStops) {
        stream.writeValue(s.position);
        stream.writeValue(s.alpha);
    }
    return stream.getHash();
}

void QVChannelGradient::calcHashForState(KWSerializerWriteStream& stream, const CMTime& t)
{
    // Tested here as well, since a return inside the base call would not keep the stops below out
    // of the hash.
    if (testFlag(kQVChannelFlagNotHashed))
        return;
    QVCompoundChannel::calcHashForState(stream, t);
    for (const ColorStop& s : _colorStops) {
        stream.writeValue(s.position);
        stream.writeValue(s.red);
        stream.writeValue(s.green);
        stream.writeValue(s.blue);
    }
    // The same separator between the lists as in getGradientHash.
    stream.writeValue(std::uint32_t(0xFFFFFFFFu));
    for (const OpacityStop& s : _opacityStops) {
        stream.writeValue(s.position);
        stream.writeValue(s.alpha);
    }
}

// Turns each list into one text: a stop at 0.5 with red 1, green 0.25 and blue 0 becomes "0.5 1
// 0.25 0". An empty list is still written, as empty text, so that reading it back clears the
// stops.
void QVChannelGradient::writeAttributes(KWSerializerWriteStream& stream)
{
    QVCompoundChannel::writeAttributes(stream);
    std::string colors;
    for (const ColorStop& s : _colorStops) {
        if (!colors.empty())
            colors += ';';
        appendNumber(colors, s.position);
        // The floats are widened to double for writing, so 0.1f appears as 0.10000000149011612 and
        // reads back as the same float.
        for (float c : {s.red, s.green, s.blue}) {
            colors += ' ';
            appendNumber(colors, c);
        }
    }
    std::string opacities;
    for (const OpacityStop& s : _opacityStops) {
        if (!opacities.empty())
            opacities += ';';
        appendNumber(opacities, s.position);
        opacities += ' ';
        appendNumber(opacities, s.alpha);
    }
    // A hash stream gets the same texts as a file but by number alone, without the scope.
    if (KWHashWriteStream* hash = stream.asHashWriteStream()) {
        hash->writeAttribute(kColorStopsAttribute, colors.c_str());
        hash->writeAttribute(kOpacityStopsAttribute, opacities.c_str());
        return;
    }
    stream.pushScope(kGradientAttributeScope);
    stream.writeAttribute(kColorStopsAttribute, colors.c_str());
    stream.writeAttribute(kOpacityStopsAttribute, opacities.c_str());
    stream.popScope();
}

// An attribute that is not found leaves its list unchanged, and each list is handled on its own.
void QVChannelGradient::readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element)
{
    QVCompoundChannel::readAttributes(stream, element);
    // Needed before the lookups by number, and popped at the end, unlike the folder's scope, which
    // stays for the rest of the element.
    stream.pushScope(kGradientAttributeScope);
    if (const std::string* text = stream.findAttribute(element, kColorStopsAttribute)) {
        std::vector<ColorStop> stops;
        for (const auto& v : parseStops<4>(*text))
            stops.push_back({v[0], float(v[1]), float(v[2]), float(v[3])});
        // Goes through the setter because the file may hold stops out of order or out of range,
        // and from_chars also accepts "nan".
        setColorStops(std::move(stops));
    }
    if (const std::string* text = stream.findAttribute(element, kOpacityStopsAttribute)) {
        std::vector<OpacityStop> stops;
        for (const auto& v : parseStops<2>(*text))
            stops.push_back({v[0], float(v[1])});
        setOpacityStops(std::move(stops));
    }
    stream.popScope();
}
