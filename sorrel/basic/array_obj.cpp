#include "sorrel/basic/array_obj.h"

void CBaseArrayObj::setState(tIndex i, tState s) {
    if (m_state.getpData() != nullptr) m_state.set(i, s);
}

void CBaseArrayObj::setpIndex(IObj* indexObj, ISubject* indexSubject, IScalar<long>* indexValue) {
    pIndexObj = indexObj;
    pIndexSubject = indexSubject;
    pIndexValue = indexValue;
    open();
}

tIndex CBaseArrayObj::getCurIndex() { return pIndexValue != nullptr ? static_cast<tIndex>(pIndexValue->get()) : 0; }

void CBaseArrayObj::setCurIndex(tIndex i) {
    if (pIndexValue != nullptr && i >= 0 && i < m_maxSize) pIndexValue->set(i);
}

const char* CBaseArrayObj::getIndexName() {
    if (pIndexObj == nullptr) return "";
    const char* name = pIndexObj->getName();
    return name != nullptr ? name : "";
}
