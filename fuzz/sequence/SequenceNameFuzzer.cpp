// Any bytes as a list of paths, one a line, the first being the file: the
// sequence it belongs to among the others, and the frames that match it.

#include <footloom/FLSequence.h>

#include <kernwell/KWURL.h>

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start <= text.size() && paths.size() < 512) {
        const std::size_t end = text.find('\n', start);
        paths.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (paths.empty())
        return 0;
    const std::string& file = paths.front();
    const std::string name = FLSequence::getSequenceName(paths, file);
    if (!name.empty()) {
        plexafuzz::check(FLSequence::parse(file).has_value(), "a file in a sequence has a frame number");
        plexafuzz::check(FLSequence::isMatch(name, file), "the file matches the sequence it was found in");
        plexafuzz::check(name.find('[') != std::string::npos, "a sequence name holds its range");
    }
    for (const std::string& path : paths) {
        FLSequence::parse(path);
        if (!name.empty())
            FLSequence::isMatch(name, path);
    }
    return 0;
}
