/*
 * Keeps which columns and items the project panel shows, and its two zoom values, for one
 * document. A new state starts from the application preferences; each setter stores its value both
 * there and in the object, so later states start from the last choice. Saving writes the members
 * under numeric tags inside the state's own scope, and parsing puts them back by tag. Parsing
 * touches only the members, so opening a document does not alter the preferences. A new setting
 * needs a free tag and a line in the constructor, a setter, writeBody and parseElement.
 */
#include <Talvex/UI/state/QVProjectPanelState.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/UI/state/detail/QVStateIO.h>

using namespace QVStateIO;

namespace {
// These numbers are written into saved documents, so an existing one must keep its value and
// meaning, or older documents would load into the wrong member or lose the setting. They follow no
// strict order: 43 stands between 32 and 33 here. A new tag must differ from the others, as
// parseElement uses them as case labels. kPPProjectPanel marks the enclosing element and the rest
// mark single values within it.
enum PPTag : std::uint32_t {
    kPPProjectPanel = 80,
    kPPLayersPreviewColumn = 10,
    kPPLayersOpacityColumn = 11,
    kPPLayersBlendColumn = 12,
    kPPDisplayMasks = 1,
    kPPDisplayBehaviors = 2,
    kPPDisplayEffects = 3,
    kPPLayersVerticalZoom = 4,
    kPPMediaPreviewColumn = 30,
    kPPMediaTypeColumn = 31,
    kPPMediaDurationColumn = 32,
    kPPMediaInUseColumn = 43,
    kPPMediaFrameSizeColumn = 33,
    kPPMediaCompressorColumn = 34,
    kPPMediaDepthColumn = 35,
    kPPMediaFrameRateColumn = 36,
    kPPMediaDataRateColumn = 37,
    kPPMediaAudioRateColumn = 38,
    kPPMediaAudioFormatColumn = 39,
    kPPMediaFileSizeColumn = 40,
    kPPMediaFileCreatedColumn = 41,
    kPPMediaFileModifiedColumn = 42,
    kPPMediaVerticalZoom = 5,
};
} // namespace

// Gives every setting a value before any parsing, so one that is absent from a document keeps the
// user's preference. The preference manager is used straight away and must be available before a
// state is built.
QVProjectPanelState::QVProjectPanelState()
{
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    _layersPreviewColumn = preferences->getLayersPreviewColumn();
    _layersOpacityColumn = preferences->getLayersOpacityColumn();
    _layersBlendColumn = preferences->getLayersBlendColumn();
    // The three display flags drop the word "Layers" that their preferences carry; they belong to
    // the layers group all the same.
    _displayMasks = preferences->getLayersDisplayMasks();
    _displayBehaviors = preferences->getLayersDisplayBehaviors();
    _displayEffects = preferences->getLayersDisplayEffects();
    _layersVerticalZoom = preferences->getLayersVerticalZoom();
    _mediaPreviewColumn = preferences->getMediaPreviewColumn();
    _mediaTypeColumn = preferences->getMediaTypeColumn();
    _mediaDurationColumn = preferences->getMediaDurationColumn();
    _mediaInUseColumn = preferences->getMediaInUseColumn();
    _mediaFrameSizeColumn = preferences->getMediaFrameSizeColumn();
    _mediaCompressorColumn = preferences->getMediaCompressorColumn();
    _mediaDepthColumn = preferences->getMediaDepthColumn();
    _mediaFrameRateColumn = preferences->getMediaFrameRateColumn();
    _mediaDataRateColumn = preferences->getMediaDataRateColumn();
    _mediaAudioRateColumn = preferences->getMediaAudioRateColumn();
    _mediaAudioFormatColumn = preferences->getMediaAudioFormatColumn();
    _mediaFileSizeColumn = preferences->getMediaFileSizeColumn();
    _mediaFileCreatedColumn = preferences->getMediaFileCreatedColumn();
    _mediaFileModifiedColumn = preferences->getMediaFileModifiedColumn();
    _mediaVerticalZoom = preferences->getMediaVerticalZoom();
}

// A copy takes the other state's current values and does not read the preferences again, so values
// loaded from a document survive copying.
QVProjectPanelState::QVProjectPanelState(const QVProjectPanelState&) = default;
QVProjectPanelState& QVProjectPanelState::operator=(const QVProjectPanelState&) = default;
QVProjectPanelState::~QVProjectPanelState() = default;

// This setter sets the pattern for those that follow: the preference is written even when the
// value is unchanged, and other states that already exist keep their own value.
void QVProjectPanelState::setLayersPreviewColumn(bool value)
{
    QVPreferenceManager::Instance()->setLayersPreviewColumn(value);
    _layersPreviewColumn = value;
}

void QVProjectPanelState::setLayersOpacityColumn(bool value)
{
    QVPreferenceManager::Instance()->setLayersOpacityColumn(value);
    _layersOpacityColumn = value;
}

void QVProjectPanelState::setLayersBlendColumn(bool value)
{
    QVPreferenceManager::Instance()->setLayersBlendColumn(value);
    _layersBlendColumn = value;
}

// Stored under the layers preference, although the name here does not say so; the same goes for
// behaviors and effects below.
void QVProjectPanelState::setDisplayMasks(bool value)
{
    QVPreferenceManager::Instance()->setLayersDisplayMasks(value);
    _displayMasks = value;
}

void QVProjectPanelState::setDisplayBehaviors(bool value)
{
    QVPreferenceManager::Instance()->setLayersDisplayBehaviors(value);
    _displayBehaviors = value;
}

void QVProjectPanelState::setDisplayEffects(bool value)
{
    QVPreferenceManager::Instance()->setLayersDisplayEffects(value);
    _displayEffects = value;
}

// The value is passed on as given, with no range applied here, and the preference and the member
// receive the same number.
void QVProjectPanelState::setLayersVerticalZoom(double value)
{
    QVPreferenceManager::Instance()->setLayersVerticalZoom(value);
    _layersVerticalZoom = value;
}

void QVProjectPanelState::setMediaPreviewColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaPreviewColumn(value);
    _mediaPreviewColumn = value;
}

void QVProjectPanelState::setMediaTypeColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaTypeColumn(value);
    _mediaTypeColumn = value;
}

void QVProjectPanelState::setMediaDurationColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaDurationColumn(value);
    _mediaDurationColumn = value;
}

void QVProjectPanelState::setMediaInUseColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaInUseColumn(value);
    _mediaInUseColumn = value;
}

void QVProjectPanelState::setMediaFrameSizeColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaFrameSizeColumn(value);
    _mediaFrameSizeColumn = value;
}

void QVProjectPanelState::setMediaCompressorColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaEncodraColumn(value);
    _mediaCompressorColumn = value;
}

void QVProjectPanelState::setMediaDepthColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaDepthColumn(value);
    _mediaDepthColumn = value;
}

void QVProjectPanelState::setMediaFrameRateColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaFrameRateColumn(value);
    _mediaFrameRateColumn = value;
}

void QVProjectPanelState::setMediaDataRateColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaDataRateColumn(value);
    _mediaDataRateColumn = value;
}

void QVProjectPanelState::setMediaAudioRateColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaAudioRateColumn(value);
    _mediaAudioRateColumn = value;
}

void QVProjectPanelState::setMediaAudioFormatColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaAudioFormatColumn(value);
    _mediaAudioFormatColumn = value;
}

void QVProjectPanelState::setMediaFileSizeColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaFileSizeColumn(value);
    _mediaFileSizeColumn = value;
}

void QVProjectPanelState::setMediaFileCreatedColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaFileCreatedColumn(value);
    _mediaFileCreatedColumn = value;
}

void QVProjectPanelState::setMediaFileModifiedColumn(bool value)
{
    QVPreferenceManager::Instance()->setMediaFileModifiedColumn(value);
    _mediaFileModifiedColumn = value;
}

// Separate from the layers zoom: it has its own preference, member and tag, so changing one leaves
// the other alone.
void QVProjectPanelState::setMediaVerticalZoom(double value)
{
    QVPreferenceManager::Instance()->setMediaVerticalZoom(value);
    _mediaVerticalZoom = value;
}

// Opens the element that encloses the values; the values themselves come from writeBody. The flag
// argument is ignored.
void QVProjectPanelState::writeHeader(KWSerializerWriteStream& stream, bool)
{
    // The tag has its meaning within this scope, so the scope must be pushed before the element is
    // started. It is popped again so that it does not stay in force for whatever is written next.
    stream.pushScope(QVProjectPanelStateScope);
    stream.startElement(kPPProjectPanel);
    stream.popScope();
}

// Writes every setting each time, even one equal to the preference, so a saved document brings
// back its own view whatever the preferences are when it is opened. The three flag arguments have
// no effect on the output.
void QVProjectPanelState::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    // writeHeader has already popped its scope, so it is pushed again here for the value tags.
    stream.pushScope(QVProjectPanelStateScope);
    writeFlag(stream, kPPLayersPreviewColumn, _layersPreviewColumn);
    writeFlag(stream, kPPLayersOpacityColumn, _layersOpacityColumn);
    writeFlag(stream, kPPLayersBlendColumn, _layersBlendColumn);
    writeFlag(stream, kPPDisplayMasks, _displayMasks);
    writeFlag(stream, kPPDisplayBehaviors, _displayBehaviors);
    writeFlag(stream, kPPDisplayEffects, _displayEffects);
    // The zooms are numbers and go through writeElement, while the on/off settings go through
    // writeFlag.
    writeElement(stream, kPPLayersVerticalZoom, _layersVerticalZoom);
    writeFlag(stream, kPPMediaPreviewColumn, _mediaPreviewColumn);
    writeFlag(stream, kPPMediaTypeColumn, _mediaTypeColumn);
    writeFlag(stream, kPPMediaDurationColumn, _mediaDurationColumn);
    writeFlag(stream, kPPMediaInUseColumn, _mediaInUseColumn);
    writeFlag(stream, kPPMediaFrameSizeColumn, _mediaFrameSizeColumn);
    writeFlag(stream, kPPMediaCompressorColumn, _mediaCompressorColumn);
    writeFlag(stream, kPPMediaDepthColumn, _mediaDepthColumn);
    writeFlag(stream, kPPMediaFrameRateColumn, _mediaFrameRateColumn);
    writeFlag(stream, kPPMediaDataRateColumn, _mediaDataRateColumn);
    writeFlag(stream, kPPMediaAudioRateColumn, _mediaAudioRateColumn);
    writeFlag(stream, kPPMediaAudioFormatColumn, _mediaAudioFormatColumn);
    writeFlag(stream, kPPMediaFileSizeColumn, _mediaFileSizeColumn);
    writeFlag(stream, kPPMediaFileCreatedColumn, _mediaFileCreatedColumn);
    writeFlag(stream, kPPMediaFileModifiedColumn, _mediaFileModifiedColumn);
    writeElement(stream, kPPMediaVerticalZoom, _mediaVerticalZoom);
    stream.popScope();
}

// Empty because the body consists only of flags and numbers, with no object that would need a
// factory to be read back.
void QVProjectPanelState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

// Sets the scope the values were written in, before their tags are compared in parseElement.
bool QVProjectPanelState::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVProjectPanelStateScope);
    return true;
}

// Nothing is left to do after the last element, as each value was stored when it arrived.
bool QVProjectPanelState::parseEnd(KWSerializerReadStream&)
{
    return true;
}

// Called with one element at a time. The tag alone picks the member, so the order in the document
// does not matter, and if a tag occurs twice the later value replaces the earlier. For example, an
// element with tag 43 goes to _mediaInUseColumn, wherever it stands.
bool QVProjectPanelState::parseElement(KWSerializerReadStream& stream, KWStreamElement& e)
{
    switch (e.getTag()) {
    // Reads straight into the member and not through the setter, which would overwrite the user's
    // preference with the document's value.
    case kPPLayersPreviewColumn: read(stream, e, _layersPreviewColumn); break;
    case kPPLayersOpacityColumn: read(stream, e, _layersOpacityColumn); break;
    case kPPLayersBlendColumn: read(stream, e, _layersBlendColumn); break;
    case kPPDisplayMasks: read(stream, e, _displayMasks); break;
    case kPPDisplayBehaviors: read(stream, e, _displayBehaviors); break;
    case kPPDisplayEffects: read(stream, e, _displayEffects); break;
    case kPPLayersVerticalZoom: read(stream, e, _layersVerticalZoom); break;
    case kPPMediaPreviewColumn: read(stream, e, _mediaPreviewColumn); break;
    case kPPMediaTypeColumn: read(stream, e, _mediaTypeColumn); break;
    case kPPMediaDurationColumn: read(stream, e, _mediaDurationColumn); break;
    case kPPMediaInUseColumn: read(stream, e, _mediaInUseColumn); break;
    case kPPMediaFrameSizeColumn: read(stream, e, _mediaFrameSizeColumn); break;
    case kPPMediaCompressorColumn: read(stream, e, _mediaCompressorColumn); break;
    case kPPMediaDepthColumn: read(stream, e, _mediaDepthColumn); break;
    case kPPMediaFrameRateColumn: read(stream, e, _mediaFrameRateColumn); break;
    case kPPMediaDataRateColumn: read(stream, e, _mediaDataRateColumn); break;
    case kPPMediaAudioRateColumn: read(stream, e, _mediaAudioRateColumn); break;
    case kPPMediaAudioFormatColumn: read(stream, e, _mediaAudioFormatColumn); break;
    case kPPMediaFileSizeColumn: read(stream, e, _mediaFileSizeColumn); break;
    case kPPMediaFileCreatedColumn: read(stream, e, _mediaFileCreatedColumn); break;
    case kPPMediaFileModifiedColumn: read(stream, e, _mediaFileModifiedColumn); break;
    case kPPMediaVerticalZoom: read(stream, e, _mediaVerticalZoom); break;
    // An unknown tag is passed over and parsing goes on, so a document with additional settings
    // still loads. The enclosing element's own tag, 80, has no case and would end here too.
    default: break;
    }
    return true;
}
