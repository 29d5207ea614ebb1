#pragma once

// Shared helpers of the generator and environment tests: nodes of the
// registered classes, copies through their factories, and the golden channel
// tables (tests/data/Talvex/generator-channels.txt). Test-only.

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVGradientEnvironment.h>
#include <Talvex/CompositorObject/QVGradientGenerator.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageEnvironment.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVPolyhedron.h>
#include <Talvex/CompositorObject/QVSolid.h>
#include <Talvex/CompositorObject/QVSphere.h>

#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace gentest {

inline constexpr KWUUID kImageGeneratorClass{0x3DB03AA4u, 0x205E11D8u, 0xB7BE000Au, 0x95AF90F2u};
inline constexpr KWUUID kGradientGeneratorClass{0xBEE744AAu, 0x45D511D8u, 0x9801000Au, 0x95AF90F2u};
inline constexpr KWUUID kSolidClass{0xD548DAB0u, 0x0B2A4AC7u, 0x9FCB50D8u, 0x71D6DA22u};
inline constexpr KWUUID kSphereClass{0x1C70A38Fu, 0x084140B8u, 0xA74ECAFAu, 0xA7AEF261u};
inline constexpr KWUUID kPolyhedronClass{0x90FE7A69u, 0xC44E46E8u, 0xAF3182ACu, 0x2AA20BA0u};
inline constexpr KWUUID kImageEnvironmentClass{0xCE25AD05u, 0x22BB437Cu, 0x918A75F6u, 0x4ABCC8BEu};
inline constexpr KWUUID kGradientEnvironmentClass{0x39060E94u, 0x5A9A4D21u, 0xB3A05B99u, 0xBD75B741u};
inline constexpr KWUUID kGroupClass{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u};

/// The registry with every built-in factory (once per test program).
inline QVFactories& registry()
{
    static const bool registered = [] {
        registerBuiltInFactories(QVFactories::getInstance());
        return true;
    }();
    (void)registered;
    return QVFactories::getInstance();
}

inline QVFactory* factoryOf(const KWUUID& classID) { return registry().findFactory(classID); }

template <class T> T* make(const KWUUID& classID, const char* name)
{
    return new T(factoryOf(classID), KWString(name), 0);
}

/// A new node of the class registered under classID, built by its
/// constructor with the registered factory (so that it bears `name`).
inline QVSceneNode* makeNode(const KWUUID& classID, const char* name)
{
    if (classID == kImageGeneratorClass)
        return make<QVImageGenerator>(classID, name);
    if (classID == kGradientGeneratorClass)
        return make<QVGradientGenerator>(classID, name);
    if (classID == kSolidClass)
        return make<QVSolid>(classID, name);
    if (classID == kSphereClass)
        return make<QVSphere>(classID, name);
    if (classID == kPolyhedronClass)
        return make<QVPolyhedron>(classID, name);
    if (classID == kImageEnvironmentClass)
        return make<QVImageEnvironment>(classID, name);
    if (classID == kGradientEnvironmentClass)
        return make<QVGradientEnvironment>(classID, name);
    if (classID == kGroupClass)
        return make<QVGroup>(classID, name);
    return nullptr;
}

/// A copy through the node's own factory.
inline QVSceneNode* copyNode(QVSceneNode* node, std::uint32_t copyFlags)
{
    QVFactory* factory = node->getFactory();
    return factory ? dynamic_cast<QVSceneNode*>(factory->createCopy(node, copyFlags)) : nullptr;
}

inline std::string className(const QVChannelBase& channel)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(channel).name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : typeid(channel).name();
    std::free(name);
    return text;
}

inline std::string number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

/// One row per channel below `folder`, depth first:
/// "path|name|class|id|flags|default|min|max|sliderMin|sliderMax"; the path
/// is the chain of IDs from the folder's child down.
inline void appendRows(const QVChannelFolder& folder, const std::string& prefix, std::vector<std::string>& rows)
{
    for (const QVChannelBase* child : folder.getChildren()) {
        const std::string path = prefix + std::to_string(child->getID());
        char flags[24];
        // The flag word the class passes: the HUD offer every channel is made
        // with is left out.
        std::snprintf(flags, sizeof flags, "0x%llx",
                      static_cast<unsigned long long>(child->getFlags() & ~kQVChannelFlagInHUD));
        std::string row = path + "|" + child->getName().toUTF8() + "|" + className(*child) + "|" +
                          std::to_string(child->getID()) + "|" + flags;
        if (const auto* value = dynamic_cast<const QVChannel*>(child)) {
            row += "|" + number(value->getDefaultValue()) + "|" + number(value->getMin()) + "|" +
                   number(value->getMax()) + "|" + number(value->getSliderMin()) + "|" +
                   number(value->getSliderMax());
        } else {
            row += "|-|-|-|-|-";
        }
        rows.push_back(row);
        if (const auto* sub = dynamic_cast<const QVChannelFolder*>(child))
            appendRows(*sub, path + "/", rows);
    }
}

inline std::vector<std::string> channelTable(const QVChannelFolder& folder)
{
    std::vector<std::string> rows;
    appendRows(folder, "", rows);
    return rows;
}

/// The rows of section "[name]" of the golden file (comments "#" skipped).
inline std::vector<std::string> goldenSection(const std::string& name)
{
    std::ifstream file(PLEXA_TEST_DATA_DIR "/Talvex/generator-channels.txt");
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

/// Fails naming the first row that differs (or the first missing or extra
/// row).
inline void expectSameTable(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                            const std::string& what)
{
    const std::size_t n = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (expected[i] != actual[i]) {
            ADD_FAILURE() << what << ": first differing row " << i + 1 << "\n  expected: " << expected[i]
                          << "\n  actual:   " << actual[i];
            return;
        }
    }
    if (expected.size() != actual.size()) {
        ADD_FAILURE() << what << ": " << expected.size() << " rows expected, " << actual.size() << " found; first "
                      << (expected.size() > n ? "missing: " + expected[n] : "extra: " + actual[n]);
    }
}

} // namespace gentest
