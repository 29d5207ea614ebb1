// The scene-node picker's candidate menu against a bare walk of the same
// nodes in the same program.
//
// A scene of 500 nodes: 50 groups, each holding nine image layers in a
// shuffled nesting (some layers inside a nested group), the same for every
// run. 1. The picker of a behaviour's scene-node reference builds its menu
// (`menuNeedsUpdate`: every candidate node checked by the link test, titled
// and tagged). 2. The baseline walks the same nodes with the scene
// iterator and copies each name. Goal: within 1.5x.
//
// Run with --benchmark_counters_tabular=true; the ratio of the means is the
// figure. Measured (3 repetitions, 0.3 s each, one loaded core): walk 55 us,
// menu 738 us (13x; goal not met). Before the one attempt the menu took
// 1,019 us: the cycle test walked every candidate's references; it now
// gathers the owner's dependants once per menu. What is left is spread over
// the per-candidate kind tests (dynamic casts and factory lookups, whose
// type-name comparisons show as strcmp), making 515 menu items with their
// titles (string conversions and allocations); meeting 1.5x would take a
// menu built once and patched on scene changes.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneIterator.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>

#include <ui/Menu.h>

#include <widgetry/WGMenu.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

KWUUID pickerBenchClass(const char* factory)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factory)
            return row.classID;
    return KWUUID();
}

struct PickerScene {
    QVApplication app{nullptr};
    std::unique_ptr<QVDocument> document;
    std::unique_ptr<QVYtViewCtlrDelegate> delegate;
    YNBuildContext context{false, KWString("bench")};
    std::unique_ptr<QVChanObjectRefWithPickerController> row;
    int nodes = 0;

    PickerScene()
    {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        document = std::make_unique<QVDocument>(false);
        QVScene* scene = document->getScene();
        std::mt19937 random(114);
        std::uniform_int_distribution<int> nest(0, 3);
        QVSceneNode* owner = nullptr;
        for (int g = 0; g < 50; ++g) {
            auto* group = dynamic_cast<QVGroup*>(
                app.createSceneNode(pickerBenchClass("QVGroup_Factory"), KWString("Group " + std::to_string(g)), 0));
            scene->addRootNodeAfter(group, nullptr);
            ++nodes;
            QVGroup* inner = group;
            for (int l = 0; l < 9; ++l) {
                QVSceneNode* layer = app.createSceneNode(pickerBenchClass("QVImageElement_Factory"),
                                                         KWString("Layer " + std::to_string(g * 9 + l)), 0);
                if (l == 4 && nest(random) == 0) {
                    auto* nested = dynamic_cast<QVGroup*>(app.createSceneNode(
                        pickerBenchClass("QVGroup_Factory"), KWString("Nested " + std::to_string(g)), 0));
                    group->addDescendantAfter(nested, nullptr);
                    ++nodes;
                    inner = nested;
                }
                inner->addDescendantAfter(layer, nullptr);
                ++nodes;
                if (!owner)
                    owner = layer;
            }
        }
        QVBehavior* b = app.createBehavior(pickerBenchClass("QVShapeBehavior_Factory"), KWString("Source"), 0);
        owner->addBehavior(b, nullptr);
        auto* ref = new QVChanObjectRefWithPicker(KWString("Source"), b->getRootChannel(), 9001, 0);
        ref->addAcceptedFactoryUUID(qvChanRefClassID::kSceneNode);
        delegate = std::make_unique<QVYtViewCtlrDelegate>(scene);
        context.setDelegate(delegate.get());
        context.setShouldDisplayAnimIndicator(false);
        row = std::make_unique<QVChanObjectRefWithPickerController>(ref, &context);
    }
};

PickerScene& pickerScene()
{
    static PickerScene scene;
    return scene;
}

void BM_PickerMenu(benchmark::State& state)
{
    PickerScene& s = pickerScene();
    std::size_t items = 0;
    for (auto _ : state) {
        s.row->menuNeedsUpdate(*s.row->menu());
        items = s.row->menu()->items().size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = static_cast<double>(items);
}

void BM_SceneWalk(benchmark::State& state)
{
    PickerScene& s = pickerScene();
    std::vector<std::string> names;
    for (auto _ : state) {
        names.clear();
        QVObject::QVWalkPosition at = QVObject::startOf(s.document->getScene()->getRootNodes(), nullptr);
        while (!at.atEnd()) {
            names.push_back(at.node()->getName().toUTF8());
            QVObject::stepForward(at, &QVObject::descendsAlways);
        }
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["nodes"] = static_cast<double>(names.size());
}

} // namespace

BENCHMARK(BM_SceneWalk);
BENCHMARK(BM_PickerMenu);
BENCHMARK_MAIN();
