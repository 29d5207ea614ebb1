// Filling and drawing the library's icon grid against bare painter calls.
//
// A folder of 5,000 entries with random names, each with a 64 x 64 icon (a
// few hundred different bitmaps, so that caches see more than one).
// - Grid: the icon view laid out for 800 points (10 columns), every cell
//    given its entry, then every cell drawn (icon fitted into its square,
//    name centred under it) through one painter.
// - Bare: the same number of images and names drawn at the same places
//    with plain drawImage and drawText calls.
// Both draw into the same 800 x 600 image through one paintIntoImage call
// per pass, with the whole grid's area as the dirty rectangle, so the
// painter clips the same work on both sides. Goal: the grid within 1.5x of
// the bare calls; the ratio of the means is the figure.

#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVLibraryModuleBase.h>
#include <Talvex/UI/QVLibraryThumbnailMatrix.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <ui/TextStyle.h>
#include <widgetry/WGFont.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kEntries = 5000;
constexpr int kIcons = 300;
constexpr double kWidth = 800;

/// A leaf that shows a given icon.
class IconEntry final : public QVLibraryEntry {
public:
    IconEntry(QVLibraryEntry* parent, const std::string& name, QVLibraryIconRef icon)
        : QVLibraryEntry(parent, name), _shown(std::move(icon))
    {
    }
    QVLibraryIconRef getIconForEntry(double, double, bool& retain) override
    {
        retain = true;
        return _shown;
    }

private:
    QVLibraryIconRef _shown;
};

/// A module that shows one folder.
struct BenchModule : QVLibraryModuleBase {
    BenchModule() : QVLibraryModuleBase("bench") {}
    using QVLibraryModuleBase::setRootEntry;
};

struct Fixture {
    BenchModule module;
    QVLibraryEntry::Ref root = std::make_shared<QVLibraryEntry>(nullptr, "root");
    QVLibraryEntry::Ref folder;
    std::vector<ui::Image> images;
    std::vector<std::string> names;
    std::vector<int> iconOf;

    Fixture()
    {
        std::mt19937 random(125);
        std::vector<QVLibraryIconRef> icons;
        for (int i = 0; i < kIcons; ++i) {
            auto bitmap = std::make_shared<KWBitmap>(64, 64, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
            for (int y = 0; y < 64; ++y)
                std::memset(bitmap->getRowAddress(y), static_cast<int>(random() & 0xFF), 64 * 4);
            auto icon = std::make_shared<QVLibraryIcon>();
            icon->bitmap = bitmap;
            icon->width = icon->height = 64;
            icons.push_back(icon);
            images.push_back(KWImageFromBitmap(*bitmap));
        }
        folder = std::make_shared<QVLibraryEntry>(root.get(), "folder");
        folder->clearFlags(QVLibraryEntry::kLeaf);
        root->clearFlags(QVLibraryEntry::kLeaf);
        root->addDescendant(folder);
        const char letters[] = "abcdefghijklmnopqrstuvwxyz ";
        for (std::size_t i = 0; i < kEntries; ++i) {
            std::string name;
            for (int k = 0; k < 12; ++k)
                name += letters[random() % 27];
            const int icon = static_cast<int>(random() % kIcons);
            folder->addDescendant(std::make_shared<IconEntry>(folder.get(), name, icons[static_cast<std::size_t>(icon)]));
            names.push_back(name);
            iconOf.push_back(icon);
        }
        module.setRootEntry(root);
        module.setTopEntry(folder.get());
        module.setThumbnailSize(64);
    }
};

ui::offscreen::Backend& backend()
{
    static ui::offscreen::Backend* b = new ui::offscreen::Backend; // kept to the end of the program
    return *b;
}

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_IconGrid(benchmark::State& state)
{
    backend();
    Fixture& f = fixture();
    auto matrix = std::make_shared<QVLibraryThumbnailMatrix>(&f.module);
    ui::Image target(static_cast<int>(kWidth), 600, 1.0);
    for (auto _ : state) {
        matrix->configureThumbnailView(kWidth);
        ui::paintIntoImage(target, [&](ui::Painter& p) { matrix->draw(p, matrix->bounds()); });
        benchmark::DoNotOptimize(target.row(0));
    }
    state.counters["cells"] = static_cast<double>(matrix->numberOfRows() * matrix->numberOfColumns());
}

void BM_BarePainter(benchmark::State& state)
{
    backend();
    Fixture& f = fixture();
    ui::Image target(static_cast<int>(kWidth), 600, 1.0);
    ui::TextAttributes attributes;
    attributes.font = WGFont::systemFontOfSize(WGFont::smallSystemFontSize());
    attributes.alignment = ui::TextAlignment::centre;
    attributes.lineBreak = ui::LineBreak::truncateTail;
    attributes.color = ui::Color::bytes(230, 230, 230);
    const double cw = 80, ch = 88;
    for (auto _ : state) {
        ui::paintIntoImage(target, [&](ui::Painter& p) {
            p.setFillColor(ui::Color::bytes(38, 38, 38));
            p.fillRect(ui::Rect(0, 0, kWidth, ch * (kEntries / 10)));
            for (std::size_t i = 0; i < kEntries; ++i) {
                const double x = static_cast<double>(i % 10) * cw, y = static_cast<double>(i / 10) * ch;
                p.drawImage(f.images[static_cast<std::size_t>(f.iconOf[i])], ui::Rect(x + 8, y + 5, 64, 64));
                p.drawText(f.names[i], ui::Rect(x + 2, y + ch - 17, cw - 5, 15), attributes);
            }
        });
        benchmark::DoNotOptimize(target.row(0));
    }
}

BENCHMARK(BM_IconGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePainter)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
