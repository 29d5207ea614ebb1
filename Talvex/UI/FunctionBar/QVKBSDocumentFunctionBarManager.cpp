// The function strip's manager: its item set per document state, and the
// document queries every strip object shares.

#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTextInfoDelegate.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>
#include <Talvex/UI/FunctionBar/QVKBSItemFactory.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <ui/Application.h>

namespace {

std::function<bool(const std::string&)>& kbsActionSender()
{
    // A function-local static is built on first use, so a sender can be installed before any
    // manager exists.
    static std::function<bool(const std::string&)> sender;
    return sender;
}

// Searching backwards from position 0 can match at the very start and nowhere else.
bool kbsManagerStartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool kbsManagerEndsWith(const std::string& s, const std::string& suffix)
{
    // The size is tested first: with a suffix longer than the string the unsigned subtraction
    // would wrap and compare would throw.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

QVKBSDocumentFunctionBarManager::QVKBSDocumentFunctionBarManager(QVDocument* document)
    : _owner(document), _itemFactory(std::make_unique<QVKBSItemFactory>(&_owner))
{
    // Setting the delegate computes nothing. The item list stays empty until a matching
    // notification or a direct call of updateToCurrentState.
    _owner.setDelegate([this](std::uint32_t flags) { notify(flags); });
}

QVKBSDocumentFunctionBarManager::~QVKBSDocumentFunctionBarManager()
{
    // The delegate captures this, so it is taken off before the members it leads to are destroyed.
    _owner.setDelegate({});
    _touchBar.didChange = nullptr;
    _touchBar.defaultItemIdentifiers.clear();
}

void QVKBSDocumentFunctionBarManager::notify(std::uint32_t flags)
{
    // For example, 0x4 recomputes the items and 0x1 does not. The word with every bit set that the
    // owner sends for a new document matches too.
    if (flags & kUpdateMask)
        updateToCurrentState();
}

void QVKBSDocumentFunctionBarManager::updateToCurrentState()
{
    bool escape = false;
    const std::vector<std::string> ids = identifiersForCurrentStateWithDocument(_owner.getDocument(), &escape);
    updateTouchBar(&_touchBar, _itemIdentifiers, ids, _escapeKeyReplaced, escape);
    _itemIdentifiers = ids;
    _escapeKeyReplaced = escape;
}

void QVKBSDocumentFunctionBarManager::onTextToolsDone()
{
    // When the model has no entry for the select tool, no command is sent.
    if (const QVKBSIdentifier* model = QVKBSIdentifier::modelForShortIdentifier(QVKBS_SID_Tool_Select))
        sendAction(model->actionName);
}

// Collects short identifiers from left to right and turns them into full ones at the end. With a
// tool and nothing selected the row is current tool, import and new project group, space, add
// label, camera and light group, space, navigator. One selected object that brings no text items
// gives current tool, timing, space, navigator.
std::vector<std::string> QVKBSDocumentFunctionBarManager::identifiersForCurrentStateWithDocument(QVDocument* document,
                                                                                                bool* escapeReplaced)
{
    // Cleared ahead of the early return, so that a null document also leaves a definite answer.
    if (escapeReplaced)
        *escapeReplaced = false;
    if (!document)
        return {};
    const std::string tool = QVKBSIdentifier::currentToolShortIdentifierWithDocument(document);
    QVScene* scene = document->getScene();
    const bool any = scene && scene->isAnyObjectSelected();
    const bool several = scene && scene->areMultipleObjectsSelected();
    const bool one = any && !several;
    const bool textTool = kbsManagerStartsWith(tool, QVKBS_Tool_Prefix) && kbsManagerEndsWith(tool, QVKBS_Text_Suffix);
    std::vector<std::string> ids;
    if (!tool.empty())
        ids.push_back(QVKBS_SID_CurrentTool);
    // Text items need exactly one selected object, a text tool and a text delegate. If one of
    // these is lacking, the list is left as it is and the general items below may be added.
    if (one && textTool && getTextInfoDelegateForCurrentlySelectedObjectInDocument(document)) {
        const bool done = QVKBSIdentifier::addTextToolIdentifiers(ids, canApplyKerningWithDocument(document),
                                                                  canApplyColorWithDocument(document), true);
        if (escapeReplaced)
            *escapeReplaced = done;
    }
    // A size of 1 means that the current tool stands alone, without text items. With no tool the
    // list is empty here, and just the space and the navigator follow.
    if (ids.size() == 1) {
        if (!any) {
            ids.push_back(QVKBS_SID_Group_ImportNewProject);
            ids.push_back(QVKBS_FlexibleSpace);
            ids.push_back(QVKBS_SID_Label_Add);
            ids.push_back(QVKBS_SID_Group_AddCameraAddLight);
        } else if (one) {
            ids.push_back(QVKBS_SID_Timing);
        } else {
            ids.push_back(QVKBS_SID_Group);
        }
    }
    ids.push_back(QVKBS_FlexibleSpace);
    ids.push_back(QVKBS_SID_Navigator);
    return QVKBSIdentifier::identifiersForShortIdentifiers(ids);
}

// Compares the two sets it is given, not the bar's own contents, so the caller has to pass what it
// applied last. When the identifiers and the Escape state change together, changeCount rises by
// one and didChange runs once.
void QVKBSDocumentFunctionBarManager::updateTouchBar(QVKBSFunctionBar* bar, const std::vector<std::string>& oldIds,
                                                     const std::vector<std::string>& newIds, bool oldEscape,
                                                     bool newEscape)
{
    if (!bar)
        return;
    bool changed = false;
    if (oldIds != newIds) {
        bar->defaultItemIdentifiers = newIds;
        changed = true;
    }
    if (oldEscape != newEscape) {
        bar->escapeKeyReplaced = newEscape;
        changed = true;
    }
    if (changed) {
        ++bar->changeCount;
        if (bar->didChange)
            bar->didChange();
    }
}

// When a document has several window controllers, the first one's canvas is taken. No document,
// window or controller gives null.
QVCanvasModule* QVKBSDocumentFunctionBarManager::canvasModuleForDocument(QVDocument* document)
{
    QVObjCDocument* window = document ? document->getObjCDocument() : nullptr;
    if (!window)
        return nullptr;
    const auto controllers = QVProjectWindowController::controllersOfDocument(window);
    return controllers.empty() ? nullptr : controllers.front()->mainCanvasModule();
}

QVCanvasModule* QVKBSDocumentFunctionBarManager::canvasModuleForDocumentOwner(const QVKBSDocumentOwnerController* owner)
{
    return owner ? canvasModuleForDocument(owner->getDocument()) : nullptr;
}


// The current object goes before the selection, and of the selection just the first node is tried:
// if that node has no text delegate the answer is null, even when a later one has.
QVTextInfoDelegate* QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInScene(QVScene* scene)
{
    if (!scene)
        return nullptr;
    QVSceneNode* candidate = scene->getCurrentObject();
    if (!candidate) {
        auto it = scene->begin_sel();
        if (it == scene->end_sel())
            return nullptr;
        candidate = *it;
    }
    if (!candidate)
        return nullptr;
    QVTextInfoDelegate* delegate = candidate->getTextInfoDelegate();
    // Plain queries have this side effect too: currentNode is pointed at the node found, so that a
    // caller's next ForCurrent call finds it set.
    if (delegate)
        delegate->currentNode = candidate;
    return delegate;
}

QVTextInfoDelegate* QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocument(
    QVDocument* document)
{
    return document ? getTextInfoDelegateForCurrentlySelectedObjectInScene(document->getScene()) : nullptr;
}

QVTextInfoDelegate* QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocumentOwner(
    const QVKBSDocumentOwnerController* owner)
{
    return owner ? getTextInfoDelegateForCurrentlySelectedObjectInDocument(owner->getDocument()) : nullptr;
}

// Looks the delegate up anew for each query, so the answer follows a changed selection and no
// pointer is kept between calls.
#define QVKBS_DELEGATE(document) getTextInfoDelegateForCurrentlySelectedObjectInDocument(document)

std::uint32_t QVKBSDocumentFunctionBarManager::selectedTextObjectCountWithSelectedItem(void* item, QVDocument* document)
{
    QVTextInfoDelegate* d = QVKBS_DELEGATE(document);
    return d ? d->selectedTextObjectCountWithSelectedItem(item) : 0;
}

bool QVKBSDocumentFunctionBarManager::hasSelectionWithDocument(QVDocument* document)
{
    QVTextInfoDelegate* d = QVKBS_DELEGATE(document);
    return d && d->hasSelection();
}

// Writes the three flags together or not at all: without a delegate, or with a null pointer, they
// keep the caller's values, so the caller has to set them beforehand.
void QVKBSDocumentFunctionBarManager::textAlignmentIsLeft(bool* left, bool* center, bool* right, QVDocument* document)
{
    QVTextInfoDelegate* d = QVKBS_DELEGATE(document);
    if (!d || !left || !center || !right)
        return;
    d->textAlignmentForCurrent(*left, *center, *right);
}

bool QVKBSDocumentFunctionBarManager::canApplyKerningWithDocument(QVDocument* document)
{
    QVTextInfoDelegate* d = QVKBS_DELEGATE(document);
    return d && d->canApplyKerning();
}

// A result of 0 can be a real kerning or the lack of a text object; canApplyKerningWithDocument
// helps to tell them apart.
double QVKBSDocumentFunctionBarManager::kerningWithDocument(QVDocument* document)
{
    QVTextInfoDelegate* d = QVKBS_DELEGATE(document);
    return d ? d->kerningForCurrent() : 0.0;
}

bool QVKBSDocumentFunctionBarManager::is3DTextWithDocument(QVDocument* document)
{
    QVTextInfoDelegate* d = QVKBS_DELEGATE(document);
    return d && d->is3DText();
}

// As with the alignment, the flags stay untouched unless the delegate and the four pointers are
// there.
void QVKBSDocumentFunctionBarManager::textAppearanceIsActiveFace(bool* face, bool* outline, bool* glow,
                                                                 bool* dropShadow, QVDocument* document)
{
    QVTextInfoDelegate* d = QVKBS_DELEGATE(document);
    if (!d || !face || !outline || !glow || !dropShadow)
        return;
    d->textAppearanceForCurrent(*face, *outline, *glow, *dropShadow);
}

bool QVKBSDocumentFunctionBarManager::canApplyColorWithDocument(QVDocument* document)
{
    QVTextInfoDelegate* d = QVKBS_DELEGATE(document);
    return d && d->canApplyColor();
}

bool QVKBSDocumentFunctionBarManager::canToggleBoldWithDocument(QVDocument* document)
{
    QVTextInfoDelegate* d = QVKBS_DELEGATE(document);
    return d && d->canToggleBoldfaceForCurrent();
}

bool QVKBSDocumentFunctionBarManager::isBoldWithDocument(QVDocument* document)
{
    QVTextInfoDelegate* d = QVKBS_DELEGATE(document);
    return d && d->isBoldText();
}

bool QVKBSDocumentFunctionBarManager::canToggleItalicWithDocument(QVDocument* document)
{
    QVTextInfoDelegate* d = QVKBS_DELEGATE(document);
    return d && d->canToggleItalicsForCurrent();
}

bool QVKBSDocumentFunctionBarManager::isItalicWithDocument(QVDocument* document)
{
    QVTextInfoDelegate* d = QVKBS_DELEGATE(document);
    return d && d->isItalicText();
}

#undef QVKBS_DELEGATE

bool QVKBSDocumentFunctionBarManager::sendAction(const std::string& action)
{
    // An empty name is refused before an installed sender is asked, so a sender does not have to
    // deal with one.
    if (action.empty())
        return false;
    // An installed sender takes the application's place entirely: its false is the final answer,
    // with no second try through the application.
    if (kbsActionSender())
        return kbsActionSender()(action);
    ui::Application* app = ui::Application::shared();
    return app && app->sendAction(action, nullptr, nullptr);
}

void QVKBSDocumentFunctionBarManager::setActionSender(std::function<bool(const std::string&)> sender)
{
    kbsActionSender() = std::move(sender);
}
