#include "sorrel/basic/trace_data.h"

template class CBaseTraceData<long>;
template class CBaseTraceData<long long>;
template class CBaseTraceData<float>;
template class CBaseTraceData<double>;
template class CSimpleTraceData<long>;
template class CSimpleTraceData<long long>;
template class CSimpleTraceData<float>;
template class CSimpleTraceData<double>;
