// Writing and reading the scene element of a 2,000-node scene, against the
// serialiser streams alone on the same bytes:
// - SceneWrite: the scene writes itself (factory marking, the factory table,
//   every node's element) into an in-memory XML stream;
// - BareWrite: the same element tree, as plain elements with their
//   attributes and values, written by the same XML stream;
// - SceneRead: an empty document reads the file (nodes, channels,
//   behaviours made and registered); making the document and destroying it
//   afterwards are left out of the time;
// - BareRead: the XML read stream hands every element of the same bytes to
//   a handler that takes nothing from it.
// Goal: each scene form at least half the MB/s of its bare form
// (bytes_per_second of the same run).
//
// The scene: 2,000 root nodes (layers, cameras and lights in turn), each
// with its transform channels set to random values and two behaviours, one
// of them the built-in one.
//
// Measured (RelWithDebInfo, 8 shared cores under load; medians of three
// runs, 5.5 MB of XML): SceneWrite 113 MB/s against BareWrite 185 MB/s
// (0.61, goal met). SceneRead was 0.23 to 0.30 of BareRead while the
// factories' copies of their prototypes cloned the channel tree up to four
// times (the root's deep copy thrown away, the properties folder's copy of
// the transform folder replaced, the transform folder's copy emptied); with
// each channel cloned once, and folders told apart without casts, it is
// 0.37 to 0.42 (42 against 106 MB/s on a quieter machine; goal 0.5 not met
// yet). Instructions per read (callgrind): 1.60 G before, 1.07 G after; what is left is mostly the streams' own
// element handling, the channels' reading and the dependency pass made for
// each node as it is created and again for the whole scene at the end.
// Registering the nodes once per node, as reading first did, made it
// quadratic (5 MB/s).

#include "ProjectBenchKit.h"

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVFactories.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

using namespace projectbench;

constexpr int kNodes = 2000;

const char* const kFactories[] = {"QVLayer_Factory", "QVCamera_Factory", "QVLight_Factory"};

/// The document with the scene, built once.
QVDocument& sceneDocument()
{
    static std::unique_ptr<QVDocument> document = [] {
        Engine::get("qvscenefile-bench");
        auto made = std::make_unique<QVDocument>(false);
        QVScene& scene = *made->getScene();
        std::mt19937 random(7);
        std::uniform_real_distribution<double> coordinate(-960.0, 960.0);
        const KWUUID pathClass = classOf("QVMotionPathBehavior_Factory");
        for (int n = 0; n < kNodes; ++n) {
            const char* factory = kFactories[n % 3];
            QVSceneNode* node = theApp->createSceneNode(classOf(factory), KWString("Node"), 0);
            if (auto* transform = dynamic_cast<QVTransformNode*>(node)) {
                transform->setTranslation(coordinate(random), coordinate(random), coordinate(random), kCMTimeZero);
                transform->setRotation(coordinate(random), kCMTimeZero);
            }
            if (QVBehavior* behavior = theApp->createBehavior(pathClass, KWString("Path"), 0))
                node->insertBehaviorBefore(behavior, nullptr);
            scene.addRootNode(node);
        }
        return made;
    }();
    return *document;
}

/// The scene written as a project file, with its factory table.
void writeScene(QVDocument& document, KWXMLWriteStream& stream)
{
    KWSerializer& scene = *document.getScene();
    QVFactories::getInstance().clearNeedsSaving();
    scene.markFactoriesForSerialization(stream, false);
    stream.pushScope(QVDocumentScope);
    QVFactories::getInstance().saveFactories(stream);
    scene.writeHeader(stream, true);
    scene.writeBody(stream, true, true, false);
    stream.endElement();
    stream.popScope();
    stream.close();
}

const std::string& sceneBytes()
{
    static const std::string bytes =
        writtenBytes([](KWXMLWriteStream& stream) { writeScene(sceneDocument(), stream); });
    return bytes;
}

const Tree& sceneTree()
{
    static const Tree tree = readTree(sceneBytes());
    return tree;
}

void SceneWrite(benchmark::State& state)
{
    QVDocument& document = sceneDocument();
    measureWrite(state, sceneBytes().size(), [&](KWXMLWriteStream& stream) { writeScene(document, stream); });
}

void BareWrite(benchmark::State& state)
{
    measureBareWrite(state, sceneTree(), sceneBytes().size());
}

void SceneRead(benchmark::State& state)
{
    measureDocumentRead(state, sceneBytes(), "the scene did not read",
                        [](QVDocument& document, KWXMLReadStream& stream) {
                            return document.readFrom(stream) && document.getScene()->getRootNodes().size() == kNodes + 1;
                        });
}

void BareRead(benchmark::State& state)
{
    measureBareRead(state, sceneBytes());
}

} // namespace

BENCHMARK(SceneWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BareWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BareRead)->Unit(benchmark::kMillisecond);
