// Reading a text file into the text layer: plain text in the encoding its
// bytes show, or a rich-text file with its styles and paragraphs.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXParagraphStyle.h>

#include <Letterloom/TXAttributedStringKeys.h>
#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/detail/TXTextFileDecoder.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelUint32.h>
#include <typeset/TSAttributedString.h>
#include <typeset/TSRichTextReader.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

namespace {

// The layer's lock, held for a whole read.
class TxObjectLock {
public:
    explicit TxObjectLock(QVLocking& holder) : _holder(holder) { _holder.acquireObjectLock(); }
    ~TxObjectLock() { _holder.releaseObjectLock(); }
    TxObjectLock(const TxObjectLock&) = delete;
    TxObjectLock& operator=(const TxObjectLock&) = delete;

private:
    QVLocking& _holder;
};

bool txHasRTFExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "rtf";
}

void txSetMargin(QVChannelDouble& channel, double value)
{
    channel.setMin(std::numeric_limits<double>::lowest());
    channel.setMax(std::numeric_limits<double>::max());
    channel.setValueAndIgnoreRecordOption(kCMTimeZero, value);
}

} // namespace

bool TXTextLayout::readContentsOfFile(const KWURL& url)
{
    const std::string path = url.getPath().toUTF8();
    std::string bytes;
    if (!TXTextFileDecoder::readFile(path, bytes))
        return false;

    TxObjectLock lock(*this);
    if (txHasRTFExtension(path)) {
        if (!parseRTFFile(url))
            return false;
    } else {
        // The file's paragraphs start from one new paragraph: none keeps the
        // settings of the text it replaces.
        _paragraphStyles.clear();
        _paragraphStyles.insert(_paragraphStyles.begin(), std::make_unique<TXParagraphStyle>(this));
        setString(stripUnsupportedXMLChars(TXTextFileDecoder::decode(bytes)), true);
        followWholeString();
        // The insertion style's materials that have no sequence number yet
        // take the next free one, kept as their default.
        if (const std::shared_ptr<TXTextStyle> style = getCurrentStyleForInsertion())
            for (QVMaterialBase* material : style->getMaterials()) {
                QVChannelUint32& id = material->sequenceIDChannel();
                if (id.getValueAsDouble(kCMTimeZero) != 0.0)
                    continue;
                id.setValueAndIgnoreRecordOption(
                    kCMTimeZero, static_cast<double>(NextAvailableMaterialSequenceID(_sequenceChannels)));
                id.setDefaultToCurrentValue();
            }
        // Paragraph layout over the title-safe width of the frame.
        QVScene* scene = getScene();
        if (!scene && theApp)
            if (QVDocument* document = theApp->getCurrentDoc())
                scene = document->getScene();
        if (scene) {
            const QVSceneSettings& settings = scene->getSettings();
            QVPreferenceManager* preferences = QVPreferenceManager::Instance();
            const double titleSafe = preferences ? preferences->getSafeZonesTitlePercentage() : 0.8;
            applyParagraphFrameMargins(scene->getPixelAspectRatio() * titleSafe * settings.width,
                                       static_cast<double>(settings.height));
        } else {
            setLayoutMethod(kLayoutParagraph);
        }
        resetKernings();
    }
    invalidateCachedOriginalBounds();
    _layoutDirty = true;
    dirty();
    setSelection(0, getLength());
    _finishedInitializing = true;
    return true;
}

bool TXTextLayout::parseRTFFile(const KWURL& url)
{
    std::string bytes;
    TSRichTextDocument rich;
    if (!TXTextFileDecoder::readFile(url.getPath().toUTF8(), bytes) || !TSRichTextReader::read(bytes, rich))
        return false;
    // The text with its fonts, sizes, colours and paragraphs; the document's
    // view size, else 300 by 300 points, frames it.
    TXDocumentAttributes document;
    document.hasViewSize = rich.hasViewSize;
    document.viewWidth = rich.viewWidth;
    document.viewHeight = rich.viewHeight;
    setStringFromAttributedString(TSRichTextReader::attributedString(rich), &document);
    return true;
}

void TXTextLayout::applyParagraphFrameMargins(double width, double height)
{
    setLayoutMethod(kLayoutParagraph);
    txSetMargin(*_leftMargin, 0.0);
    txSetMargin(*_rightMargin, width);
    txSetMargin(*_topMargin, 0.0);
    txSetMargin(*_bottomMargin, -height);
    // The frame's margins are the paragraph method's from now on.
    cacheMargins(kLayoutParagraph);
}
