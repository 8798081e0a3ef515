#include "sorrel/basic/qzl_2d_arrays.h"

#include "sorrel/basic/sorrel_log.h"

namespace {

// Two sub-operation indices, valid for one request.
struct TwoSubops {
    Qzl_Int16 levelValues[2];
};

bool inside(long i, long j, long sizeI, long sizeJ) { return i >= 0 && i < sizeI && j >= 0 && j < sizeJ; }

}  // namespace

// ---- Int32 -----------------------------------------------------------------------------------

void QzlInt32TwoDElement::traceGet(long i, long j, long v, Is_Index f) {
    sorrelLog(SorrelLogLevel::Debug, "CQzlInt32TwoDArray::get(%ld,%ld)=%ld flat_index=%ld\n", i, j, v,
              static_cast<long>(f));
}

void QzlInt32TwoDElement::traceSet(long i, long j, long v, Is_Index f) {
    sorrelLog(SorrelLogLevel::Debug, "CQzlInt32TwoDArray::set(%ld,%ld,%ld) flat_index=%ld\n", i, j, v,
              static_cast<long>(f));
}

// ---- enumeration -------------------------------------------------------------------------------

void CQzlEnum2DArrayObj::setIstate(Qzl_IstCell item, int sizeI, int sizeJ) {
    CQzlBaseObj::setIstate(item);
    m_maxSizeI = sizeI;
    m_maxSizeJ = sizeJ;
    setSizeState(static_cast<tIndex>(sizeI), static_cast<tIndex>(sizeJ));
}

int CQzlEnum2DArrayObj::get(long i, long j) {
    if (!CurIsAccessible() || !inside(i, j, m_maxSizeI, m_maxSizeJ)) return 0;
    const Is_Index f = flatIndex(static_cast<int>(i), static_cast<int>(j));
    return f == -1 ? 0 : IstRead(IST_cur, f);
}

void CQzlEnum2DArrayObj::set(long i, long j, int v) {
    req.queryFlag = 0;
    if (!inside(i, j, m_maxSizeI, m_maxSizeJ)) return;
    const Is_Index f = flatIndex(static_cast<int>(i), static_cast<int>(j));
    if (f == -1 || get(i, j) == v) return;
    if (evaluate) {
        if (FCOD == nullptr) return;
        const TwoSubops subops{{static_cast<Qzl_Int16>(i + 1), static_cast<Qzl_Int16>(j + 1)}};
        req.fop.subopcodes = reinterpret_cast<const Se_SubopcodeInfo*>(&subops);
        req.par.value = v;
        req.fop.functionCode = *FCOD;
        SeEvaluate();
        req.fop.subopcodes = nullptr;
    } else {
        IstWrite(IST_cur, f, v);
    }
}

const char* CQzlEnum2DArrayObj::getString(long i, long j) {
    if (i + 1 > m_maxSizeI || i + 1 <= 0 || j + 1 > m_maxSizeJ || j + 1 <= 0) return "";
    return formatSubops(2, static_cast<int>(i + 1), static_cast<int>(j + 1));
}

void CQzlEnum2DArrayObj::set(int v) {
    tIndex i, j;
    getCurIndex(&i, &j);
    set(i, j, v);
}

int CQzlEnum2DArrayObj::get() {
    tIndex i, j;
    getCurIndex(&i, &j);
    return get(i, j);
}

bool CQzlEnum2DArrayObj::available() {
    if (pIndexIValue == nullptr || pIndexJValue == nullptr) return true;
    tIndex i, j;
    getCurIndex(&i, &j);
    return inside(i, j, m_maxSizeI, m_maxSizeJ);
}
