#include "sorrel/basic/marker_obj.h"

template class CMarkerBaseObj<long>;
template class CMarkerBaseObj<long long>;
template class CMarkerBaseObj<float>;
template class CMarkerBaseObj<double>;
template class CMarkerTraceObj<long>;
template class CMarkerTraceObj<long long>;
template class CMarkerTraceObj<float>;
template class CMarkerTraceObj<double>;
