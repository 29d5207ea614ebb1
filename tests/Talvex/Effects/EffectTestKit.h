#pragma once

// What the filter tests share: stand-in effect plug-ins served by the default
// plug-in manager, an application with the built-in factories, and saving
// and reading documents. Test-only.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxBitmap.h>
#include <Talvex/Effects/FxFilter/QVExtendaImageConverter.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactories.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fxtest {

/// A plug-in with one parameter of its own: "Amount" (ID 1, default 0.25).
class FakePlugIn : public QVEffectPlugIn {
public:
    FakePlugIn(std::string uuid, std::string className, std::string version = "")
        : _uuid(std::move(uuid)), _className(std::move(className)), _version(std::move(version))
    {
    }
    std::string uuid() const override { return _uuid; }
    std::string className() const override { return _className; }
    std::string versionProperty() const override { return _version; }
    void addParameters(QVExtendaParameterHandler& handler) const override
    {
        new QVChannelDouble(0.25, KWString("Amount"), handler.currentFolder(), 1, 0);
    }

private:
    std::string _uuid;
    std::string _className;
    std::string _version;
};

inline constexpr const char* kKeyerUUID = "D4902242-F23A-49D4-8002-8A8991BF52FB";

inline KWUUID classOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << factoryName;
    return KWUUID();
}

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The rows of section "[name]" of the filters' golden file
/// (tests/data/Talvex/effect-channels.txt).
inline std::vector<std::string> effectSection(const std::string& name)
{
    std::ifstream file(PLEXA_TEST_DATA_DIR "/Talvex/effect-channels.txt");
    std::vector<std::string> rows;
    bool inside = false;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inside = line == "[" + name + "]";
            continue;
        }
        if (inside)
            rows.push_back(line);
    }
    return rows;
}

/// A saved project from the scene's nodes on (what the filters and
/// generators write; the scene's own settings have tests of their own).
inline std::string nodesPart(const std::string& xml)
{
    const std::size_t at = xml.find("<curvesets");
    return at == std::string::npos ? xml : xml.substr(at);
}

/// "" when the texts agree, else both texts around their first difference.
inline std::string firstDifference(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return "";
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    const std::size_t from = at > 120 ? at - 120 : 0;
    return "at " + std::to_string(at) + "\n  actual:   " + actual.substr(from, 240) + "\n  expected: " +
           expected.substr(from, 240);
}

/// The IDs of a folder's children, in order.
inline std::vector<std::uint32_t> childIDs(const QVChannelFolder& folder)
{
    std::vector<std::uint32_t> ids;
    for (const QVChannelBase* child : folder.getChildren())
        ids.push_back(child->getID());
    return ids;
}

class EffectTest : public doctest::ProjectFileFixture {
protected:
    EffectTest() : ProjectFileFixture("qvfx") {}
    ~EffectTest() override
    {
        QVDefaultEffectPlugInManager::shared().removeAllPlugIns();
    }

    static void addPlugIn(const std::string& uuid, const std::string& className, const std::string& version = "")
    {
        QVDefaultEffectPlugInManager::shared().addPlugIn(std::make_shared<FakePlugIn>(uuid, className, version));
    }
};

/// A plug-in's float image of width × height pixels, each `pixel` (four
/// floats, alpha first); null when it cannot be allocated.
inline std::shared_ptr<QVExtendaFxBitmap> uniformFloatImage(std::uint32_t width, std::uint32_t height,
                                                            const std::array<float, 4>& pixel)
{
    FxImageInfo info;
    info.width = width;
    info.height = height;
    info.depth = 32;
    auto image = std::make_shared<QVExtendaFxBitmap>(info);
    if (!QVExtendaImageConverter::allocateBitmap(*image))
        return nullptr;
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<float*>(static_cast<std::uint8_t*>(image->data) + y * image->rowBytes);
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                row[4 * x + c] = pixel[c];
    }
    return image;
}

} // namespace fxtest
