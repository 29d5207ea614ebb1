/*
 * Keeps coloured stretches over a status text: the other setters work out a byte range and pass it
 * to setColor, which clips it and appends a run, and colorAt searches the runs from the newest
 * back.
 */
#include <Talvex/Viewer/QVInfoBarStatusText.h>

#include <algorithm>

void QVInfoBarStatusText::setColor(std::size_t start, std::size_t length, const ui::Color& color)
{
    // This test also keeps text.size() - start below from wrapping around.
    if (start >= text.size() || length == 0)
        return;
    runs.push_back({start, std::min(length, text.size() - start), color});
}

bool QVInfoBarStatusText::setColorOfFirst(const std::string& needle, const ui::Color& color, std::size_t from)
{
    if (needle.empty())
        return false;
    const std::size_t at = text.find(needle, from);
    if (at == std::string::npos)
        return false;
    setColor(at, needle.size(), color);
    return true;
}

void QVInfoBarStatusText::setColorOfLastCharacters(std::size_t n, const ui::Color& color)
{
    // For "né" and n = 1, start goes 3, 2, 1, over both bytes of é.
    std::size_t start = text.size();
    for (std::size_t counted = 0; counted < n && start > 0; ++counted) {
        // Back over continuation bytes to the start of the character.
        do
            --start;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    }
    setColor(start, text.size() - start, color);
}

const ui::Color* QVInfoBarStatusText::colorAt(std::size_t i) const
{
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        if (i >= it->start && i < it->start + it->length)
            return &it->color;
    return nullptr;
}
