/*
 * Shows the text catalogue's font collections as a pop-up and keeps it and an enum channel in
 * step, the item's index being the channel's value. Data runs both ways: update() reads the
 * channel into the pop-up, and setChannelValue() writes the chosen index to the channel and its
 * associated ones, then posts a notification. Outside a HUD the constructor loads the pop-up from
 * a nib; without one, the methods that touch the pop-up check for null and skip it.
 */
#include <Letterloom/UI/TXCollectionPopUpController.h>

#include <Letterloom/UI/TXFontFamilyPopUpController.h>

#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/UI/QVFontPopUps.h>

#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelEnum.h>

#include <runtime/NotificationCenter.h>

#include <ui/Menu.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <algorithm>
#include <cmath>

TXCollectionPopUpController::TXCollectionPopUpController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    TXTextStyle* style = TXFontFamilyPopUpController::styleOf(channel);
    _text = style ? style->getTextLayer() : nullptr;
    _collectionChan = dynamic_cast<QVChannelEnum*>(channel);
    if (!(context && context->isHUD())) {
        if (qvfontpopups::loadNib(*this, "TXCollectionPopUp")) {
            encloseViewInBox();
            setMinWidth(150);
            _popUpButton->setMenu(std::make_shared<ui::Menu>());
            _popUpButton->setAction([this](WGPopUpButton& sender) { setChannelValue(&sender); });
        } else {
            qvfontpopups::logNibFailure();
        }
    }
    updatePopUpMenu(0);
}

TXCollectionPopUpController::~TXCollectionPopUpController() = default;

bool TXCollectionPopUpController::isKindOfClass(const std::string& name) const
{
    return name == "TXCollectionPopUpController" || QVViewController::isKindOfClass(name);
}

void TXCollectionPopUpController::updatePopUpMenu(int p)
{
    if (!_popUpButton)
        return;
    _popUpButton->removeAllItems();
    TXFontManager* manager = TXFontManager::getInstance();
    const std::vector<QVFontCollection*> collections = manager ? manager->getCollections() : std::vector<QVFontCollection*>();
    // A null collection still gets an item, with an empty title, so that item indexes keep
    // matching positions in the catalogue.
    for (QVFontCollection* collection : collections)
        _popUpButton->addMenuItem(
            std::make_shared<ui::MenuItem>(collection ? collection->getDisplayName().toUTF8() : std::string(), ""));
    const int n = static_cast<int>(collections.size());
    // A position past the end is clamped and written back, so that channels don't keep an index
    // without an item: with 3 collections, 5 becomes 2. With no collections it becomes 0.
    if (p >= n) {
        p = std::max(0, n - 1);
        if (_collectionChan)
            _collectionChan->setValue(qvfontpopups::timeFor(*this, _collectionChan), p, false);
        for (QVChannelBase* other : pChanList)
            if (auto* e = dynamic_cast<QVChannelEnum*>(other))
                e->setValue(qvfontpopups::timeFor(*this, e), p, false);
    }
    _popUpButton->selectItemAtIndex(p);
}

void TXCollectionPopUpController::update()
{
    QVViewController::update();
    if (!_popUpButton || !_collectionChan)
        return;
    // When the associated channels differ no single item is right, so the cell shows a "-" title
    // of its own. The equal case has to switch back to the menu's item first.
    if (areAllChannelsEqual()) {
        _popUpButton->cell().setUsesItemFromMenu(true);
        _popUpButton->selectItemAtIndex(
            static_cast<int>(std::floor(_collectionChan->getValueAsDouble(qvfontpopups::timeFor(*this, _collectionChan)))));
    } else {
        _popUpButton->cell().setUsesItemFromMenu(false);
        _popUpButton->cell().setTitleItem("-");
        _popUpButton->setNeedsDisplay();
    }
}

void TXCollectionPopUpController::enable()
{
    QVViewController::enable();
    if (_popUpButton && !_popUpButton->cell().isEnabled())
        _popUpButton->cell().setEnabled(true);
}

void TXCollectionPopUpController::disable()
{
    QVViewController::disable();
    if (_popUpButton && _popUpButton->cell().isEnabled())
        _popUpButton->cell().setEnabled(false);
}

void TXCollectionPopUpController::setChannelValue(WGPopUpButton* sender)
{
    if (qvfontpopups::inspectorShowsNoNodes(*this))
        return;
    if (!sender || !pChan)
        return;
    const int position = sender->indexOfSelectedItem();
    if (position < 0)
        return;
    const CMTime now = qvfontpopups::timeFor(*this, pChan);
    // The about-to and will calls come before the first write and the did calls after the last, so
    // that the edits of all channels fall inside one bracket.
    aboutToChangeController();
    aboutToChangeChannel();
    willSetChannelValue();
    if (auto* e = dynamic_cast<QVChannelEnum*>(pChan))
        e->setValue(now, position, false);
    // Each associated channel is written at its own time, which is worked out for that channel and
    // not taken from the main one.
    for (QVChannelBase* other : pChanList)
        if (auto* e = dynamic_cast<QVChannelEnum*>(other))
            e->setValue(qvfontpopups::timeFor(*this, e), position, false);
    channelChanged(pChan, now, 0);
    didSetChannelValue();
    didChangeChannel();
    // Posted after every channel is written, so that an observer reading them finds the new
    // collection.
    rt::NotificationCenter::defaultCenter().post(kNtfyFontCollectionChanged, this);
    QVMsgTracerLogUIUsage("Font Collection", "Text Inspector", sender->titleOfSelectedItem().c_str());
}
