#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FLClip;

/// What the import panels decide from the media before the user does: the
/// audio-tracks and 360° guesses, the layer menu of a layered still, and
/// which files may be chosen. Model code with no view: the panels (or the
/// command line) show and apply the answers.
class QV_EXPORT QVImportGuesses {
public:
    struct MediaGuess {
        /// One audio track of at most two channels in every file: the user
        /// may choose between the first and all tracks. Otherwise all
        /// tracks are imported.
        bool simpleAudio = true;
        /// Some file has a picture (the 360° switch is offered).
        bool hasPicture = false;
        bool is360 = false;
    };

    /// The guesses over the files' clips, in order (null entries are files
    /// that did not open). With `guess360`, a picture twice as wide as high
    /// (width × pixel aspect against twice the height, within 1e-7) counts
    /// as 360° too.
    static MediaGuess guessMedia(const std::vector<std::shared_ptr<FLClip>>& clips, bool guess360);

    /// One item of the pick-layer menu: its title and tag (0 the merged
    /// picture, −1 all layers, k a layer, or for a group the layer that
    /// opens it); a separator has neither.
    struct LayerItem {
        std::string title;
        std::int32_t tag = 0;
        bool separator = false;
    };

    /// The pick-layer menu of a clip: the merged and all-layers items, a
    /// separator, then the layers from the top down, a group before its
    /// members, each group level indented by four blanks.
    static std::vector<LayerItem> pickLayerMenu(const FLClip& clip, const std::string& mergedTitle,
                                                const std::string& allTitle);

    /// Whether the clip's picture has the 2:1 shape of an equirectangular
    /// one (width × pixel aspect against twice the height, within 1e-7).
    static bool hasEquirectangularShape(const FLClip& clip);

    /// The pick-layer panel over the menu above (without its separator),
    /// titled "Pick Layer Title" with the file's name, the item tagged
    /// defaultLayer chosen at first (the merged picture when none is): the
    /// picked item's tag, none when cancelled.
    static std::optional<std::int32_t> pickLayer(const FLClip& clip, const std::string& fileName,
                                                 std::int32_t defaultLayer = 0);

    /// Who asks for the layer instead of the plain choice above: the
    /// window's pick-layer panel, installed by the interface (empty: the
    /// plain choice, as the command line has it).
    struct LayerPicker {
        /// The picked tag, none when cancelled.
        std::function<std::optional<std::int32_t>(const FLClip& clip, std::int32_t defaultLayer)> pick;
        /// Ends the question that is up: OK (true) or Cancel.
        std::function<void(bool ok)> end;
    };
    static void setLayerPicker(LayerPicker picker);
    static bool hasLayerPicker();
    /// Ends the question pickLayer has up: OK or Cancel.
    static void endPickLayer(bool ok);

    /// Whether the open panel lets the user choose the file: folders always,
    /// files with a media reader, and ".txt" and ".rtf" files in any case.
    static bool isSelectable(const std::string& path);
};
