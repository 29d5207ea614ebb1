#pragma once
// API: ready

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVCurveChain.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QVChannelImpl;
class QVChannelInfo;
class QVCurve;
class QVCurveNode;

/// A single-valued channel: one curve (its animation), the curve-processing
/// chain through which behaviours change the value, and two pairs of
/// records: the implementation record (curve prototype, limits) and the
/// display record (slider range, steps, display scale, unit suffix), each as
/// the current and the default record.
///
/// Values. Without keys the channel holds one value, its initial value (the
/// curve's value without keys). setValue sets that value, or sets a key at
/// the time when the channel is animated (has keys). The default value is
/// what reset returns to.
///
/// Construction (value-channel classes): the constructor takes the records
/// given to it, possibly null. The subclass constructor then calls
/// setupInfo with its class's shared display record and setupImpl with its
/// class's shared implementation record: a record given to the constructor
/// becomes both the current and the default record, otherwise the shared
/// one does. setupImpl makes the channel's curve (a working copy of the
/// record's curve prototype) and takes the record's default value; a channel
/// has no curve before it, so nothing may evaluate it earlier.
///
/// Threads: evaluation (getValueAs..., getCurveValue, getCurveValueForNode,
/// getSamples) reads the curve's and the chain's published snapshots and
/// takes no lock; it may run on any thread while the main thread edits.
/// The curve object lives as long as the channel (edits change its contents,
/// never replace it). Everything else is edited on the main thread.
class PL_EXPORT QVChannel : public QVChannelBase {
public:
    QVChannel(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
              const QVChannelImpl* impl, const QVChannelInfo* info);
    /// No parent, flags 0.
    QVChannel(QVFactory* factory, const KWString& name, std::uint32_t id, const QVChannelImpl* impl,
              const QVChannelInfo* info);
    /// Copies records, curve (keys and settings) and default value. The
    /// chain starts empty: its nodes belong to the behaviours acting on
    /// other, and a copied object's behaviours add their own nodes to the
    /// copy (cloning them here would apply each behaviour twice).
    QVChannel(const QVChannel& other, QVChannelFolder* parent);
    ~QVChannel() override;

    // --- Records -----------------------------------------------------------------

    const QVChannelImpl* getImpl() const { return _impl; }
    const QVChannelImpl* getDefaultImpl() const;
    const QVChannelInfo* getInfo() const { return _info; }
    const QVChannelInfo* getDefaultInfo() const;
    /// Makes `info` the current display record (not owned; null is ignored).
    void setInfo(const QVChannelInfo* info);
    /// Makes `impl` the current implementation record (not owned; null is
    /// ignored); the curve takes the record's limits.
    void setImpl(const QVChannelImpl* impl);

    /// The channel's curve (null only before setupImpl).
    QVCurve* getCurve() const { return _curve; }

    // --- Evaluation (any thread, no lock) --------------------------------------------

    /// The value at local time t: the curve, then every node of the chain.
    /// evalArg (glyph or character index for per-glyph channels, else 0) is
    /// handed to every node.
    virtual double getValueAsDouble(const CMTime& t, double evalArg = 0) const;
    /// getValueAsDouble rounded to the nearest integer (clamped to int32).
    std::int32_t getValueAsInt(const CMTime& t, double evalArg = 0) const;
    /// getValueAsDouble rounded to the nearest integer (clamped to uint32).
    std::uint32_t getValueAsUint(const CMTime& t, double evalArg = 0) const;
    /// The curve alone (no chain). With `localTime` false, t is global time
    /// and is converted first.
    double getCurveValue(const CMTime& t, bool localTime = true) const;
    /// The curve through `node` inclusive; null: the curve alone. A node not
    /// in the chain gives the whole chain's value.
    double getCurveValueForNode(const CMTime& t, const QVCurveNode* node, double evalArg = 0) const;
    /// `count` values from local time start in steps of `step`, through the
    /// nodes before `stopBefore` (null: the curve alone). `times`, when not
    /// null, receives the sample times. Both arrays hold `count` entries.
    void getSamples(const QVCurveNode* stopBefore, const CMTime& start, const CMTime& step, std::uint32_t count,
                    CMTime* times, double* values, double evalArg = 0) const;
    /// Asks for the memory an evaluation reads, one level per stage (a hint:
    /// nothing waits for it, nothing changes): 0 the channel, 1 its curve,
    /// 2 the curve's published state. Each stage reads what the one before
    /// brought in, so a loop over many channels runs them some steps apart.
    void prefetchEvaluation(int stage) const;
    /// A number that grows whenever a curve or a curve-processing chain
    /// anywhere in the process publishes a change (keys, values, limits,
    /// settings, nodes), after the change can be read. A channel without keys
    /// and nodes keeps its value while the number stays, so a value read
    /// after reading the number may be kept for as long as it does.
    static std::uint64_t valueGeneration();

    // --- Values (main thread) ---------------------------------------------------

    /// Sets the value at local time t: a key when the channel is animated,
    /// otherwise the channel's initial value. The nearest object root is
    /// asked first (channelValueWillBeSet) and may change the value; the
    /// value is clamped to the channel's limits. A locked channel is left
    /// alone. `userEdit` reports the edit as kind 1 (willBeModified), else
    /// kind 0.
    ///
    /// Switches (channels whose curve is Boolean, see QVCurveBool): every
    /// value set or read into the channel — setValue, setDefaultValue,
    /// setInitialValue, the "value" and "default" attributes of a file, keys
    /// — first becomes 1 when it is at least 1e-7 or at most −1e-7 (or NaN)
    /// and 0 otherwise, and only then meets the limits; so −0.5 reads 1 here
    /// as it does through a key of the same file.
    ///
    /// Record mode (QVCoreGlobals::shouldRecord): a keyframable channel
    /// without keys and without flag 0x8000000 (not recorded) takes a key at
    /// t instead of a new initial value; when the root asks for it
    /// (shouldAddKeypointAt0) and t is not 0, a key at local time 0 first
    /// keeps the value the channel had.
    virtual void setValue(const CMTime& t, double value, bool userEdit = false);
    /// Sets the value at local time t so that the channel shows `value`
    /// there after its curve-processing nodes (the behaviours acting on it):
    /// what the nodes add at t — the value they give less the curve's — is
    /// taken off before setValue stores it. Without nodes this is setValue.
    /// The nodes' contribution is read once, at the value the channel has
    /// now: a node that adds a fixed amount at t (an offset) is met exactly;
    /// for one whose contribution depends on the value it meets, the stored
    /// value is that one step. Nothing is stored when the value shown or
    /// the curve's is not a number (a node without an answer), nor on a
    /// locked channel.
    void setValueOffsetByBehaviors(const CMTime& t, double value, bool userEdit = false);
    /// setValue as if record mode were off: a key only when the channel has
    /// keys already.
    void setValueAndIgnoreRecordOption(const CMTime& t, double value, bool userEdit = false);
    /// Sets the value at t to the value the curve has there (pins it as a
    /// key when animated); announces the edit.
    virtual void setValue(const CMTime& t);
    virtual void setDefaultValue(double value);
    double getDefaultValue() const { return _defaultValue; }
    /// Makes the current initial value the default value.
    void setDefaultToCurrentValue();
    /// The value without keys. `announce` reports the edit first.
    virtual void setInitialValue(double value, bool announce = false);
    double getInitialValue() const;
    /// Removes keys; initial value = default value.
    void reset() override;
    /// reset, records back to the default records, flags back to the saved
    /// flags.
    void resetToDefault() override;
    /// The channel has keys.
    bool isAnimated() const;
    /// A key lies exactly at local time t.
    bool hasKeypointAt(const CMTime& t) const;
    /// Sets a key at t holding the curve's value there (through no node),
    /// even on a channel without keys; announces the edit. Nothing on a
    /// locked channel.
    void addKeypointAt(const CMTime& t);
    /// Makes the key at t flat: horizontal in and out tangents, each a third
    /// of the way to the neighbouring key (no tangent on a side without
    /// one). False, nothing changed, without a key at t or when locked.
    bool flattenAtTime(const CMTime& t);
    /// Gives the key at t linear interpolation. False, nothing changed,
    /// without a key at t or when locked.
    bool setLinearAtTime(const CMTime& t);
    /// Thins the keys between start and end (the end at or before start:
    /// to the last key) that the curve can do without. With smoothing > 1
    /// each key's value first becomes the mean of the `smoothing` keys
    /// around it. Then a key closer than minimumSpacing to the key kept
    /// before it goes, and, while more than minimumKeys keys are left, the
    /// inner key lying nearest the straight line between its neighbours
    /// goes as long as it lies within tolerance × scale of that line. The
    /// first and last keys of the range stay. `timeScale` stretches the
    /// time axis against the values when the distances are measured (1 s
    /// of time counts as timeScale in value). Nothing on a locked channel
    /// or one without a curve.
    void reduceKeyframes(const CMTime& start, const CMTime& end, const CMTime& minimumSpacing, double tolerance,
                         double scale, int minimumKeys, int smoothing, double timeScale = 1.0);
    /// Whether keys may be set (the curve's keyframable switch).
    /// `announce` reports the change first.
    virtual void setKeyframable(bool keyframable, bool announce = false);
    bool isKeyframable() const;

    bool isModified(bool includeState = false) const override;

    // --- Limits and display -------------------------------------------------------

    double getMin() const;
    double getMax() const;
    /// Lower / upper limit of the channel's values, kept within the current
    /// implementation record's hard limits.
    void setMin(double value);
    void setMax(double value);
    double getSliderMin() const;
    /// The slider maximum of the current display record.
    virtual double getSliderMax() const;
    void setSliderMin(double value);
    void setSliderMax(double value);
    double getCoarseStep() const;
    double getFineStep() const;
    /// The slider's steps (coarse: a drag's, fine: with the modifier).
    void setCoarseStep(double step);
    void setFineStep(double step);
    double getDisplayScale() const;
    /// The display scale (shown value = (value − offset) × scale).
    void setScale(double scale);
    double getDisplayOffset() const;
    /// The display offset, in stored units (see setScale).
    void setDisplayOffset(double offset);
    /// A stored value as shown, and a shown value as stored (a scale of 0
    /// shows everything as 0 and stores the offset).
    double toDisplayValue(double value) const;
    double fromDisplayValue(double shown) const;
    KWString getUnitSuffix() const;
    void setUnitSuffix(const KWString& suffix);

    // --- Curve settings (forwarded to the curve) ---------------------------------

    void setInterpolation(std::uint32_t code);
    std::uint32_t getInterpolation() const;
    /// side 0: before the first key; 1: after the last key.
    void setExtrapolation(std::uint32_t code, int side);
    std::uint32_t getExtrapolation(int side) const;
    void setIsSpline(bool spline);
    bool isSpline() const;
    /// The curve's interpolation and spline mode as they are now count as
    /// the channel's own (QVCurve::keepSettingsAsBuilt): an owner setting up
    /// a channel it made calls it after setting them.
    void keepCurveSettingsAsBuilt();
    /// A parametric channel is one coordinate of a path: its keys are the
    /// path's control points at the parameters 0, 1, 2, ... (as times), and
    /// the curve runs smoothly through them. True makes the curve a spline
    /// whose new keys are Bezier keys (the points a path gains between its
    /// ends); false a plain curve with linear keys. Existing keys keep their
    /// own interpolation; the path type sets that (an owner's setting, not
    /// written to files).
    void setParametric(bool parametric);
    /// A discrete channel holds each key's value up to the next key (its
    /// curve is stepped, see QVCurve::isStepped). A setting of the owner,
    /// made again after every read: not written to files.
    void setDiscrete(bool discrete);
    bool isDiscrete() const;
    std::size_t getNumberOfKeyframes() const;

    // --- Keyframes by handle (local time) ------------------------------------------

    /// The handles of the keys in time order.
    std::vector<std::uint64_t> getKeyframes() const;
    /// The local time and value of the key with `handle`; false, outputs
    /// unchanged, when the key is gone.
    bool getKeyframe(std::uint64_t handle, CMTime& time, double& value) const;
    /// Whether the key with `handle` is enabled (false when it is gone).
    bool getKeyframeEnabled(std::uint64_t handle) const;
    /// The handle of the key at exactly local time t; 0 when there is none.
    std::uint64_t getKeyframe(const CMTime& t) const;
    /// Removes every key and keeps, as the channel's value, the value it had
    /// at local time t. Nothing on a locked channel. With `announce` the edit
    /// is reported first.
    void removeAllValues(const CMTime& t, bool announce);

    // --- Curve-processing chain -----------------------------------------------

    /// The chain owns the node from now on.
    void appendCurveProcessingNode(QVCurveNode* node);
    /// After `after`; null or a node not in the chain: first.
    void insertCurveProcessingNode(QVCurveNode* node, QVCurveNode* after);
    /// Takes the node out without deleting it (the caller owns it again);
    /// false when it is not in the chain.
    bool removeCurveProcessingNode(QVCurveNode* node);
    /// Takes the node out and deletes it; false when it is not in the chain.
    bool deleteCurveProcessingNode(QVCurveNode* node);
    /// The nodes in chain order.
    std::vector<QVCurveNode*> enumerateCurveProcessingNodes() const;
    std::size_t getNumberOfCurveProcessingNodes() const;
    /// The node before `node`; null for the first or a node not in the chain.
    QVCurveNode* getPreviousProcessingNode(const QVCurveNode* node) const;
    QVCurveChain& getCurveChain() const { return const_cast<QVCurveChain&>(_chain); }

    // --- Whole-animation edits ---------------------------------------------------

    /// Replaces the keys of `range` by one key per frame holding the value
    /// through the chain; the chain is left as it is.
    void bake(const KWTimeRange& range, const CMTime& frameDuration) override;
    /// Multiplies every value (keys, initial and default value) by k.
    void scaleChannel(double k);
    /// Copies the keys of `source` into this channel so that the source's
    /// first key lands at local time `start` (the others keep their distance
    /// to it; values, interpolation, tangents and key flags are copied, keys
    /// already here at the same times are replaced, others stay). A source
    /// without keys gives its value at `start` (setValue). False, with
    /// nothing changed, for a null source, this channel, a locked channel or
    /// a start that is not a number. The edit is reported as kind 0.
    bool copyKeyframesFromChannel(const CMTime& start, const QVChannel* source);
    /// Moves every key by `timeOffset` and adds `valueOffset` to every value
    /// (keys and initial value).
    void offsetChannel(const CMTime& timeOffset, double valueOffset);
    /// QVCurve::closeParametricCurve on the channel's curve. False, nothing
    /// changed, on a locked channel. The edit is reported as kind 0.
    bool closeParametricCurve();
    /// QVCurve::simplify on the channel's curve (the curve's own keys, not
    /// the chain's values). False, nothing changed, on a locked channel or
    /// for arguments the curve refuses. The edit is reported as kind 0.
    bool simplify(const CMTime& start, const CMTime& end, const CMTime& step, double tolerance,
                  std::uint32_t smoothing, double tangentWeight, bool monotone);

    // --- QVChannelBase ---------------------------------------------------------

    /// Also the records, the curve's contents and the default value; the
    /// chain is left as it is (its nodes belong to behaviours).
    bool assign(const QVChannelBase* other) override;
    bool compare(const QVChannelBase* other) const override;
    const char* getObjCWrapperName() const override;
    /// Writes the value at t (through the chain).
    void calcHashForState(KWSerializerWriteStream& stream, const CMTime& t) override;
    /// Writes the curve's element when the channel is animated or its curve
    /// settings differ from the record's prototype.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    /// Also the curve.
    void prefetchLinks(QVChannelPrefetch& prefetch) const override;
    /// Hands a "curve" element to the curve.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

protected:
    /// Construction step 3: with no display record given to the constructor,
    /// the class's shared record becomes the current and default one.
    void setupInfo(const QVChannelInfo* classShared);
    /// Construction step 5: the same for the implementation record; then the
    /// channel's curve is made from the chosen record's prototype and the
    /// default value taken from it (unless the curve exists already).
    void setupImpl(const QVChannelImpl* classShared);

    void readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element) override;
    void writeAttributes(KWSerializerWriteStream& stream) override;

private:
    /// Sets the curve's limits to the record's (see QVChannelImpl).
    void takeRecordLimits();
    void makeCurve();
    void setValue(const CMTime& t, double value, bool userEdit, bool record);
    QVChannelInfo& ownInfo();
    double clampToLimits(double value) const;
    /// The switch rule (0 or 1) for channels with a Boolean curve; other
    /// values unchanged.
    double applyValueRule(double value) const;
    /// applyValueRule, then clampToLimits.
    double limitValue(double value) const;

    // Makes the curve a working copy of `from`, in _curveRoom when its class
    // fits there; drops the one before.
    void adoptCurveCopy(const QVCurve& from);
    void dropCurve();

    // What a hash of the channel reads comes first, right after the base
    // part: the curve, the default value and the room the curve is built in,
    // so that the walk finds them in the lines it reads for the channel
    // anyway, with no pointer to follow to a separate curve.
    // The curve: in _curveRoom, or (a class of curve that does not fit) on
    // its own; null only before setupImpl.
    QVCurve* _curve = nullptr;
    double _defaultValue = 0;
    static constexpr std::size_t kCurveRoom = 56;
    alignas(8) unsigned char _curveRoom[kCurveRoom];
    const QVChannelImpl* _impl;
    const QVChannelInfo* _info;
    // What a channel keeps once its records depart from the ones it was
    // made with: those defaults, and a private display record made when it
    // changes its own slider range or scale (shared records are never
    // written to). Most channels never depart, and keep none.
    struct Departures;
    std::unique_ptr<Departures> _departures;
    // Makes the record, with the current records as the defaults, before
    // the first departure.
    Departures& depart();
    // Holds no state of its own until a node joins it.
    QVCurveChain _chain;
};
