// The parameters behind the text gates set-up screen: the start and length
// of the four time gates of a peak channel, each an element of a
// [channel][gate] state variable chosen by the shared channel index
// (IST_ist_channel) and the gate's own fixed index.  The collection binds
// its members in open and reacts to nothing: a change of a gate from any
// task reaches its member by coupling, and a change of the channel index
// moves all eight members to that channel's gates through their index
// binding.
#pragma once

#include "sorrel/basic/qzl_2d_arrays.h"
#include "sorrel/basic/qzl_scalars.h"
#include "src/display/sorrelScreens/qzl_param_collection.h"

class TextGatesParamCollection : public CQzlParamCollection {
public:
    TextGatesParamCollection() = default;
    ~TextGatesParamCollection() override { stopWatching(); }

    void open() override;
    // Nothing to do: the collection watches no member.
    void update(ISubject*) override {}
    void reSyncCollection() override {}

    CQzlInt32Obj channelIndex;
    CQzlInt32Obj markerOneIndex, markerTwoIndex, markerThreeIndex, markerFourIndex;
    CQzlEnumObj channelIndexEnum;
    CQzlFloat64TwoDArrayObj gateOneStartParam, gateOneLengthParam;
    CQzlFloat64TwoDArrayObj gateTwoStartParam, gateTwoLengthParam;
    CQzlFloat64TwoDArrayObj gateThreeStartParam, gateThreeLengthParam;
    CQzlFloat64TwoDArrayObj gateFourStartParam, gateFourLengthParam;

    // Gate g's (1 to 4) start or length member, and its index.
    CQzlFloat64TwoDArrayObj& start(int gate);
    CQzlFloat64TwoDArrayObj& length(int gate);
};

// Makes and opens the one collection (start-up hands it to the front
// panel's parameters as its maker).
TextGatesParamCollection* textGatesParams_create();
