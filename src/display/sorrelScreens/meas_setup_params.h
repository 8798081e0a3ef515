// The parameters behind the measurement set-up screen, as far as the screen
// needs them until the collection is built: value objects bound to the
// state variables they show, each element chosen by the selected
// measurement window (and feed), and the queries the screen asks.  A
// change of a check box, the recorder output, the feed function or a feed's
// channel, from the front panel or a remote command alike, reaches the
// screen's couplings (watched in the task that made it).
#pragma once

#include <string>

#include "sorrel/basic/qzl_2d_arrays.h"
#include "sorrel/basic/qzl_arrays.h"
#include "sorrel/basic/qzl_scalars.h"

// The selected measurement window (0 to 3) as an index: the display's
// active window.
class MeasWindowIndex : public IScalar<long>, public CQzlBaseObj {
public:
    ~MeasWindowIndex() override { leaveCoupling(); }
    long get() override;
    void set(long) override {}
};

// A fixed index (the feed of a field).
class FixedIndex : public IScalar<long>, public CSimpleBaseObj {
public:
    explicit FixedIndex(long v) : v(v) {}
    long get() override { return v; }
    void set(long) override {}
    const char* getName() override { return ""; }
    const char* getLabel() override { return ""; }
    const char* getString() override { return ""; }

private:
    long v;
};

// A value of the selected window shown by its format active function on
// the 1-based window (and feed, or the window's recorder) it belongs to.
class WindowValueObj : public CQzlBaseObj {
public:
    enum Second { NONE, FEED1, FEED2, RECORDER };
    WindowValueObj() = default;
    explicit WindowValueObj(Second s) : second(s) {}
    ~WindowValueObj() override { leaveCoupling(); }
    const char* getString() override;

private:
    Second second = NONE;
};

// The selected window's result as the screen shows it (set and read under
// the screens lock).
class MeasResultText : public CSimpleBaseObj {
public:
    void setText(const std::string& t);
    const char* getName() override { return ""; }
    const char* getLabel() override { return ""; }
    const char* getString() override { return text.c_str(); }

private:
    std::string text;
};

class MeasSetupScreen;

class MeasSetupParameters : public CSimpleObserver {
public:
    explicit MeasSetupParameters(IQzlHandles* handles) : handles(handles) {}
    ~MeasSetupParameters() override { stopWatching(); }
    // Binds every member to its state variable and watches those the
    // screen's couplings follow.
    void open();
    // The screen whose couplings follow the members (null: none).
    void setScreen(MeasSetupScreen* s) { screen = s; }
    void update(ISubject* subject) override;

    // Feed 1 of the selected window is on channel C or D.
    bool CheckChannel();
    bool FeedFuncIsSet();             // the feed function is Combined
    bool RecorderOutputAutoIsSet();   // "Auto 1" or "Auto 2"
    bool RecorderOutputIsSet();       // not "Off"
    bool RecorderOutputIsOff();
    bool OffsetCheckIsSet();
    bool RelativeCheckIsSet();
    bool LimitsCheckIsSet();
    // The window's result text (the screen shows the selected window's).
    void UpdateMeas(int window, const char* text);

    CQzlEnumObj m_measIndexEnum;
    MeasWindowIndex m_measIndex;
    CQzlEnum2DArrayObj m_feed1Chan, m_feed2Chan;
    WindowValueObj m_feed1Gate{WindowValueObj::FEED1}, m_feed2Gate{WindowValueObj::FEED2};
    CQzlEnum2DArrayObj m_feed1Meas, m_feed2Meas;
    CQzlEnumArrayObj m_feedFunc, m_feedComb, m_measHold;
    CQzlBooleanArrayObj m_offsetCheck, m_relativeCheck, m_limitsCheck;
    WindowValueObj m_offsetValue, m_limitsMin, m_limitsMax;
    WindowValueObj m_recorderMin{WindowValueObj::RECORDER}, m_recorderMax{WindowValueObj::RECORDER};
    CQzlEnumArrayObj m_recorderOutput;
    MeasResultText m_relativeMeas;

private:
    FixedIndex feed1{0}, feed2{1};
    IQzlHandles* handles;   // the framework's, outlives the collection
    MeasSetupScreen* screen = nullptr;   // not owned; outlives the watching
};

// Makes and opens the one collection with the framework manager's handles
// (start-up hands it to the front panel's parameters as its maker).
MeasSetupParameters* measSetupParams_create();
