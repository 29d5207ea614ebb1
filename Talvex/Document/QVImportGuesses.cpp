/*
 * Answers questions about media files before they are imported, without touching any view. The
 * guesses are computed straight from the clips, while picking a layer also asks the user, either
 * through an installed picker or through a plain rt::Choice filled from the layer menu. The
 * installed picker is the only state kept, shared by the whole process, and both asking and ending
 * a question consult it. A picked layer travels as a tag, so the tags are the contract between the
 * menu builder and whoever shows the menu.
 */
#include <Talvex/Document/QVImportGuesses.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <footloom/FLClip.h>
#include <footloom/FLLayerDescription.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>

#include <kernwell/KWURL.h>
#include <runtime/Interaction.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>

QVImportGuesses::MediaGuess QVImportGuesses::guessMedia(const std::vector<std::shared_ptr<FLClip>>& clips,
                                                        bool guess360)
{
    // Each flag can only move away from its default, so a single clip settles an answer for the
    // whole import: one file with two mono tracks, or with one track of three channels, ends
    // simpleAudio for all of them.
    MediaGuess guess;
    for (const std::shared_ptr<FLClip>& clip : clips) {
        if (!clip)
            continue;
        std::uint32_t channels = 0;
        for (std::uint32_t t = 0; t < clip->getAudioTrackCount(); ++t)
            channels += clip->getAudioChannelCount(t);
        if (clip->getAudioTrackCount() > 1 || channels >= 3)
            guess.simpleAudio = false;
        if (clip->getLayerCount() != 0)
            guess.hasPicture = true;
        if (clip->is360()) {
            guess.is360 = true;
        } else if (guess360 && hasEquirectangularShape(*clip)) {
            guess.is360 = true;
        }
        // All three flags have left their defaults, so no later clip can change the result.
        if (!guess.simpleAudio && guess.hasPicture && guess.is360)
            break;
    }
    return guess;
}

bool QVImportGuesses::hasEquirectangularShape(const FLClip& clip)
{
    FLVideoDescription video;
    if (clip.getVideoDescription(video) != kFLNoErr)
        return false;
    // A file that does not say the shape of its pixels has square ones.
    const double aspect = video.pixelAspectRatio > 0.0 ? video.pixelAspectRatio : 1.0;
    // A 2048 by 2048 picture with pixel aspect 2.0 gives 4096 - 4096 = 0 and matches; 1920 by 1080
    // with square pixels gives 1920 - 2160 = -240 and does not.
    return std::fabs(video.width * aspect - 2.0 * video.height) < 1e-7;
}

namespace {

QVImportGuesses::LayerPicker& layerPicker()
{
    // Built on the first call, so a picker can be installed at any time, even during static
    // initialisation.
    static QVImportGuesses::LayerPicker picker;
    return picker;
}

} // namespace

void QVImportGuesses::setLayerPicker(LayerPicker picker) { layerPicker() = std::move(picker); }

bool QVImportGuesses::hasLayerPicker() { return static_cast<bool>(layerPicker().pick); }

void QVImportGuesses::endPickLayer(bool ok)
{
    // Tests end rather than pick, so a picker has to set both for its own question to be the one
    // that is ended.
    if (layerPicker().end)
        layerPicker().end(ok);
    else
        rt::Interaction::current().endChoice(ok);
}

std::optional<std::int32_t> QVImportGuesses::pickLayer(const FLClip& clip, const std::string& fileName,
                                                       std::int32_t defaultLayer)
{
    if (layerPicker().pick)
        return layerPicker().pick(clip, defaultLayer);
    rt::Choice choice;
    choice.title = QVLocalizedString("Pick Layer Title").toUTF8();
    choice.message = fileName;
    // Runs parallel to choice.items, so an index converts to a tag and back. For three plain
    // layers the tags are 0, -1, 3, 2, 1, and a defaultLayer of 2 selects index 3.
    std::vector<std::int32_t> tags;
    for (const LayerItem& item : pickLayerMenu(clip, QVLocalizedString("Pick Layer Merged Layers").toUTF8(),
                                               QVLocalizedString("Pick Layer All Layers").toUTF8())) {
        if (item.separator)
            continue;
        choice.items.push_back(item.title);
        tags.push_back(item.tag);
    }
    const auto chosen = std::find(tags.begin(), tags.end(), defaultLayer);
    choice.selectedIndex = chosen == tags.end() ? 0 : static_cast<std::size_t>(chosen - tags.begin());
    const std::optional<std::size_t> picked = rt::Interaction::current().runChoice(choice);
    if (!picked || *picked >= tags.size())
        return std::nullopt;
    return tags[*picked];
}

std::vector<QVImportGuesses::LayerItem> QVImportGuesses::pickLayerMenu(const FLClip& clip,
                                                                       const std::string& mergedTitle,
                                                                       const std::string& allTitle)
{
    std::vector<LayerItem> items{{mergedTitle, 0, false}, {allTitle, -1, false}, {"", 0, true}};
    const std::int32_t count = static_cast<std::int32_t>(clip.getLayerCount());
    // Layers are numbered from 1; slot 0 stays unused, hence the extra element.
    std::vector<FLLayerDescription> layers(static_cast<std::size_t>(std::max(count, 0)) + 1);
    for (std::int32_t i = 1; i <= count; ++i)
        clip.getLayerDescription(i, layers[static_cast<std::size_t>(i)]);
    // First pass: each closing layer to the layer that opened its group.
    std::vector<std::int32_t> open;
    // With 1 plain, 2 a group start, 3 a member and 4 the group end, opener[4] is 2. The second
    // pass then lists layer 4's name with tag 2, layer 3 indented, nothing for layer 2, and layer
    // 1 flush left again.
    std::map<std::int32_t, std::int32_t> opener;
    for (std::int32_t i = 1; i <= count; ++i) {
        const FLLayerDescription& l = layers[static_cast<std::size_t>(i)];
        if (l.isGroupStart())
            open.push_back(i);
        if (l.isGroupEnd() && !open.empty()) {
            opener[i] = open.back();
            open.pop_back();
        }
    }
    // Second pass, from the top: a group's item before its members.
    std::string indent;
    for (std::int32_t j = count; j >= 1; --j) {
        const FLLayerDescription& l = layers[static_cast<std::size_t>(j)];
        if (l.isGroupStart()) {
            // A start whose group was never closed finds no indent to remove, and the size must
            // not wrap below zero.
            if (indent.size() > 3)
                indent.erase(indent.size() - 4);
            continue;
        }
        const auto it = opener.find(j);
        items.push_back({indent + l.name, l.isGroupEnd() && it != opener.end() ? it->second : j, false});
        if (l.isGroupEnd())
            indent += "    ";
    }
    return items;
}

bool QVImportGuesses::isSelectable(const std::string& path)
{
    std::error_code error;
    // The overload with an error code does not throw; a path that cannot be examined counts as no
    // folder and goes on to the extension test.
    if (std::filesystem::is_directory(path, error))
        return true;
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".txt" || extension == ".rtf")
        return true;
    return FLMediaManager::getInstance().findReader(KWURL(KWString::fromUTF8(path)), true).has_value();
}
