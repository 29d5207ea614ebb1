#pragma once

// A fixture for the text framework's tests: the project-file fixture of the
// document tests (application with the built-in factories, scratch
// preferences and folder, scripted alerts) with the text framework
// registered, and helpers that write files and find text layers.

#include "Talvex/Document/ProjectFileFixture.h"

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVFactories.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace txtest {

class TextLayerFixture : public doctest::ProjectFileFixture {
protected:
    TextLayerFixture() : ProjectFileFixture("plexa-text")
    {
        QVDocument::setImportHooks({});
        TXRegisterTextFramework(QVFactories::getInstance());
    }
    ~TextLayerFixture() override
    {
        _app.documentWillDie(_current);
        QVDocument::setImportHooks({});
    }

    /// A text layer of one style, `text` in `font` at `size` points, laid out
    /// at time 0.
    static std::unique_ptr<TXTextLayout> laidOutLayer(const char16_t* text, const char* font, double size)
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(text), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        layer->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(std::char_traits<char16_t>::length(text)));
        layer->getStyleList().front()->setFont(KWString(font));
        layer->getStyleList().front()->setSize(size);
        layer->doLayout(QVRenderState(kCMTimeZero));
        return layer;
    }

    /// Writes bytes into the scratch folder's file name; answers its path.
    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = _folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path;
    }

    /// The scene's frame: width × height square pixels over an opaque
    /// background of the sRGB colour (red, green, blue).
    static void setFrame(QVScene& scene, int width, int height, float red, float green, float blue)
    {
        scene.getSettings().width = width;
        scene.getSettings().height = height;
        scene.getSettings().pixelAspectRatio = 1.0;
        scene.getSettings().backgroundMode = 1;
        scene.getSettings().backgroundColor = KWColor(red, green, blue, 1.0f, KWColorSpaceCache::sRGB());
    }

    /// A document that is the current one for the rest of the test.
    QVDocument& currentDocument()
    {
        _owned.push_back(std::make_unique<QVDocument>(false));
        _current = _owned.back().get();
        _app.setCurrentDoc(_current);
        return *_current;
    }

    static void importInto(QVDocument& document, const std::vector<std::string>& paths)
    {
        document.import(paths, nullptr, KWVector2<float>(0.0f, 0.0f), true, QVDocument::kImportVisualAndAudio,
                        kCMTimeZero, nullptr);
    }

    /// The editable text layers of the document's scene, in scene order.
    static std::vector<TXTextInput*> textLayers(QVDocument& document)
    {
        std::vector<TXTextInput*> layers;
        QVScene* scene = document.getScene();
        for (auto it = scene->begin_t<TXTextInput>(); it != scene->end_t<TXTextInput>(); ++it)
            layers.push_back(*it);
        return layers;
    }

    static std::vector<std::string> failedNames(const QVDocument& document)
    {
        std::vector<std::string> names;
        for (const QVDocument::ImportFailure& failure : document.getLastImportFailures())
            names.push_back(failure.fileName.toUTF8());
        return names;
    }

    std::vector<std::unique_ptr<QVDocument>> _owned;
    QVDocument* _current = nullptr;
};

} // namespace txtest
