#pragma once

// Small ICC version 2 display profiles written byte by byte, so that tests
// have profiles that come from no code under test: matrix-and-curves RGB
// profiles and grey profiles with pure power curves ('para' type 0) or short
// tables ('curv'), under a D50 white as the profile connection space has it.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace iccfixture {

/// A tone curve tag: a power curve when `table` is empty, else the table
/// (16-bit entries over 0 to 1).
struct Curve {
    double gamma = 1.0;
    std::vector<std::uint16_t> table;
};

struct XYZ {
    double x, y, z;
};

/// The Rec. 709 (sRGB) colorants adapted from D65 to D50 by Bradford, as the
/// published sRGB profiles give them.
inline constexpr XYZ kRec709Red = {0.4360747, 0.2225045, 0.0139322};
inline constexpr XYZ kRec709Green = {0.3850649, 0.7168786, 0.0971045};
inline constexpr XYZ kRec709Blue = {0.1430804, 0.0606169, 0.7141733};
inline constexpr XYZ kD50 = {0.9642, 1.0, 0.8249};

class Writer {
public:
    void be32(std::uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            bytes.push_back(static_cast<unsigned char>(v >> s));
    }
    void be16(std::uint16_t v)
    {
        bytes.push_back(static_cast<unsigned char>(v >> 8));
        bytes.push_back(static_cast<unsigned char>(v));
    }
    void sig(const char* s)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(s[i]));
    }
    void s15(double v) { be32(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 65536.0)))); }
    void pad()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    std::vector<unsigned char> bytes;
};

inline std::vector<unsigned char> xyzTag(const XYZ& v)
{
    Writer w;
    w.sig("XYZ ");
    w.be32(0);
    w.s15(v.x);
    w.s15(v.y);
    w.s15(v.z);
    return w.bytes;
}

inline std::vector<unsigned char> curveTag(const Curve& c)
{
    Writer w;
    if (c.table.empty()) {
        w.sig("para");
        w.be32(0);
        w.be16(0); // Y = X^g
        w.be16(0);
        w.s15(c.gamma);
    } else {
        w.sig("curv");
        w.be32(0);
        w.be32(static_cast<std::uint32_t>(c.table.size()));
        for (std::uint16_t e : c.table)
            w.be16(e);
    }
    w.pad();
    return w.bytes;
}

inline std::vector<unsigned char> descTag(const std::string& text)
{
    Writer w;
    w.sig("desc");
    w.be32(0);
    w.be32(static_cast<std::uint32_t>(text.size() + 1));
    w.bytes.insert(w.bytes.end(), text.begin(), text.end());
    w.bytes.push_back(0);
    w.be32(0); // Unicode language
    w.be32(0); // Unicode count
    w.be16(0); // ScriptCode code
    w.bytes.push_back(0);
    w.bytes.insert(w.bytes.end(), 67, 0);
    w.pad();
    return w.bytes;
}

/// A whole profile of the given colour space ("RGB " or "GRAY") and tags.
inline std::vector<unsigned char> profile(const char* space,
    const std::vector<std::pair<const char*, std::vector<unsigned char>>>& tags)
{
    Writer body;
    std::vector<std::uint32_t> offsets;
    const std::uint32_t start = 128 + 4 + 12 * static_cast<std::uint32_t>(tags.size());
    for (const auto& t : tags) {
        offsets.push_back(start + static_cast<std::uint32_t>(body.bytes.size()));
        body.bytes.insert(body.bytes.end(), t.second.begin(), t.second.end());
        body.pad();
    }
    Writer w;
    w.be32(start + static_cast<std::uint32_t>(body.bytes.size()));
    w.be32(0);          // CMM
    w.be32(0x02100000); // version 2.1
    w.sig("mntr");
    w.sig(space);
    w.sig("XYZ ");
    w.bytes.insert(w.bytes.end(), 12, 0); // date
    w.sig("acsp");
    w.bytes.insert(w.bytes.end(), 24, 0); // platform, flags, maker, model, attributes
    w.be32(0);                            // perceptual intent
    w.s15(kD50.x);
    w.s15(kD50.y);
    w.s15(kD50.z);
    w.bytes.insert(w.bytes.end(), 48, 0); // creator, ID, reserved
    w.be32(static_cast<std::uint32_t>(tags.size()));
    for (std::size_t i = 0; i < tags.size(); ++i) {
        w.sig(tags[i].first);
        w.be32(offsets[i]);
        w.be32(static_cast<std::uint32_t>(tags[i].second.size()));
    }
    w.bytes.insert(w.bytes.end(), body.bytes.begin(), body.bytes.end());
    return w.bytes;
}

/// An RGB profile of matrix and curves with the given colorants.
inline std::vector<unsigned char> rgbProfile(const Curve& r, const Curve& g, const Curve& b,
    const XYZ& red = kRec709Red, const XYZ& green = kRec709Green, const XYZ& blue = kRec709Blue,
    const std::string& name = "Test RGB")
{
    return profile("RGB ", {{"desc", descTag(name)}, {"wtpt", xyzTag(kD50)}, {"rXYZ", xyzTag(red)},
                               {"gXYZ", xyzTag(green)}, {"bXYZ", xyzTag(blue)}, {"rTRC", curveTag(r)},
                               {"gTRC", curveTag(g)}, {"bTRC", curveTag(b)}});
}

inline std::vector<unsigned char> rgbProfile(double gamma)
{
    return rgbProfile(Curve{gamma, {}}, Curve{gamma, {}}, Curve{gamma, {}});
}

/// A grey profile with the given curve.
inline std::vector<unsigned char> grayProfile(const Curve& curve, const std::string& name = "Test Gray")
{
    return profile("GRAY", {{"desc", descTag(name)}, {"wtpt", xyzTag(kD50)}, {"kTRC", curveTag(curve)}});
}

inline std::vector<unsigned char> grayProfile(double gamma, const std::string& name = "Test Gray")
{
    return grayProfile(Curve{gamma, {}}, name);
}

} // namespace iccfixture
