#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextLayout.h>

#include <kernwell/KWUUID.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <memory>

class QVChannelFolder;
class QVScene;
class TSLocale;

/// A shared, immutable locale (typeset/TSLocale.h); null means none.
using TSLocaleRef = std::shared_ptr<const TSLocale>;

/// A text layer whose string is produced for every render from the layer's
/// own parameters (a number, a timecode, a date, a line of a file) instead
/// of being typed. Everything else (styles, behaviours, rendering) is the
/// text layer's.
///
/// On every render preparation, bounds query and render-hash computation the
/// generator asks its subclass for the string of that time, stores it in the
/// string channel as a non-user change, lets the first style run cover the
/// whole string and lays the layer out again, all under the layer's lock.
/// The string channel is not saved: it is generated again after loading.
///
/// Subclasses implement generateString and, when they format in a
/// language-dependent way, setLocale and getLocale.
class TX_EXPORT TXTextGenerator : public TXTextLayout {
public:
    /// The class every generator's factory descends from (its parent, a
    /// kind of the text layer): what the core and plug-ins test to tell a
    /// text generator from other nodes. Its own factory makes nothing and is
    /// left out of the library's lists.
    static const KWUUID kBaseFactoryID;

    TXTextGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    TXTextGenerator(const TXTextGenerator& source, std::uint32_t copyFlags);
    ~TXTextGenerator() override;
    /// The text layer's assignment.
    QVSceneNode& operator=(const QVSceneNode& source) override;

    // --- Operations added, in slot order -------------------------------------------------------

    /// Writes the text of the render into `out` (callers pass it empty).
    /// Here the string is left as it is; a subclass that shows nothing at
    /// that time leaves it empty too.
    virtual void generateString(KWString& out, const QVRenderParams& params);
    /// Under the layer's lock: generates the string of the state's time,
    /// stores it, makes the first style run cover it and lays out.
    virtual void prepareForRender(const QVRenderState& state);
    /// The locale the generator formats in; ignored here.
    virtual void setLocale(const TSLocaleRef& locale);
    /// Null here.
    virtual TSLocaleRef getLocale() const;

    // --- Text layer and element operations ------------------------------------------------------

    /// The duration of the node's time extent.
    CMTime getNaturalDuration() override;
    /// Generates for the state (through prepareForRender), then the text
    /// layer's bounds.
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState& state) override;
    /// The same for render parameters.
    void getOriginalBounds(KWRect<double>& rect, const QVRenderParams& params);
    /// Generates for the parameters' state, then the text layer's
    /// preparation.
    void prepareForRender(const QVRenderParams& params) override;
    /// The text layer's insertion; then the node lasts as long as the scene
    /// (zero without a scene) and finishes initialising.
    void didAddToScene(QVScene* scene) override;
    /// The layer's state, the generated string of the render, the styles and
    /// the simulation, so two times with different strings hash apart. The
    /// stream must be a KWHashWriteStream (std::bad_cast otherwise).
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;
    using TXTextLayout::calcHashForState;
    /// The text layer's update, then the first style run covers the display
    /// string.
    void updateDisplayStringAndAffectedState(const CMTime& time) override;
    bool isTextGenerator() const override { return true; }
    /// A generated layer is not replaced by dropping another item on it.
    bool allowReplace() override { return false; }

    /// Under the layer's lock: generates again when the layer's last
    /// generation was for another time than the parameters', so a graph
    /// built while other threads render other times shows its own frame's
    /// string. Called by the text layer's graph build.
    void regenerateIfStale(const QVRenderParams& params);
    /// The time of the last generation (invalid before the first).
    CMTime getLastGenerationTime() const;

    /// The scene's frame duration; 1/30 s outside a scene or when the scene
    /// has none.
    CMTime getGeneratorFrameDuration() const;
    /// Whether the generator shows anything at t: t floored to a whole frame
    /// lies from the start of the node's extent to its last frame.
    bool isWithinExtent(const CMTime& t) const;

    /// A fresh node of `factoryID` made through the application, initialised,
    /// with its insertion style's "Text Format Size" at `size`; null when the
    /// application makes none. The caller owns it.
    static QVSceneNode* makePreviewNode(const KWUUID& factoryID, double size);

protected:
    /// A new folder for the generator's parameters, named by the localised
    /// `nameKey`, appended to the layer's object folder (the folder of the
    /// layer's own channels, saved with its body) with `id`.
    QVChannelFolder* makeParameterFolder(const char* nameKey, std::uint32_t id);
    /// For a copy: the parameter folder `id` (the object folder's copy
    /// brings it along; else a copy of the source's, else a new empty one).
    QVChannelFolder* copyParameterFolder(const TXTextGenerator& source, const char* nameKey, std::uint32_t id);
    /// The parameter folder `id` in the object folder, or null.
    QVChannelFolder* findParameterFolder(std::uint32_t id) const;
    /// Sets the do-not-save flag on the layer's string channel.
    void markStringChannelUnsaved();
    /// The undo step of a locale change, for setLocale overrides: when
    /// `replaced` is not null and the generator is in a scene (and no undo of
    /// a locale is running), a TXLocaleUndo of `replaced` goes to the scene's
    /// document as "Text Generator Region Change".
    void recordLocaleUndo(const TSLocaleRef& replaced);
    /// Stores `text` and lays out for `state` (the lock is held).
    void storeGeneratedString(const KWString& text, const QVRenderState& state);

private:
    // The time the string channel was last generated for (guarded by the
    // layer's lock).
    CMTime _lastGenerationTime = kCMTimeInvalid;
    bool _hasGenerated = false;
};
