#pragma once

// What the text render samples' tests share around their independent
// references: repository paths, running plexa with its standard error kept,
// PNG pictures as 8-bit RGB, the sRGB curves, and the font file fontconfig
// gives a PostScript name. Test-only.

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace textreference {

inline std::string repoPath(const std::string& relative)
{
    return std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR "/../../").append(relative)).lexically_normal().string();
}

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Runs a shell command; its standard error goes to `errors` when given.
/// The exit status, or −1 when it did not exit.
inline int run(const std::string& command, std::string* errors)
{
    const std::string errorsFile =
        (std::filesystem::temp_directory_path() / ("plexa-text-stderr-" + std::to_string(::getpid()))).string();
    const int status = std::system((command + " 2>'" + errorsFile + "'").c_str());
    if (errors)
        *errors = readText(errorsFile);
    std::remove(errorsFile.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline double toLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
inline double toSRGB(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

/// An 8-bit RGB picture, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<int> rgb;
    int at(int x, int y, int c) const { return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c]; }
};

/// A PNG file's colour channels; an empty picture when it does not read.
inline Picture readPicture(const std::string& path)
{
    Picture p;
    const std::shared_ptr<KWBitmap> bitmap = KWImageIO::readPNG(KWURL(KWString(path)));
    if (!bitmap)
        return p;
    p.width = bitmap->getWidth();
    p.height = bitmap->getHeight();
    const int channels = bitmap->getBytesPerRow() / std::max(1, p.width) >= 4 ? 4 : 3;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c)
                p.rgb.push_back(bitmap->getRowAddress(y)[x * channels + c]);
    return p;
}

/// The font file fontconfig gives a PostScript name (OpenType files first,
/// as the shaper reads them), with its face index; an empty path when there
/// is none.
inline std::pair<std::string, int> fontFile(const std::string& postScriptName)
{
    std::pair<std::string, int> found{"", 0};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        const std::string path = reinterpret_cast<const char*>(file);
        const bool type1 = path.size() > 3 && (path.ends_with(".t1") || path.ends_with(".pfb"));
        if (found.first.empty() || !type1)
            found = {path, index};
        if (!type1)
            break;
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

/// The sample's XML with every generated identifier replaced by "#n", n its
/// order of first appearance, so two writes of one model compare equal. A
/// parameter's value or default that names one of those objects (a texture's
/// image layer, a media reference) is an identifier too; any other number is
/// kept.
inline std::string withIDsByOrder(const std::string& xml)
{
    const std::regex named("(?:id|style)=\"([0-9]{5,})\"");
    std::set<std::string> ids;
    for (std::sregex_iterator it(xml.begin(), xml.end(), named), end; it != end; ++it)
        ids.insert((*it)[1].str());
    std::map<std::string, std::size_t> order;
    std::string out;
    const std::regex number(
        "(?:id|style)=\"([0-9]{5,})\"|<(?:currentObject|activeLayer)>([0-9]{5,})<|(?:value|default)=\"([0-9]{5,})\"");
    auto at = xml.cbegin();
    for (std::sregex_iterator it(xml.begin(), xml.end(), number), end; it != end; ++it) {
        const auto& digits = (*it)[1].matched ? (*it)[1] : (*it)[2].matched ? (*it)[2] : (*it)[3];
        if ((*it)[3].matched && !ids.count(digits.str()))
            continue;
        out.append(at, digits.first);
        const auto [entry, added] = order.emplace(digits.str(), order.size());
        out += "#" + std::to_string(entry->second);
        at = digits.second;
    }
    out.append(at, xml.cend());
    return out;
}

/// The sample at `path` against the one the model makes now (`made`): with
/// PLEXA_UPDATE_SAMPLES set it is written instead; otherwise the committed
/// file must hold the same model, its generated identifiers aside. Answers
/// whether the sample was written.
inline bool checkCommittedSample(const std::string& made, const std::string& path)
{
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << made;
        return true;
    }
    const std::string committed = readText(path);
    EXPECT_FALSE(committed.empty()) << "make it with PLEXA_UPDATE_SAMPLES=1";
    if (!committed.empty()) {
        EXPECT_EQ(withIDsByOrder(made), withIDsByOrder(committed));
    }
    return false;
}

/// Whether two pictures agree: no channel apart by more than largest/255 and
/// at most share of the pixels apart by more than 2/255.
inline ::testing::AssertionResult agree(const Picture& a, const Picture& b, int largest, double share)
{
    if (a.width != b.width || a.height != b.height || a.rgb.empty())
        return ::testing::AssertionFailure() << "sizes differ";
    int worst = 0;
    std::size_t far = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        int w = 0;
        for (int c = 0; c < 3; ++c)
            w = std::max(w, std::abs(a.rgb[i + c] - b.rgb[i + c]));
        worst = std::max(worst, w);
        far += w > 2;
    }
    const double s = static_cast<double>(far) / static_cast<double>(a.rgb.size() / 3);
    if (worst <= largest && s <= share)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "largest difference " << worst << "/255, " << s * 100
                                         << " % of the pixels beyond 2/255";
}

} // namespace textreference
