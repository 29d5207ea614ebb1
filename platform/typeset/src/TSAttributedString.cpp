/*
 * Keeps a UTF-16 text together with its styling in two forms: arrays with one entry per code unit
 * for fonts and kerns, and for the other attributes a map per name from a span's start to its end
 * and value. The editing methods first clip their range to the text, so the code after that can
 * index freely. Setting an attribute clears the range before inserting, which keeps the spans of
 * one name from overlapping; lookup, removal and deletion rely on that. Deletion shortens the text
 * and its arrays together and moves the spans to match.
 */
#include <typeset/TSAttributedString.h>

#include <algorithm>
#include <iterator>
#include <type_traits>

TSAttributedString::TSAttributedString(std::u16string text)
{
    setText(std::move(text));
}

void TSAttributedString::setText(std::u16string text)
{
    // Everything tied to the old text goes with it, since old offsets mean nothing in the new one.
    // Font index -1 stands for "no font set".
    _text = std::move(text);
    _fonts.clear();
    _fontIndex.assign(_text.size(), -1);
    _kern.assign(_text.size(), 0.0);
    _kernSet.assign(_text.size(), 0);
    _paragraph.reset();
    _verticalForms = false;
    _orientation = 0;
    _ligatures = 1;
    _attributes.clear();
}

TSRange TSAttributedString::clip(TSRange range) const
{
    const std::int64_t n = length();
    // The two ends are clamped separately, so the part outside the text is lost rather than
    // shifted: in a text of 10 units {-2, 5} becomes {0, 3} and {8, 5} becomes {8, 2}. A negative
    // length counts as 0.
    const std::int64_t start = std::clamp<std::int64_t>(range.location, 0, n);
    const std::int64_t end = std::clamp<std::int64_t>(range.location + std::max<std::int64_t>(range.length, 0), 0, n);
    return {start, std::max<std::int64_t>(end - start, 0)};
}

void TSAttributedString::setFont(TSRange range, const TSFontAttribute& font)
{
    range = clip(range);
    if (range.length == 0)
        return;
    // Equal fonts share one table entry, so comparing indices is enough to compare fonts.
    auto found = std::find(_fonts.begin(), _fonts.end(), font);
    std::int16_t index = 0;
    if (found == _fonts.end()) {
        // Indices are 16-bit and signed, with -1 taken, so the table stops at 32767 fonts; a
        // further new font leaves the range as it was.
        if (_fonts.size() >= 0x7fff)
            return;
        _fonts.push_back(font);
        index = static_cast<std::int16_t>(_fonts.size() - 1);
    } else {
        index = static_cast<std::int16_t>(found - _fonts.begin());
    }
    std::fill(_fontIndex.begin() + range.location, _fontIndex.begin() + range.end(), index);
}

int TSAttributedString::fontIndexAt(std::int64_t index) const
{
    if (index < 0 || index >= length())
        return -1;
    return _fontIndex[static_cast<std::size_t>(index)];
}

// The pointer leads into the font table, so it must not be kept across setText, which empties that
// table.
const TSFontAttribute* TSAttributedString::fontAt(std::int64_t index) const
{
    const int i = fontIndexAt(index);
    return i < 0 ? nullptr : &_fonts[static_cast<std::size_t>(i)];
}

TSRange TSAttributedString::effectiveFontRange(std::int64_t index) const
{
    if (index < 0 || index >= length())
        return {index, 0};
    // Units without a font share index -1 and so form runs of their own. The scan goes unit by
    // unit in both directions, so its cost grows with the length of the run.
    const int font = fontIndexAt(index);
    std::int64_t start = index;
    while (start > 0 && fontIndexAt(start - 1) == font)
        --start;
    std::int64_t end = index + 1;
    while (end < length() && fontIndexAt(end) == font)
        ++end;
    return {start, end - start};
}

void TSAttributedString::setKern(TSRange range, double kern)
{
    range = clip(range);
    for (std::int64_t i = range.location; i < range.end(); ++i) {
        _kern[static_cast<std::size_t>(i)] = kern;
        // The flag is kept apart from the value so that an explicit kern of 0 can be told from no
        // kern at all.
        _kernSet[static_cast<std::size_t>(i)] = 1;
    }
}

void TSAttributedString::clearKern(TSRange range)
{
    range = clip(range);
    for (std::int64_t i = range.location; i < range.end(); ++i) {
        _kern[static_cast<std::size_t>(i)] = 0.0;
        _kernSet[static_cast<std::size_t>(i)] = 0;
    }
}

double TSAttributedString::kernAt(std::int64_t index) const
{
    if (index < 0 || index >= length())
        return 0.0;
    return _kern[static_cast<std::size_t>(index)];
}

bool TSAttributedString::hasKern(std::int64_t index) const
{
    if (index < 0 || index >= length())
        return false;
    return _kernSet[static_cast<std::size_t>(index)] != 0;
}

TSAttributedString TSAttributedString::substring(TSRange range) const
{
    range = clip(range);
    TSAttributedString out(_text.substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length)));
    for (std::int64_t i = 0; i < range.length; ++i) {
        const std::int64_t from = range.location + i;
        // Going through setFont gives the copy its own font table, holding just the fonts used in
        // the range; its indices may differ from this string's.
        if (const TSFontAttribute* font = fontAt(from))
            out.setFont({i, 1}, *font);
        if (hasKern(from))
            out.setKern({i, 1}, kernAt(from));
    }
    out._paragraph = _paragraph;
    out._verticalForms = _verticalForms;
    out._orientation = _orientation;
    out._ligatures = _ligatures;
    for (const auto& [name, spans] : _attributes)
        for (const auto& [start, span] : spans) {
            // Cuts the span to the range and rebases it: a span over [2, 8) seen from {5, 10}
            // gives from 5 and to 8, stored as {0, 3}.
            const std::int64_t from = std::max(start, range.location);
            const std::int64_t to = std::min(span.end, range.end());
            if (from < to)
                out.setAttribute(name, {from - range.location, to - from}, span.value);
        }
    return out;
}

bool TSAttributeValuesEqual(const TSAttributeValue& a, const TSAttributeValue& b)
{
    // Both must hold the same alternative, or std::get below would throw.
    if (a.index() != b.index() || std::holds_alternative<std::any>(a))
        return false;
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // std::visit compiles this lambda for each alternative and std::any has no ==, so the
            // branch must exist although the check above already returned for such values.
            if constexpr (std::is_same_v<T, std::any>)
                return false;
            else
                return x == std::get<T>(b);
        },
        a);
}

void TSAttributedString::removeAttribute(const std::string& name, TSRange range)
{
    range = clip(range);
    auto found = _attributes.find(name);
    if (range.length == 0 || found == _attributes.end())
        return;
    auto& spans = found->second;
    // Split the span that reaches into the range from before it.
    auto it = spans.lower_bound(range.location);
    // Spans do not overlap, so just the nearest earlier one can reach into the range. Removing {3,
    // 4} from a span over [0, 10) leaves [0, 3) and [7, 10).
    if (it != spans.begin()) {
        auto before = std::prev(it);
        if (before->second.end > range.location) {
            // Copied before the end is cut, because the tail still needs the old end.
            Span tail = before->second;
            before->second.end = range.location;
            if (tail.end > range.end())
                spans.emplace(range.end(), tail);
        }
    }
    it = spans.lower_bound(range.location);
    while (it != spans.end() && it->first < range.end()) {
        // This span starts inside the range and runs past it. The start is the map key, so the
        // rest is inserted anew at the range's end; no later span can start inside the range, so
        // the loop stops.
        if (it->second.end > range.end()) {
            Span tail = it->second;
            spans.erase(it);
            spans.emplace(range.end(), tail);
            break;
        }
        it = spans.erase(it);
    }
    // A name without spans is dropped, so attributeNames lists just names that still cover some
    // text.
    if (spans.empty())
        _attributes.erase(found);
}

void TSAttributedString::setAttribute(const std::string& name, TSRange range, TSAttributeValue value)
{
    range = clip(range);
    if (range.length == 0)
        return;
    // Without this, emplace would keep an existing span with the same start and ignore the new
    // value. Equal neighbours are not merged here; attributeAt joins them when reading.
    removeAttribute(name, range);
    _attributes[name].emplace(range.location, Span{range.end(), std::move(value)});
}

const TSAttributeValue* TSAttributedString::attributeAt(const std::string& name, std::int64_t index,
                                                        TSRange* effective, TSRange limit) const
{
    const TSRange bounds = clip(limit);
    if (effective)
        *effective = {index, 0};
    if (index < 0 || index >= length())
        return nullptr;
    const auto found = _attributes.find(name);
    const std::map<std::int64_t, Span>* spans = found == _attributes.end() ? nullptr : &found->second;
    const TSAttributeValue* value = nullptr;
    std::map<std::int64_t, Span>::const_iterator at;
    if (spans) {
        // Stepping back from the first span after index gives the last one starting at or before
        // it; the end check tells whether it covers index or index lies in a gap.
        at = spans->upper_bound(index);
        if (at != spans->begin()) {
            --at;
            if (at->second.end > index)
                value = &at->second.value;
        }
    }
    if (!effective)
        return value;
    std::int64_t start = index;
    std::int64_t end = index + 1;
    // A name that is not used has one gap, the whole limit.
    if (!spans) {
        start = bounds.location;
        end = bounds.end();
    } else if (value) {
        // Widen over neighbouring spans of an equal value that touch.
        start = at->first;
        end = at->second.end;
        for (auto left = at; left != spans->begin();) {
            auto previous = std::prev(left);
            if (previous->second.end != start || !TSAttributeValuesEqual(previous->second.value, *value))
                break;
            start = previous->first;
            left = previous;
        }
        for (auto right = std::next(at); right != spans->end() && right->first == end &&
                                         TSAttributeValuesEqual(right->second.value, *value);
             ++right)
            end = right->second.end;
    } else {
        // The gap between the spans around index.
        auto next = spans->upper_bound(index);
        // With spans over [0, 2) and [6, 9), index 4 gets the gap {2, 4}.
        end = next == spans->end() ? length() : next->first;
        start = 0;
        if (next != spans->begin())
            start = std::prev(next)->second.end;
    }
    // The limit is applied after widening. When it misses the run the length becomes 0: a run [2,
    // 5) with limit {6, 4} gives {6, 0}.
    start = std::max(start, bounds.location);
    end = std::min(end, bounds.end());
    *effective = {start, std::max<std::int64_t>(end - start, 0)};
    return value;
}

void TSAttributedString::deleteCharacters(TSRange range)
{
    range = clip(range);
    if (range.length == 0)
        return;
    const auto from = static_cast<std::size_t>(range.location);
    const auto to = static_cast<std::size_t>(range.end());
    _text.erase(from, to - from);
    // These arrays must stay as long as the text, because the accessors check an index against the
    // text's length alone.
    _fontIndex.erase(_fontIndex.begin() + static_cast<std::ptrdiff_t>(from),
                     _fontIndex.begin() + static_cast<std::ptrdiff_t>(to));
    _kern.erase(_kern.begin() + static_cast<std::ptrdiff_t>(from), _kern.begin() + static_cast<std::ptrdiff_t>(to));
    _kernSet.erase(_kernSet.begin() + static_cast<std::ptrdiff_t>(from),
                   _kernSet.begin() + static_cast<std::ptrdiff_t>(to));
    const std::int64_t n = range.length;
    for (auto& [name, spans] : _attributes) {
        std::map<std::int64_t, Span> moved;
        for (auto& [start, span] : spans) {
            // Each end point inside the range goes to its start; after it, back by n.
            const auto shift = [&](std::int64_t x) {
                return x <= range.location ? x : x >= range.end() ? x - n : range.location;
            };
            // Deleting {3, 4} turns a span over [5, 9) into [3, 5), while one over [4, 6) shrinks
            // to nothing. Dropping such empty spans also keeps them from taking the start key of a
            // span that survives.
            const std::int64_t s = shift(start);
            const std::int64_t e = shift(span.end);
            if (e > s)
                moved.emplace(s, Span{e, std::move(span.value)});
        }
        spans = std::move(moved);
    }
    std::erase_if(_attributes, [](const auto& entry) { return entry.second.empty(); });
}

std::vector<std::string> TSAttributedString::attributeNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : _attributes)
        names.push_back(entry.first);
    return names;
}
