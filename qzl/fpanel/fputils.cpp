// Requests to the evaluator built from active functions and special
// functions, their sub-operation indices, and the helpers the disciplines
// share.
#include "qzl/fpanel/fputils.h"

#include <cmath>
#include <cstdio>

#include "qzl/fpanel/fp2_disc.h"
#include "qzl/fpanel/fp2_internal.h"

Fp2_Sopc fp2u_takeSopc(const Fp2_SopcType* sopc, va_list args) {
    Fp2_Sopc s;
    if (sopc == nullptr) return s;
    s.type = *sopc;
    if (s.type.kind == FP2_USE_ARRAY_PTR) {
        s.array = va_arg(args, const Qzl_IntAlign*);
    } else if (s.type.kind == FP2_USE_SOPC) {
        s.count = va_arg(args, Qzl_Int32);
        for (int i = 0; i < s.count && i < FP2_MAX_SUBOPS; ++i) s.values[i] = va_arg(args, Qzl_Int32);
    }
    return s;
}

const Fp2_DisciplineData* fp2u_descriptor(Fp2_AFPtr af) {
    return af == nullptr || af->discipline == nullptr ? nullptr : *af->discipline;
}

Qzl_Boolean fp2u_isEnumAF(Fp2_AFHandle h, Fp2_AFPtr af) {
    Fp2_AFTypes t = h->getAFType(h, af);
    return t == FP2_ENUM_AF || t == FP2_ENUM_AF_TERM;
}

namespace {

// The index an active function's value gives.
Qzl_Happening indexFromAF(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Int32* index) {
    if (fp2u_isEnumAF(h, af)) {
        *index = h->getEnum(h, af, &fp2_useTables);
        if (*index != 0) return hap_OK;
        *index = 1;
        return hap_fail;
    }
    Se_Parm value{};
    value.i32.dataType = SE_DATA_NUMERIC;
    value.i32.numType = SE_INT32;
    Qzl_Happening hap = h->getSpecifiedType(h, af, &value.op, &fp2_useTables);
    *index = value.i32.value;
    return hap;
}

Qzl_Happening indexFromNode(Fp2_AFHandle h, Fp2_SubopcodePtr node, Qzl_Int32* index) {
    *index = 0;
    switch (node->subopType) {
        case FP2_NUM_SUBOP: *index = node->num; return hap_OK;
        case FP2_AF_SUBOP: {
            Qzl_Happening hap = indexFromAF(h, node->af == nullptr ? nullptr : *node->af, index);
            if (hap != hap_OK) *index = 0;
            return hap;
        }
        case FP2_EXEC_SUBOP: {
            Fp2_Handle fp = h->fp2Handle;
            if (fp != nullptr && fp->callRetValExec != nullptr)
                *index = static_cast<Qzl_Int32>(fp2_callRetVal(fp, nullptr, node->exec));
            return hap_OK;
        }
    }
    return hap_OK;
}

Qzl_Happening fromTables(const Qzl_IntAlign** out, Qzl_UInt16* count, Fp2_SubopcodePtr chain, Qzl_UInt16 expected,
                         Fp2_AFHandle h, Qzl_IntAlign* array) {
    Qzl_Happening result = hap_OK;
    Qzl_UInt16 n = 0;
    for (Fp2_SubopcodePtr node = chain; node != nullptr; node = node->next) {
        if (++n > expected || n > FP2_MAX_SUBOPS) return hap_FPTooManySubOpCodes;
        Qzl_Int32 index = 0;
        Qzl_Happening hap = indexFromNode(h, node, &index);
        if (hap != hap_OK) result = hap;
        array[n - 1] = static_cast<Qzl_IntAlign>(index);
    }
    *out = array;
    *count = n;
    return result;
}

Qzl_UInt16 nodes(Fp2_SubopcodePtr chain) {
    Qzl_UInt16 n = 0;
    for (; chain != nullptr; chain = chain->next) ++n;
    return n;
}

}  // namespace

Qzl_Happening fp2u_genericGetSubops(const Qzl_IntAlign** out, Qzl_UInt16* count, Fp2_SubopcodePtr chain,
                                    Qzl_UInt16 expected, Fp2_AFHandle h, Qzl_IntAlign* array, const Fp2_Sopc& sopc) {
    *count = 0;
    Qzl_Happening result = hap_OK;
    if (chain != nullptr) {
        switch (sopc.type.kind) {
            case FP2_USE_TABLES: result = fromTables(out, count, chain, expected, h, array); break;
            case FP2_USE_ARRAY_PTR:
                *out = sopc.array;
                if (nodes(chain) > expected) return hap_FPTooManySubOpCodes;
                *count = nodes(chain);
                break;
            case FP2_USE_SOPC: {
                if (sopc.count > expected) return hap_FPTooManySubOpCodes;
                if (sopc.count < expected) return hap_FPTooFewSubOpCodes;
                Qzl_UInt16 n = 0;
                for (Fp2_SubopcodePtr node = chain; node != nullptr; node = node->next, ++n) {
                    if (n >= sopc.count || n >= FP2_MAX_SUBOPS) return hap_FPTooManySubOpCodes;
                    array[n] = static_cast<Qzl_IntAlign>(sopc.values[n]);
                }
                *count = n;
                *out = array;
                break;
            }
            default: result = hap_FPInvalidDataType; break;
        }
        if (result == hap_FPTooManySubOpCodes) return result;
    }
    if (*count < expected) return hap_FPTooFewSubOpCodes;
    return result;
}

Qzl_Happening fp2u_buildAFFOP(Se_Fop* fop, Fp2_AFPtr af, Fp2_AFHandle h, Se_Operation op, Se_ParmOp* parm,
                              Qzl_IntAlign* array, const Fp2_Sopc& sopc) {
    fop->functionCode = fp2_fcodeOf(h->actions, af->fcode);
    fop->operation = op;
    fop->nparms = parm != nullptr ? 1 : 0;
    fop->parmPtr[0] = parm;
    fop->subopcodes = nullptr;
    if (af->subop == nullptr) return hap_OK;
    const Qzl_IntAlign* indices = nullptr;
    Qzl_UInt16 count = 0;
    Qzl_Happening hap = fp2u_genericGetSubops(&indices, &count, af->subop, af->sopcCount, h, array, sopc);
    fop->subopcodes = reinterpret_cast<const Se_SubopcodeInfo*>(indices);
    return hap;
}

Qzl_Happening fp2u_buildSfunFOP(Se_Fop* fop, const Fp2_SfunData* sfun, Fp2_AFHandle h, Qzl_IntAlign* array,
                                const Fp2_Sopc& sopc) {
    fop->functionCode = fp2_fcodeOf(h->actions, sfun->fcod);
    fop->operation = SE_COMMAND;
    fop->nparms = 0;
    fop->parmPtr[0] = nullptr;
    const Qzl_IntAlign* indices = nullptr;
    Qzl_UInt16 count = 0;
    Qzl_Happening hap = fp2u_genericGetSubops(&indices, &count, sfun->subop, sfun->sopcCount, h, array, sopc);
    fop->subopcodes = reinterpret_cast<const Se_SubopcodeInfo*>(indices);
    return hap;
}

Qzl_Happening fp2u_semEvaluate(Fp2_AFHandle h, Fp2_AFPtr af, Se_Operation op, Se_ParmOp** data,
                               const Fp2_Sopc& sopc) {
    Se_Parm* answers[1] = {op == SE_QUERY && data != nullptr ? se_parm(*data) : nullptr};
    Se_ParmOp* parm = op == SE_COMMAND && data != nullptr ? *data : nullptr;
    Se_FopN<1> fop{};
    Qzl_IntAlign indices[FP2_MAX_SUBOPS] = {};
    Qzl_Happening hap = fp2u_buildAFFOP(fop.fop(), af, h, op, parm, indices, sopc);
    if (hap != hap_OK) return hap;
    if (op == SE_COMMAND && h->fp2Handle != nullptr) h->fp2Handle->updateChanges(h->fp2Handle, FP2_MENU_CHANGE);
    return h->evaluateFOP(h, fop.fop(), op == SE_QUERY ? answers : nullptr, af);
}

Qzl_Happening fp2u_iFormat(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_Format* format, char* buffer, std::size_t size,
                           const Fp2_Sopc& sopc) {
    const Fp2_DisciplineData* desc = fp2u_descriptor(af);
    if (desc == nullptr || desc->internalFormat == nullptr) return hap_fail;
    return fp2u_forward(sopc, desc->internalFormat, h, af, format, buffer, size);
}

Qzl_Happening fp2u_enumValToStr(Mcat_Handle* mcat, Qzl_GenericEnum value, Fp2_AFPtr af, char* buffer,
                                std::size_t size) {
    const Fp2_Enum* e = af == nullptr ? nullptr : fp2_enum(af)->fpEnum;
    for (Qzl_Int16 i = 0; e != nullptr && i < e->count; ++i) {
        const Fp2_EnumItem* item = e->enumItems[i];
        if (item == nullptr || item->num != value) continue;
        const char* text = mcat != nullptr && item->displayStr != nullptr ? fp2_message(mcat, *item->displayStr) : "";
        std::snprintf(buffer, size, "%s", text == nullptr ? "" : text);
        return hap_OK;
    }
    std::snprintf(buffer, size, "%d?", static_cast<int>(value));
    return hap_FPInvalidEnumValue;
}

void* fp2u_getValuePtr(Se_ParmOp* parm) {
    Se_Parm* p = se_parm(parm);
    switch (parm->numType) {
        case SE_INT8: return &p->i8.value;
        case SE_INT16: return &p->i16.value;
        case SE_INT32: return &p->i32.value;
        case SE_INT64: return &p->i64.value;
        case SE_UINT8: return &p->u8.value;
        case SE_UINT16: return &p->u16.value;
        case SE_UINT32: return &p->u32.value;
        case SE_UINT64: return &p->u64.value;
        case SE_BCD: return &p->bcd.value;
        case SE_FLOAT32: return &p->f32.value;
        case SE_FLOAT64: return &p->f64.value;
        case SE_COMPLEX32: return &p->c32.value;
        case SE_COMPLEX64: return &p->c64.value;
        default: return nullptr;
    }
}
