#include <kernwell/KWURL.h>

namespace {

// The path without trailing separators, except that "/" stays "/".
std::u16string_view trimmed(const std::u16string& path)
{
    std::u16string_view view(path);
    while (view.size() > 1 && view.back() == u'/')
        view.remove_suffix(1);
    return view;
}

} // namespace

KWString KWURL::getFilename() const
{
    const std::u16string_view path = trimmed(_path.utf16());
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return KWString::fromUTF16(path);
    if (path.size() == 1)
        return KWString();
    return KWString::fromUTF16(path.substr(slash + 1));
}

KWURL KWURL::getContainingFolder() const
{
    const std::u16string_view path = trimmed(_path.utf16());
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos || path.size() == 1)
        return KWURL();
    if (slash == 0)
        return KWURL(KWString("/"));
    return KWURL(KWString::fromUTF16(path.substr(0, slash)));
}
