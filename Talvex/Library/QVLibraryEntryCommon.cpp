#include <Talvex/Library/QVLibraryEntryCommon.h>

std::string QVLibraryEntryCommon::descriptionPart(std::size_t index) const
{
    const std::string& text = _description;
    std::size_t start = 0;
    for (std::size_t part = 0;; ++part) {
        const std::size_t end = text.find('\n', start);
        if (part == index)
            return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}
