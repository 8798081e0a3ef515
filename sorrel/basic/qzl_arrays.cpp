/*
 * Reads, writes, sizes, formats and edits the elements of the Boolean, enumeration, floating-point
 * and integer arrays. An index counted from 0 is checked against m_maxSize, then becomes a flat
 * index for reading and sub-operation i + 1 for the evaluator and the formatter. Binding with
 * setIstate has to come before setSize, which takes over only counts up to the bound one. A
 * Boolean or enumeration set reads the element first and stops when nothing would change.
 */
#include "sorrel/basic/qzl_arrays.h"

namespace {

// One sub-operation index, valid for one request.
struct OneSubop {
    Qzl_Int16 levelValues[1];
};

// The result points into s itself, so s has to outlive the evaluator call that reads it.
const Se_SubopcodeInfo* subops(const OneSubop& s) { return reinterpret_cast<const Se_SubopcodeInfo*>(&s); }

const Fp2_SopcType kUseSopc{FP2_USE_SOPC};

}  // namespace

// ---- Boolean ---------------------------------------------------------------------------

void CQzlBooleanArrayObj::setIstate(Qzl_IstCell ist, int n) {
    CQzlBaseObj::setIstate(ist);
    m_maxSize = n;
}

void CQzlBooleanArrayObj::setSize(tIndex n) {
    // A count of 0 or one above the bound leaves m_size as it was: with m_maxSize 4, setSize(6)
    // keeps the old size.
    if (n > 0 && n <= m_maxSize) m_size = n;
    setSizeState(n);
}

bool CQzlBooleanArrayObj::get(tIndex i) {
    if (i < 0 || i >= m_maxSize) return false;
    const Is_Index f = flatIndex(i);
    return f != -1 && readElement<Qzl_Boolean>(IST_cur, f, QZL_TYPE_BOOLEAN, 0) != 0;
}

void CQzlBooleanArrayObj::set(tIndex i, bool b) {
    if (i < 0 || i >= m_maxSize || flatIndex(i) == -1) return;
    if (get(i) == b || FCOD == nullptr) return;
    const OneSubop subop{{static_cast<Qzl_Int16>(i + 1)}};
    req.fop.subopcodes = subops(subop);
    req.fop.operation = SE_COMMAND;
    req.par.value = b ? 1 : 0;
    req.fop.functionCode = *FCOD;
    Se_Handle se = qzl != nullptr ? qzl->Se() : nullptr;
    if (se != nullptr) se->evaluate(se, &req.fop, nullptr, &req.queryFlag, 0);
    // subop ends with this method while req lives on in the object, so its address must not stay
    // behind for a later request.
    req.fop.subopcodes = nullptr;
}

const char* CQzlBooleanArrayObj::getString(tIndex i) {
    const int k = i + 1;
    if (k > m_maxSize || k < 1) return "";
    return formatSubops(1, k);
}

// ---- enumeration -------------------------------------------------------------------------

void CQzlEnumArrayObj::setIstate(Qzl_IstCell ist, int n) {
    CQzlBaseObj::setIstate(ist);
    m_maxSize = n;
}

void CQzlEnumArrayObj::setSize(tIndex n) {
    if (n > 0 && n <= m_maxSize) m_size = n;
    setSizeState(n);
}

int CQzlEnumArrayObj::get(tIndex i) {
    if (i < 0 || i >= m_maxSize || !CurIsAccessible()) return 0;
    const Is_Index f = flatIndex(i);
    return f == -1 ? 0 : IstRead(IST_cur, f);
}

void CQzlEnumArrayObj::set(tIndex i, int v) {
    // Cleared ahead of the early returns, so that a set which sends nothing leaves no flag from an
    // earlier request.
    req.queryFlag = 0;
    if (i < 0 || i >= m_maxSize) return;
    const Is_Index f = flatIndex(i);
    if (f == -1 || get(i) == v) return;
    if (evaluate) {
        // In evaluator mode a missing function code drops the change; there is no fallback to the
        // direct write.
        if (FCOD == nullptr) return;
        const OneSubop subop{{static_cast<Qzl_Int16>(i + 1)}};
        req.fop.subopcodes = subops(subop);
        req.par.value = v;
        req.fop.functionCode = *FCOD;
        SeEvaluate();
        req.fop.subopcodes = nullptr;
    } else {
        IstWrite(IST_cur, f, v);
    }
}

void CQzlEnumArrayObj::setMin(int v) {
    if (MinIsAccessible()) IstWrite(IST_min, 0, v);
    // Covers the whole bound count, not just m_size. With v 3 and elements 1, 5, 3 only the first
    // is set. An element without a flat index reads 0 and may pass the test, but set then leaves
    // it alone.
    for (int k = 0; k < m_maxSize; ++k)
        if (get(k) < v) set(k, v);
}

void CQzlEnumArrayObj::setMax(int v) {
    if (MaxIsAccessible()) IstWrite(IST_max, 0, v);
    for (int k = 0; k < m_maxSize; ++k)
        if (get(k) > v) set(k, v);
}

const char* CQzlEnumArrayObj::getString(tIndex i) {
    const int k = i + 1;
    if (k > m_maxSize || k < 1) return "";
    return formatSubops(1, k);
}

// ---- Float64 ---------------------------------------------------------------------------------

void CQzlFloat64ArrayObj::setIstate(Qzl_IstCell ist, int n) {
    CQzlBaseObj::setIstate(ist);
    m_maxSize = n;
}

const char* CQzlFloat64ArrayObj::getString(tIndex i) {
    const int k = i + 1;
    if (k > m_maxSize || k < 1) return "";
    const char* text = formatSubops(1, k);
    return text[0] == '\0' ? " " : text;
}

// ---- Int32 -----------------------------------------------------------------------------------

void CQzlInt32ArrayObj::setIstate(Qzl_IstCell ist, int n) {
    CQzlBaseObj::setIstate(ist);
    m_maxSize = n;
    // Has to follow the assignment of m_maxSize, against which setSize checks n.
    setSize(n);
}

const char* CQzlInt32ArrayObj::getString(tIndex i) {
    const int k = i + 1;
    if (k > m_maxSize || k < 1) return "";
    return formatSubops(1, k);
}

void CQzlInt32ArrayObj::activate() {
    if (qzl == nullptr || !available()) return;
    Fp2_AFHandle af = qzl->Fp2AF();
    // Passes the current index as an explicit sub-operation, so index 1 edits sub-operation 2,
    // whereas the base class lets the function use its own.
    if (AFUN_edit != nullptr && af != nullptr)
        af->activate(af, *AFUN_edit, FP2_ROLE_ALL, &kUseSopc, 1, getCurIndex() + 1);
    Fp2_MenuHandle menu = qzl->Fp2Menu();
    if (pFormMenu != nullptr && menu != nullptr) menu->menu(menu, *pFormMenu);
}
