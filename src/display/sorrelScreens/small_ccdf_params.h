// The parameters behind the small CCDF screen: the two read-out points of a
// peak channel's CCDF statistics (a probability in percent, a level in dB
// above the average), one element per CCDF channel (A and B), and the four
// result texts of each channel (the level at the probability, the
// probability of the level, the sample count and the count so far).  A
// change of either point answers it from the channel's CCDF controller and
// blanks the other results until the screen writes them again.
//
// The channel shown is the trace channel (IST_ist_traceChannel), which can
// name C or D: those have no element, read as unavailable (empty texts,
// STATE_na) and take no write.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sorrel/basic/qzl_arrays.h"
#include "sorrel/basic/qzl_scalars.h"
#include "src/display/sorrelScreens/qzl_param_collection.h"
#include "src/meas/ccdf_ctrl.h"

// The channels with a CCDF controller, and so with an element of each
// member.
inline constexpr int kCcdfChannels = 2;

// What the screen and its collection ask a channel's CCDF controller: each
// false (and nothing written) without a valid result.  The controllers' own
// answers unless a test puts others in.
struct SmallCcdfAnswers {
    bool (*level)(CCDFCtrl* c, bool wait, float percent, float* dB);
    bool (*probability)(CCDFCtrl* c, bool wait, float dB, float* percent);
    bool (*table)(CCDFCtrl* c, bool wait, resultsTable_t* out);
};
extern SmallCcdfAnswers smallCcdfAnswers;

// The CCDF controller of a channel (null for C and D, and without one).
CCDFCtrl* smallCcdf_controller(int channel);
// The element of a per-CCDF-channel variable (IST_ccdf_xscaledB,
// IST_ccdf_yscalePer) of a channel, 0 outside them.
double smallCcdf_point(const Is_IdStruct* v, int channel);

class SmallCCDFParamCollection : public CQzlParamCollection {
public:
    // An observable list of texts with a state each, the one shown chosen
    // by an index object.  Written and read from several tasks: each text
    // under the list's own lock.
    class MeasString : public CBaseObj {
    public:
        MeasString(uint32_t count, CQzlInt32Obj* index);

        const char* getName() override { return ""; }
        const char* getLabel() override { return ""; }
        // Every element's state, without notifying.
        void setState(tState s) override;
        // The current element's state; STATE_na outside the list.
        tState getState() override;
        void setEnabled(bool) override {}
        bool getEnabled() override { return true; }
        // Every element: the empty text, STATE_na.
        void reset() override;
        // The current element's text, in a buffer of the calling task's own
        // that lasts until that task's next getString of a list; the empty
        // text outside the list.
        const char* getString() override;
        void activate() override {}
        void deactivate() override {}

        void setState(tState s, int i);
        void reset(int i);
        void SetStateAndNotify(int i);
        // Copies the text into element i, then SetStateAndNotify (i); an
        // element outside the list takes nothing.
        void setString(const char* text, int i);
        // Element i's text (the empty text outside the list).
        std::string text(int i) const;
        // The index object's value.
        int Index();

    private:
        bool holds(int i) const { return i >= 0 && i < static_cast<int>(m_count); }

        const uint32_t m_count;
        CQzlInt32Obj* m_pIndex;           // not owned
        mutable std::mutex m_lock;        // m_strs and m_states
        std::vector<std::string> m_strs;
        std::vector<tState> m_states;
    };

    SmallCCDFParamCollection() = default;
    ~SmallCCDFParamCollection() override { stopWatching(); }

    void open() override;
    // A change of a read-out point of the channel shown: its answer from the
    // controller, the other results blanked.
    void update(ISubject* subject) override;
    // The trace channel made the channel of the active window's half of the
    // display.
    virtual void synch();

    // The channel the members show (IST_ist_traceChannel).
    int shownChannel();

    CQzlFloat64ArrayObj xScaledBParam;
    CQzlFloat64ArrayObj yScalePerParam;
    MeasString display_per_param{kCcdfChannels, &channelIndex};
    MeasString display_dB_param{kCcdfChannels, &channelIndex};
    MeasString display_sample_param{kCcdfChannels, &channelIndex};
    MeasString display_elapsed_param{kCcdfChannels, &channelIndex};
    CQzlInt32Obj channelIndex;
};

// Makes and opens the one collection (start-up hands it to the front
// panel's parameters as its maker).
SmallCCDFParamCollection* smallCCDFParams_create();
