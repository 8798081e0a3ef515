#include "sorrel/basic/qzl_scalars.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

template <typename Request>
void evaluateRequest(IQzlHandles* qzl, Request& req, Qzl_Boolean eom) {
    Se_Handle se = qzl != nullptr ? qzl->Se() : nullptr;
    if (se != nullptr) se->evaluate(se, &req.fop, nullptr, &req.queryFlag, eom);
}

}  // namespace

bool CQzlBooleanObj::get() { return readElement<Qzl_Boolean>(IST_cur, 0, QZL_TYPE_BOOLEAN, 0) != 0; }

void CQzlBooleanObj::set(bool b) {
    if (FCOD == nullptr || b == get()) return;
    req.par.value = b ? 1 : 0;
    req.fop.functionCode = *FCOD;
    evaluateRequest(qzl, req, 1);
}

void CQzlBooleanObj::write(bool b) {
    if (!CurIsAccessible() || b == get()) return;
    writeElement<Qzl_Boolean>(IST_cur, 0, QZL_TYPE_BOOLEAN, b ? 1 : 0);
}

int CQzlEnumObj::get() { return CurIsAccessible() ? IstRead(IST_cur, 0) : 0; }

void CQzlEnumObj::set(int v) {
    if (v == get()) return;
    if (!evaluate) {
        write(v);
        return;
    }
    if (FCOD == nullptr) return;
    req.par.value = v;
    req.fop.functionCode = *FCOD;
    SeEvaluate();
}

void CQzlEnumObj::write(int v) {
    if (v != get() && CurIsAccessible()) IstWrite(IST_cur, 0, v);
}

void CQzlEnumObj::SeEvaluate() { evaluateRequest(qzl, req, 1); }

int CQzlEnumObj::getMin() { return MinIsAccessible() ? IstRead(IST_min, 0) : 0; }
int CQzlEnumObj::getMax() { return MaxIsAccessible() ? IstRead(IST_max, 0) : 0; }

void CQzlEnumObj::setMin(int v) {
    if (MinIsAccessible()) IstWrite(IST_min, 0, v);
    if (get() < v) write(v);
}

void CQzlEnumObj::setMax(int v) {
    if (MaxIsAccessible()) IstWrite(IST_max, 0, v);
    if (get() > v) write(v);
}

void CQzlFloat64Obj::set(double v) {
    if (v == get() || FCOD == nullptr) return;
    req.par.value = v;
    req.fop.functionCode = *FCOD;
    evaluateRequest(qzl, req, 1);
}

void CQzlFloat64Obj::write(double v) {
    if (v != get() && CurIsAccessible()) writeElement<Qzl_Float64>(IST_cur, 0, QZL_TYPE_F64, v);
}

void CQzlFloat64Obj::setMin(double v) {
    writeElement<Qzl_Float64>(IST_min, 0, QZL_TYPE_F64, v);
    if (get() < v) write(v);
}

void CQzlFloat64Obj::setMax(double v) {
    writeElement<Qzl_Float64>(IST_max, 0, QZL_TYPE_F64, v);
    if (get() > v) write(v);
}

void CQzlInt32Obj::set(long v) {
    if (v == get() || FCOD == nullptr) return;
    req.par.value = static_cast<Qzl_Int32>(v);
    req.fop.functionCode = *FCOD;
    evaluateRequest(qzl, req, 1);
}

void CQzlInt32Obj::write(long v) {
    if (v != get() && CurIsAccessible()) writeElement<Qzl_Int32>(IST_cur, 0, QZL_TYPE_I32, static_cast<Qzl_Int32>(v));
}

void CQzlInt32Obj::setMin(long v) {
    writeElement<Qzl_Int32>(IST_min, 0, QZL_TYPE_I32, static_cast<Qzl_Int32>(v));
    if (get() < v) write(v);
}

void CQzlInt32Obj::setMax(long v) {
    writeElement<Qzl_Int32>(IST_max, 0, QZL_TYPE_I32, static_cast<Qzl_Int32>(v));
    if (get() > v) write(v);
}

void CQzlStringObj::set(const char* s) {
    if (FCOD == nullptr || s == nullptr) return;
    const std::size_t length = std::strlen(s);
    req.par.count = static_cast<Qzl_UInt16>(std::min<std::size_t>(length, std::numeric_limits<Qzl_UInt16>::max()));
    req.par.value = const_cast<Qzl_Char*>(s);  // the evaluator only reads it
    req.fop.functionCode = *FCOD;
    evaluateRequest(qzl, req, 1);
}

const char* CQzlStringObj::IstRead(Qzl_IstCell ist, Is_Index index) {
    if (!CurIsAccessible() || ist == nullptr || *ist == nullptr) return "";
    const Is_Size size = (*ist)->size;
    text.assign(size + 1, '\0');
    Is_Handle h = istate();
    if (h->safeReadAtomic(h, *ist, text.data(), index, QZL_TYPE_STRING) != hap_OK) text.assign(1, '\0');
    text.back() = '\0';
    return text.data();
}

void CQzlStringObj::IstWrite(Qzl_IstCell ist, Is_Index index, const char* s) {
    if (!CurIsAccessible() || ist == nullptr || *ist == nullptr || s == nullptr || (*ist)->size == 0) return;
    const Is_Size size = (*ist)->size;
    std::vector<char> value(size, '\0');
    std::memcpy(value.data(), s, strnlen(s, size - 1));
    Is_Handle h = istate();
    h->safeWriteAtomic(h, *ist, value.data(), index, QZL_TYPE_STRING);
}
