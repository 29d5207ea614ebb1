#include <typeset/TSAttributedString.h>

#include <algorithm>

TSAttributedString::TSAttributedString(std::u16string text)
{
    setText(std::move(text));
}

void TSAttributedString::setText(std::u16string text)
{
    _text = std::move(text);
    _fonts.clear();
    _fontIndex.assign(_text.size(), -1);
    _kern.assign(_text.size(), 0.0);
    _kernSet.assign(_text.size(), 0);
    _paragraph.reset();
    _verticalForms = false;
    _orientation = 0;
    _ligatures = 1;
}

TSRange TSAttributedString::clip(TSRange range) const
{
    const std::int64_t n = length();
    const std::int64_t start = std::clamp<std::int64_t>(range.location, 0, n);
    const std::int64_t end = std::clamp<std::int64_t>(range.location + std::max<std::int64_t>(range.length, 0), 0, n);
    return {start, std::max<std::int64_t>(end - start, 0)};
}

void TSAttributedString::setFont(TSRange range, const TSFontAttribute& font)
{
    range = clip(range);
    if (range.length == 0)
        return;
    auto found = std::find(_fonts.begin(), _fonts.end(), font);
    std::int16_t index = 0;
    if (found == _fonts.end()) {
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

const TSFontAttribute* TSAttributedString::fontAt(std::int64_t index) const
{
    const int i = fontIndexAt(index);
    return i < 0 ? nullptr : &_fonts[static_cast<std::size_t>(i)];
}

TSRange TSAttributedString::effectiveFontRange(std::int64_t index) const
{
    if (index < 0 || index >= length())
        return {index, 0};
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
        if (const TSFontAttribute* font = fontAt(from))
            out.setFont({i, 1}, *font);
        if (hasKern(from))
            out.setKern({i, 1}, kernAt(from));
    }
    out._paragraph = _paragraph;
    out._verticalForms = _verticalForms;
    out._orientation = _orientation;
    out._ligatures = _ligatures;
    return out;
}
