// The parameters behind the measurement set-up screen: for the active
// measurement (one of the four windows) its two feeds (channel, gate and
// measurement mode of each), the feed function and combination, the hold,
// offset, relative, limits and recorder-output settings, each bound to its
// state variable and indexed by the active measurement; a reading text per
// measurement that the measurement windows keep current; and the queries
// the screen decides its fields by.  A change of a watched member drives
// the front panel's follow-up (feed channel, gate, function and
// combination, the two feeds' modes made compatible, recorder
// auto-scaling) while the screen says the change is its own, and tells the
// screen which fields to enable.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "sorrel/basic/qzl_2d_arrays.h"
#include "sorrel/basic/qzl_arrays.h"
#include "sorrel/basic/qzl_scalars.h"
#include "src/display/sorrelScreens/qzl_param_collection.h"

class MeasSetupScreen;

class MeasSetupParameters : public CQzlParamCollection {
public:
    // Texts with a state each, the current one chosen by an index object.
    // Written and read under the screens lock.
    class MeasString : public CBaseObj {
    public:
        MeasString(unsigned count, CQzlInt32Obj* index);
        const char* getName() override { return ""; }
        const char* getLabel() override { return ""; }
        // Every element's state, without notifying.
        void setState(tState s) override;
        tState getState() override { return m_states[current()]; }
        void setEnabled(bool) override {}
        bool getEnabled() override { return true; }
        void reset() override;
        const char* getString() override { return m_strs[current()].c_str(); }
        void activate() override {}
        void deactivate() override {}

        void setState(tState s, unsigned i);
        void reset(unsigned i);
        void SetStateAndNotify(unsigned i);
        void setString(const char* text, unsigned i);
        // The index object's value, kept within the texts.
        unsigned Index();

    private:
        unsigned current() { return Index(); }

        unsigned m_count;
        CQzlInt32Obj* m_pIndex;   // the collection's
        std::vector<std::string> m_strs;
        std::vector<tState> m_states;
    };

    // A constant index: the feed (0 or 1) of the two-dimensional members.
    class FeedData final : public IScalar<long> {
    public:
        explicit FeedData(long item) : m_item(item) {}
        void set(long v) override { m_item = v; }
        long get() override { return m_item; }

    private:
        long m_item;
    };

    // The recorder element (0 for recorder 1, 1 for recorder 2) of the
    // active window's recorder output; kept while the output is off.
    class RecorderIndex : public CQzlInt32Obj {
    public:
        ~RecorderIndex() override { leaveCoupling(); }
        long get() override;

    private:
        std::atomic<long> kept{0};
    };

    MeasSetupParameters();
    ~MeasSetupParameters() override;

    void open() override;
    void update(ISubject* subject) override;
    // The screen whose couplings follow the members (null: none).
    void setScreen(MeasSetupScreen* s) { screen = s; }

    // The reading text of window index (0 to 3), notified to the screen.
    void UpdateMeas(int index, const char* text);

    bool FeedFuncIsSet();            // the feed function is Combined
    bool OffsetCheckIsSet();
    bool RelativeCheckIsSet();
    bool LimitsCheckIsSet();
    bool RecorderOutputIsSet();      // not "Off"
    bool RecorderOutputAutoIsSet();  // "Auto 1" or "Auto 2"
    bool RecorderOutputIsOff();
    bool CheckChannel();             // feed 1 on channel C or D

    void UpdateChannel(int feed);
    void UpdateGate(int feed);

    CQzlEnumObj m_measIndexEnum;
    CQzlInt32Obj m_measIndex;
    RecorderIndex m_recorderIndex;
    CQzlEnum2DArrayObj m_feed1Chan;
    CQzlInt32TwoDArrayObj m_feed1Gate;
    CQzlEnum2DArrayObj m_feed1Meas;
    CQzlEnumArrayObj m_feedFunc;
    CQzlEnum2DArrayObj m_feed2Chan;
    CQzlInt32TwoDArrayObj m_feed2Gate;
    CQzlEnum2DArrayObj m_feed2Meas;
    CQzlEnumArrayObj m_feedComb;
    CQzlEnumArrayObj m_measHold;
    CQzlBooleanArrayObj m_offsetCheck;
    CQzlFloat64ArrayObj m_offsetValue;
    CQzlBooleanArrayObj m_relativeCheck;
    CQzlFloat64ArrayObj m_relativeValue;
    MeasString m_relativeMeas;
    CQzlBooleanArrayObj m_limitsCheck;
    CQzlFloat64ArrayObj m_limitsMin;
    CQzlFloat64ArrayObj m_limitsMax;
    CQzlEnumArrayObj m_recorderOutput;
    CQzlFloat64ArrayObj m_recorderMin;
    CQzlFloat64ArrayObj m_recorderMax;
    std::unique_ptr<FeedData> m_feed1, m_feed2;

private:
    int activeWindow();
    void feedFunctionChange(int w);
    void recorderOutputChange(int w);

    std::atomic<MeasSetupScreen*> screen{nullptr};   // not owned; outlives the watching
};

// Makes and opens the one collection (start-up hands it to the front
// panel's parameters as its maker).
MeasSetupParameters* measSetupParams_create();
