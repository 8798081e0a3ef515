/*
 * Binds the gate parameters to the state tables and makes the collection that holds them. open
 * walks two local tables, first the integer indices and then the start and length arrays, and
 * gives each member its handles, state variable, function code, active function and, in these two
 * tables, its limits. The gate arrays hold pointers to index members of the same collection for
 * their position, so both must stay together for as long as the arrays are in use.
 */
#include "src/display/sorrelScreens/text_gates_params.h"

#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/semeval_table.h"

namespace {

// The gating variables hold 2 channels by 4 gates.
constexpr long kGateChannels = 2, kGates = 4;

// One row of the first table in open. It refers to the member itself, not a copy, so the setters
// act on the collection and the row can be recognised by the member's address.
struct IndexBinding {
    CQzlInt32Obj& o;
    Qzl_IstCell ist, min, max;
    Qzl_FcodCell fcode;
    Qzl_AfunCell af;
};

struct GateBinding {
    CQzlFloat64TwoDArrayObj& o;
    // Picks the start or the length set of variable, function code, active function and limits;
    // the name and the gate index vary on their own.
    bool start;
    const Mcat_MessageNode* name;
    CQzlInt32Obj& gate;
};

}  // namespace

TextGatesParamCollection* textGatesParams_create() {
    // Without the manager nothing is made and the caller gets null. Otherwise the caller receives
    // an opened collection, of which no pointer is kept here.
    if (qzlManager == nullptr) return nullptr;
    auto* p = new TextGatesParamCollection;
    p->open();
    return p;
}

CQzlFloat64TwoDArrayObj& TextGatesParamCollection::start(int gate) {
    CQzlFloat64TwoDArrayObj* s[] = {&gateOneStartParam, &gateTwoStartParam, &gateThreeStartParam,
                                    &gateFourStartParam};
    // Gate 3 gives element 2. A number outside 1 to 4, such as 0 or 5, gives gate one, so the
    // array is never read past its ends.
    return *s[gate >= 1 && gate <= 4 ? gate - 1 : 0];
}

CQzlFloat64TwoDArrayObj& TextGatesParamCollection::length(int gate) {
    CQzlFloat64TwoDArrayObj* l[] = {&gateOneLengthParam, &gateTwoLengthParam, &gateThreeLengthParam,
                                    &gateFourLengthParam};
    return *l[gate >= 1 && gate <= 4 ? gate - 1 : 0];
}

void TextGatesParamCollection::open() {
    CQzlParamCollection::open();
    IQzlHandles* handles = getQzlHandles();
    for (const IndexBinding& b : {
             IndexBinding{channelIndex, &IST_ist_channel, &IST_ist_channel_min, &IST_ist_channel_max,
                          &FCOD_fcod_channel, &AFUN_afun_channel},
             IndexBinding{markerOneIndex, &IST_ist_markerOneIndex, &IST_ist_markerOneIndex_min,
                          &IST_ist_markerOneIndex_max, &FCOD_fcod_markerOneIndex, &AFUN_afun_markerOneIndex},
             IndexBinding{markerTwoIndex, &IST_ist_markerTwoIndex, &IST_ist_markerTwoIndex_min,
                          &IST_ist_markerTwoIndex_max, &FCOD_fcod_markerTwoIndex, &AFUN_afun_markerTwoIndex},
             IndexBinding{markerThreeIndex, &IST_ist_markerThreeIndex, &IST_ist_markerThreeIndex_min,
                          &IST_ist_markerThreeIndex_max, &FCOD_fcod_markerThreeIndex, &AFUN_afun_markerThreeIndex},
             IndexBinding{markerFourIndex, &IST_ist_markerFourIndex, &IST_ist_markerFourIndex_min,
                          &IST_ist_markerFourIndex_max, &FCOD_fcod_markerFourIndex, &AFUN_afun_markerFourIndex},
         }) {
        b.o.setQzlHandles(handles);
        b.o.setIstate(b.ist);
        b.o.setFcode(b.fcode);
        // The channel index alone gets a format active function here; the marker indices go
        // without.
        if (&b.o == &channelIndex) b.o.setFormatAfun(b.af);
        b.o.setAfun(b.af);
        b.o.setMinMaxIstate(b.min, b.max);
    }
    // This member is bound to a state variable of its own, IST_inputSettingsChannel. The gate
    // arrays below take channelIndex and not this one as their index.
    channelIndexEnum.setQzlHandles(handles);
    channelIndexEnum.setIstate(&IST_inputSettingsChannel);
    channelIndexEnum.setFcode(&FCOD_fcod_inputSettingsChannel);
    channelIndexEnum.setFormatAfun(&AFUN_inputSettingsChannel);
    channelIndexEnum.setAfun(&AFUN_inputSettingsChannel);
    for (const GateBinding& g : {
             GateBinding{gateOneStartParam, true, MESS_timeGate1Start, markerOneIndex},
             GateBinding{gateOneLengthParam, false, MESS_timeGateLength, markerOneIndex},
             GateBinding{gateTwoStartParam, true, MESS_timeGate2Start, markerTwoIndex},
             GateBinding{gateTwoLengthParam, false, MESS_timeGateLength, markerTwoIndex},
             GateBinding{gateThreeStartParam, true, MESS_timeGate3Start, markerThreeIndex},
             GateBinding{gateThreeLengthParam, false, MESS_timeGateLength, markerThreeIndex},
             GateBinding{gateFourStartParam, true, MESS_timeGate4Start, markerFourIndex},
             GateBinding{gateFourLengthParam, false, MESS_timeGateLength, markerFourIndex},
         }) {
        g.o.setQzlHandles(handles);
        g.o.setIstate(g.start ? &IST_sense_timeGatingStart : &IST_sense_timeGatingLength, kGateChannels, kGates);
        g.o.setFcode(g.start ? &FCOD_fcod_timeGatingStart : &FCOD_fcod_timeGatingLength);
        // One edit active function for all starts, one for all lengths: the
        // screen's entry names the gate by its sub-operations.
        g.o.setAfun(g.start ? &AFUN_timeGatingStart1 : &AFUN_timeGatingLength1);
        g.o.setNameMess(g.name);
        g.o.setLabelMess(g.name);
        if (g.start)
            g.o.setMinMaxIstate(&IST_sense_timeGatingStart_min, &IST_sense_timeGatingStart_max);
        else
            g.o.setMinMaxIstate(&IST_sense_timeGatingLength_min, &IST_sense_timeGatingLength_max);
        // The channel index fills the first three places and the gate's own index the last three,
        // matching the 2 by 4 dimensions given above. All four starts share one state variable, as
        // do all four lengths, so only this index pair tells one gate's member from another's.
        g.o.setpIndex(&channelIndex, &channelIndex, &channelIndex, &g.gate, &g.gate, &g.gate);
    }
}
