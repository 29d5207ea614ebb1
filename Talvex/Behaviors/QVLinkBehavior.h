#pragma once

#include <Talvex/Application/QVLocking.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

#include <paramlink/QVChannelRef.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWUUID.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class QVChanObjectRefWithPicker;
class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelPercent;
class QVChannelUint32;
class QVDocument;
class QVScene;
class QVElement;
class QVRenderState;
class QVLinkChannelExpression;

/// Makes one channel (or each child of a compound channel) follow a channel
/// of another (or the same) object. Each target dimension has a
/// QVLinkChannelExpression that maps the source value through the range
/// condition, the offset, the scale and the apply mode; the result is mixed
/// with the target's own value by a factor that ramps over the behaviour's
/// span. Channels of different kinds are converted by an internal scale
/// (pixels of the scene to a fraction, a fraction to an angle, ...).
///
/// Threads: binding, the settings and the expression map change on the main
/// thread; evaluation runs on any thread and looks expressions up under the
/// expression lock.
class QV_EXPORT QVLinkBehavior : public QVSingleChannelBehavior, public QVLocking {
public:
    enum : std::uint32_t {
        kApplyModeID = 200,
        kSourceObjectID = 201,
        kScaleID = 204,
        kMixModeID = 205,
        kEaseRangeID = 206,
        kCustomMixID = 207,
        kApplyLinkWhenID = 208,
        kClampID = 209,
        kSourceAttributeID = 213,
        kSizeOffsetXID = 214,
        kSizeOffsetYID = 215,
        kEdgeOffsetID = 216,
        kSourceFrameModeID = 217,
        kSourceFrameID = 218,
    };

    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVLinkBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVLinkBehavior(const QVLinkBehavior& source, std::uint32_t copyFlags);
    ~QVLinkBehavior() override;

    /// std::bad_cast unless `other` is a link behaviour; see copy.
    QVLinkBehavior& operator=(const QVBehavior& other) override;
    /// Takes `other`'s settings (not its size and edge offsets), source and
    /// expressions, whose parameter channels are copied into this folder;
    /// this behaviour's own expressions go first.
    void copy(const QVLinkBehavior& other);
    using QVSingleChannelBehavior::copy;

    void didAddToNode(QVSceneNode* node) override;
    bool needsToObserve() override { return true; }
    /// The attach step of addToChannel (which drops any pending target
    /// reference first) and of re-attachment: a plain channel takes one
    /// curve node; a folder becomes the affected channel and each of its
    /// direct children that is a keyframable plain channel takes one
    /// (sub-folders are skipped; the exclude flags do not apply).
    bool addToChannelHelper(QVChannelBase* channel, QVChannelBase* affectedAs, bool mustMatch) override;
    /// Source Frame Mode rebuilds the inspector.
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    /// Each link behaviour of `behaviors` hides its Source Frame for now
    /// while Source Frame Mode is Continuous (0).
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    /// Through the Source Object reference the link depends on the source
    /// channel the stored source reference finds on `object`.
    void getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                               QVConstChannelList& channels) const override;
    /// An object dragged alone onto the behaviour's root channel (position
    /// 1) becomes a link drop: allowed for an object of the behaviour's own
    /// scene that the Source Object picker accepts (position 1, the link
    /// operation of `allowedOps`); every other such drop is refused. Other
    /// drags go to the behaviour framework.
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowedOps, std::uint32_t* outOp,
                   std::uint32_t* position, std::uint32_t count) override;
    /// An accepted object drop sets the Source Object with the undo step
    /// "source object selection" and posts notification 8; the source
    /// channel is found on the new object at the next evaluation.
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op, std::uint32_t position,
                              std::uint32_t count, std::uint32_t flags, const CMTime& t) override;

    // --- Project file -------------------------------------------------------------------

    /// The parameter channels' IDs first (so that reading makes them before
    /// their values arrive), the common body, the source reference, then
    /// each expression.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// Finds the parameter channels read, fits and names them.
    void didFinishLoadingIntoScene() override;
    void updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew) override;
    /// Whether `channel` is a parameter channel made for an expression (never
    /// one of the behaviour's own settings).
    bool isParamChannel(const QVChannelBase* channel) const;
    /// The "dynamicChannelIDSet" IDs skipped while reading because the
    /// folder already held them.
    const std::vector<std::uint32_t>& getSkippedChannelIDs() const { return _skippedIDs; }

    // --- Binding ------------------------------------------------------------------------

    QVDocument* getDocument() const;
    /// The source channel on the current source object, or null.
    QVChannelBase* getSourceChannel() const;
    const QVChannelRef& getSourceChannelRef() const { return _sourceRef; }
    /// Binds a source channel: expressions are built when source and target
    /// are compatible, cleared otherwise.
    void setSourceChannelRef(const QVChannelRef& ref, bool notify);
    /// Sets the Source Object under the expression lock (evaluation on other
    /// threads sees the old or the new source, never a change half made),
    /// then sourceObjectChanged.
    void setSourceObject(QVObjectManipulator* object);
    /// After the Source Object changed: keeps, re-finds or empties the
    /// source channel; then validateParamStates.
    void sourceObjectChanged();
    /// Whether `source` may drive `target`; `folderPair` tells a compound pair.
    bool areChannelsCompatible(QVChannelBase* source, QVChannelBase* target, bool* folderPair);
    /// Whether any channel below `folder`, depth first, may drive `target`.
    bool containsCompatibleChannel(QVChannelBase* folder, QVChannelBase* target);
    /// Whether Source Attribute `attribute` suits `channel`'s kind: object
    /// size needs a two-dimensional or scale channel, every other attribute
    /// a plain number; false without a channel.
    bool isAttributeCompatibleToDestChannel(std::uint32_t attribute, QVChannelBase* channel) const;
    /// A hash over the source object's root channel, the source channel
    /// reference and the target channel (each when present): it changes
    /// when the link points elsewhere.
    KWHash128 getChannelHash() const;
    /// Whether the source can be scaled and offset: true while there is no
    /// scene, no source object or no source channel to ask; false without an
    /// expression; else true when some expression's source is neither a
    /// boolean nor an enumeration.
    bool sourceIsAmenableToMath() const;
    /// The factory class of the source (target) channel, or of its parent
    /// with preferParent when it has one; the null identifier without one.
    KWUUID getSourceChannelUUID(bool preferParent) const;
    KWUUID getTargetChannelUUID(bool preferParent) const;
    /// Every expression finds its parameter channels again and fits their
    /// ranges, keeping their values.
    void resolveExpressionChannels();
    /// Tells the scene node the behaviour changed state.
    void updateObjectState();
    /// Diagnostics: the line "CHANNEL DUMP", then the name of each channel
    /// of the behaviour's root folder, one a line (standard output unless
    /// another stream is given).
    void dumpChannels(std::ostream& out) const;
    void dumpChannels() const;
    void buildExpressions();
    void clearExpressions(bool notify);
    void clearAll(bool notify);
    /// After attaching: an unsuitable source is dropped; a single
    /// expression follows a renumbered target.
    void validateLinkedChannels();

    // --- Expressions --------------------------------------------------------------------

    void addExpression(std::uint32_t id, QVLinkChannelExpression* expression);
    QVLinkChannelExpression* expressionForChannel(std::uint32_t id) const;
    /// The expressions by their target channel's ID.
    const std::map<std::uint32_t, QVLinkChannelExpression*>& getExpressions() const { return _expressions; }
    QVChannelBase* getTargetChannel(const QVLinkChannelExpression* expression) const;
    std::uint32_t getTargetChannelID(const QVLinkChannelExpression* expression) const;
    std::size_t getExpressionCount() const;
    void addExpressionParamChannel(QVLinkChannelExpression* expression, QVChannelDouble* channel, bool append);
    void deleteExpressionParamChannels(QVLinkChannelExpression* expression, std::set<QVChannelBase*>* done);

    // --- Evaluation ---------------------------------------------------------------------

    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    void solveNode(unsigned index, QVCurveNodeParam& param) override;
    /// The factor (0 to 1 by the ramps; any value Custom Mix holds) with
    /// which the link's result is mixed into the target's own value.
    double getMixFactor(const CMTime& t) const;
    void calcInternalScale();
    double getInternalScale() const { return _internalScale; }
    /// True when every expression but `except` meets its condition at t.
    bool allExpressionsWithinLimits(const CMTime& t, const QVLinkChannelExpression* except) const;

    // --- Attribute links ----------------------------------------------------------------

    /// What the source's bounds are asked for by Source Attribute `attribute`.
    static std::uint32_t getBoundsType(std::uint32_t attribute);
    /// Size, width, height and the text metrics (1 to 3, 8 to 13).
    static bool isSourceAttributeDimension(std::uint32_t attribute);
    /// The four edges (4 to 7).
    static bool isSourceAttributeEdge(std::uint32_t attribute);
    /// The time the source is measured at: `t`, or the fixed fraction of the
    /// source's span with Source Frame Mode Fixed.
    CMTime getSourceFrame(const CMTime& t) const;
    /// The measured size or edge of `bounds` in the space of `target`'s parent.
    double computeValue(QVElement* target, QVElement* source, const KWRect<double>& bounds, std::uint32_t id,
                        QVRenderState& state) const;
    /// The ratio of the source's size, mapped into the target's space, to the
    /// target's reference size (measured once, at the behaviour's start).
    double computeScale(QVElement* target, QVElement* source, const KWRect<double>& bounds, std::uint32_t id,
                        QVRenderState& state);
    /// The size or edge offset that goes with the attribute for sub-channel `id`.
    double getOffset(std::uint32_t id, const CMTime& t) const;
    /// The target's reference bounds; width and height -1 until measured.
    KWRect<double> getReferenceBounds() const;

    // --- Reactions ----------------------------------------------------------------------

    /// Whether `object` (a behaviour: its node) lies inside the group that
    /// carries this behaviour.
    bool checkForRecursion(const QVObjectManipulator* object) const;
    bool canReferenceBehavior(const QVObjectManipulator* object) override;
    /// Whether the source carries an align-to behaviour that aligns the
    /// source to this link's target.
    bool hasCyclicDependencyWithSource() const;
    /// Whether the target channel lies in the target's transform, four-corner
    /// or crop channels.
    bool destChanAffectsSourceTransform() const;
    /// Whether `channel` lies in the source's transform, four-corner or crop
    /// channels.
    bool sourceChanAffectsTargetTransform(const QVChannelBase* channel) const;
    /// Custom Mix shown for mix mode 6, Ease Range otherwise.
    void mixModeChanged();
    /// Offsets shown unless the apply mode adds (then reset and hidden).
    void applyModeChanged();
    /// Range channels and Clamp shown as the Apply Link When mode uses them.
    void applyLinkWhenChanged();
    /// An attribute link onto a scale converts pixels to a ratio: the apply
    /// mode takes the conversion labels (and 0), or its own back.
    void updateApplyMode();
    bool getConvertsToScale() const { return _convertsToScale; }
    /// In a scene whose document has finished loading (or inside the host
    /// editing application), enables the behaviour while it has a usable
    /// source outside its own group and disables it otherwise; then, in any
    /// scene, runs the mode handlers and remembers whether the behaviour is
    /// enabled (the state a later enable or disable notice is compared with).
    void validateParamStates();
    void sceneDidChange() override;
    void notify(unsigned int flags) override;
    void willRemove() override;
    void willReset() override;
    void willRemoveSceneNodeFromScene(QVScene* scene) override;
    /// Sets Source Attribute and has the scene recompute lock dependencies.
    void setSourceAttribute(int attribute);

    // --- Locking ------------------------------------------------------------------------

    std::uint32_t getLockingID() const override;
    QVLockingGroupList* getLockingGroups() override;
    /// Attribute links only: the behaviour with its target and source elements.
    void getLockDependencies(QVLocking* source, Graph& graph, PathSet& path) override;

    // --- Settings -----------------------------------------------------------------------

    QVChanObjectRefWithPicker* getSourceObjectChannel() const { return _sourceObject; }
    QVObjectManipulator* getSourceObject() const;
    QVChannelEnum* getApplyModeChannel() const { return _applyMode; }
    QVChannelDouble* getScaleChannel() const { return _scale; }
    QVChannelEnum* getMixModeChannel() const { return _mixMode; }
    QVChannelDouble* getEaseRangeChannel() const { return _easeRange; }
    QVChannelDouble* getCustomMixChannel() const { return _customMix; }
    QVChannelEnum* getApplyLinkWhenChannel() const { return _applyLinkWhen; }
    QVChannelBool* getClampChannel() const { return _clamp; }
    QVChannelUint32* getSourceAttributeChannel() const { return _sourceAttribute; }
    QVChannelEnum* getSourceFrameModeChannel() const { return _sourceFrameMode; }
    QVChannelPercent* getSourceFrameChannel() const { return _sourceFrame; }
    QVChannelDouble* getSizeOffsetXChannel() const { return _sizeOffsetX; }
    QVChannelDouble* getSizeOffsetYChannel() const { return _sizeOffsetY; }
    QVChannelDouble* getEdgeOffsetChannel() const { return _edgeOffset; }

private:
    // Deletes the parameter channels a file made that no expression claims.
    void removeUnclaimedParamChannels();
    void makeChannels();
    /// Lets go of the expression being read unless it was stored (a file
    /// that ends or starts the behaviour again before its target ID).
    void discardReading();
    void bindChannels();
    QVSceneNode* sceneNodeOf(QVChannelBase* channel) const;
    void rebindSource();
    double solveAttribute(std::uint32_t id, const CMTime& t, double v);

    QVChanObjectRefWithPicker* _sourceObject = nullptr;
    QVChannelUint32* _sourceAttribute = nullptr;
    QVChannelEnum* _applyMode = nullptr;
    QVChannelDouble* _scale = nullptr;
    QVChannelEnum* _mixMode = nullptr;
    QVChannelDouble* _easeRange = nullptr;
    QVChannelDouble* _customMix = nullptr;
    QVChannelEnum* _applyLinkWhen = nullptr;
    QVChannelBool* _clamp = nullptr;
    QVChannelEnum* _sourceFrameMode = nullptr;
    QVChannelPercent* _sourceFrame = nullptr;
    QVChannelDouble* _sizeOffsetX = nullptr;
    QVChannelDouble* _sizeOffsetY = nullptr;
    QVChannelDouble* _edgeOffset = nullptr;

    QVChannelRef _sourceRef;
    std::map<std::uint32_t, QVLinkChannelExpression*> _expressions;
    std::multimap<QVLinkChannelExpression*, QVChannelDouble*> _paramChannels;
    std::set<const QVChannelBase*> _madeParamChannels;
    /// The expression whose elements are being read; owned here until its
    /// target ID stores it among _expressions.
    QVLinkChannelExpression* _reading = nullptr;
    bool _readingStored = false;
    std::vector<std::uint32_t> _skippedIDs;
    std::vector<std::uint64_t> _skippedLines;
    mutable std::recursive_mutex _expressionLock;
    double _internalScale = 1.0;
    KWRect<double> _referenceBounds{0, 0, -1, -1};
    bool _measuring = false;
    bool _convertsToScale = false;
    bool _lockingEnabled = false;
};
