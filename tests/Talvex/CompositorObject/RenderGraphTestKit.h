#pragma once

// Probe members for render-graph tests: each adds one geode named after
// itself and what its parent handed it, so a dump of the builder's result
// shows the parent's decisions; and golden dumps under
// tests/data/Talvex/CompositorObject/graph. Test-only.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"
#include "support/GoldenUpdate.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxGeode.h>
#include <nimbrel/core/NBNode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxImageSource.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace rendergraphtest {

inline const KWUUID kProbeClass{0x5A0B0E01u, 0x26260001u, 0x9A7E0001u, 0x0000C0DEu};

inline qvnodetest::TestFactory& probeFactory()
{
    static qvnodetest::TestFactory factory(kProbeClass);
    return factory;
}

class ProbeSource : public VxImageSource {
public:
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    NBRef<NBNode> getNimbrel(VxAgent&) override { return NBRef<NBNode>(); }
};

/// A member that adds one geode named after itself and what it was handed:
/// the lights it sees, the effects passed down, the depth-clip flag, the
/// lighting switch and the resolution of its params.
class Probe : public QVElement {
public:
    explicit Probe(const char* name) : QVElement(&probeFactory(), KWString(name), 0), _name(name) {}

    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state) override
    {
        std::ostringstream text;
        text << _name << " lights=" << state.shadowLights.count() << " effects=" << state.filterSources.size()
             << " depthClip=" << state.depthClip << " lighting=" << params.getShowLighting()
             << " resolution=" << params.getResolution().x;
        KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(new ProbeSource())));
        geode->name = text.str();
        geode->setBlendMode(getBlendMode(params.getTime()), KWPtr<KWBlendOptions>());
        builder.add2d(KWPtr<VxSceneObject>(geode));
    }

private:
    std::string _name;
};

// Object identifiers depend on how many objects the process made before:
// each becomes #1, #2, ... in the order the dump first names it.
inline std::string numberIdentifiers(const std::string& text)
{
    static const std::regex id("id=([0-9]+)");
    std::map<std::string, int> seen;
    std::string out;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it) {
        out.append(last, text.cbegin() + it->position());
        const auto [entry, added] = seen.emplace((*it)[1].str(), static_cast<int>(seen.size()) + 1);
        out += "id=#" + std::to_string(entry->second);
        last = text.cbegin() + it->position() + it->length();
    }
    out.append(last, text.cend());
    return out;
}

// Compares text, its identifiers numbered, with
// tests/data/Talvex/CompositorObject/graph/<name>.txt; PLEXA_UPDATE_GOLDEN=1
// rewrites the file from the text instead.
inline void expectGolden(const std::string& name, const std::string& dump)
{
    const std::string text = numberIdentifiers(dump);
    const std::string path = std::string(PLEXA_TEST_DATA_DIR "/Talvex/CompositorObject/graph/").append(name).append(".txt");
    if (plexa::test::updatingGoldenImages()) {
        std::ofstream(path) << text;
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read the golden dump " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(text, expected.str()) << "golden dump " << path;
}

} // namespace rendergraphtest
