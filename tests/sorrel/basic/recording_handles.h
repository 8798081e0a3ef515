// Handles that record what the objects ask of the evaluator, the active-
// function module and the menus, over a real state vector (or none).  The
// format writes "F<mode>:<count>:<subops>" so that a test reads back the
// sub-operations an object passed.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "qzl/core/semeval.h"
#include "qzl/fpanel/fp2.h"
#include "sorrel/basic/qzl_handles.h"

// Stands in for the framework by handing out handle records whose function pointers lead to static
// recorders. Those functions find the object through the static pointer current, which the
// constructor sets and the destructor clears, so just one instance may be alive at a time and
// calls must come while it lives. Evaluations end up in requests, formats in formatSizes and the
// caller's buffer, and activations in activations and top. The menu functions keep a stack in
// menus. The records are public, so a test can also change top or menus to pretend that something
// else took over.
class RecordingHandles : public IQzlHandles {
public:
    struct Request {
        Se_Fcode fcode;
        std::vector<int> subops;
        // Holds the value as text whatever its data type, so one comparison serves booleans,
        // numbers and strings.
        std::string value;
        Qzl_Boolean eom;
    };
    struct Activation {
        Fp2_AFPtr af;
        int roles;
        // Contains the kind and count as well as the values, for example "60:1:3", in the form
        // that sopcText builds.
        std::string subops;
    };

    explicit RecordingHandles(Is_Handle is = nullptr) : is(is) {
        current = this;
        se.evaluate = evaluate;
        af.format = format;
        af.activate = activate;
        af.isAFActive = isAFActive;
        af.popAFStack = popAFStack;
        menuRec.menu = pushMenu;
        menuRec.getMenu = getMenu;
        menuRec.popMenu = popMenu;
    }
    ~RecordingHandles() override { current = nullptr; }

    Is_HandleRec* Istate() override { return is; }
    Mcat_Handle* Mcat() override { return nullptr; }
    Se_HandleRec* Se() override { return &se; }
    Scpi_LanguageHandle* Scpi() override { return nullptr; }
    Fp2_Handle Fp2() override { return nullptr; }
    Fp2_MenuHandle Fp2Menu() override { return &menuRec; }
    Fp2_AFHandle Fp2AF() override { return &af; }
    Hihr_Handle* Hihr() override { return nullptr; }
    HrScpiHandle* Shr() override { return nullptr; }
    Hr_TeeHandle* Thr() override { return nullptr; }
    Scum_Handle* Scum() override { return nullptr; }
    // Leaves no trace: a menu shows up in menus only when it is pushed through the menu handle.
    void activateMenu(const Fp2_Menu*, Fp2_AfunCell) override {}
    const char* getMessage(const Mcat_MessageNode* m) override { return m == nullptr ? "?" : "message"; }

    Is_Handle is;
    int levels = 1;  // sub-operation levels the next requests carry
    std::vector<Request> requests;
    std::vector<Activation> activations;
    std::vector<std::size_t> formatSizes;
    int pops = 0;
    // Holds a single function and not a stack, so after a pop nothing is active, even if several
    // were activated before.
    Fp2_AFPtr top = nullptr;
    std::vector<const Fp2_MenuData*> menus;
    int menuPops = 0;

private:
    static inline RecordingHandles* current = nullptr;

    // Reads the count and then that many integers: the arguments 2, 3, 7 become ":2:3,7" after the
    // kind. The caller may do nothing more with its args afterwards than end them.
    static std::string sopcText(const Fp2_SopcType* sopc, va_list args) {
        std::string s = std::to_string(sopc->kind);
        // Other kinds are written as the bare number, for example "50". No argument is read for
        // them, since reading one that was not passed is undefined.
        if (sopc->kind != FP2_USE_SOPC) return s;
        const int count = va_arg(args, int);
        s += ":" + std::to_string(count) + ":";
        for (int i = 0; i < count; ++i) s += (i ? "," : "") + std::to_string(va_arg(args, int));
        return s;
    }
    static Qzl_Happening evaluate(Se_Handle, const Se_Fop* fop, Se_Parm**, Qzl_Boolean*, Qzl_Boolean eom) {
        Request r{fop->functionCode, {}, "", eom};
        // A request without sub-operations leaves the list empty. Otherwise the test's levels
        // decides how many values are copied, so it must not exceed what levelValues holds.
        if (fop->subopcodes != nullptr)
            for (int i = 0; i < current->levels; ++i) r.subops.push_back(fop->subopcodes->levelValues[i]);
        // Only the first parameter is recorded, and it must be present.
        const Se_Parm* p = se_parm(fop->parmPtr[0]);
        switch (p->op.dataType) {
        case SE_DATA_BOOLEAN: r.value = std::to_string(p->boolean.value); break;
        case SE_DATA_ENUM: r.value = std::to_string(p->enumeration.value); break;
        // Built from pointer and count, so the text needs no terminator.
        case SE_DATA_STRING: r.value = std::string(p->string.value, p->string.count); break;
        case SE_DATA_NUMERIC:
            // Numbers other than SE_FLOAT64 are read as 32-bit integers. A double gets six
            // decimals, so 1.5 is recorded as "1.500000".
            r.value = p->op.numType == SE_FLOAT64 ? std::to_string(p->f64.value) : std::to_string(p->i32.value);
            break;
        default: r.value = "?"; break;
        }
        current->requests.push_back(r);
        return hap_OK;
    }
    static Qzl_Happening format(Fp2_AFHandle, Fp2_AFPtr, char* buffer, std::size_t size, Fp2_Formats type,
                                const Fp2_SopcType* sopc, ...) {
        va_list args;
        va_start(args, sopc);
        const std::string text = "F" + std::to_string(type) + "/" + sopcText(sopc, args);
        va_end(args);
        current->formatSizes.push_back(size);
        // Cuts the text to the caller's buffer and terminates it, while formatSizes keeps the size
        // that was offered.
        std::snprintf(buffer, size, "%s", text.c_str());
        return hap_OK;
    }
    static Qzl_Happening activate(Fp2_AFHandle, Fp2_AFPtr a, Qzl_Int8 roles, const Fp2_SopcType* sopc, ...) {
        va_list args;
        va_start(args, sopc);
        current->activations.push_back({a, roles, sopcText(sopc, args)});
        va_end(args);
        current->top = a;
        return hap_OK;
    }
    static Qzl_Boolean isAFActive(Fp2_AFHandle, Fp2_AFPtr a, Qzl_Int8) { return a == current->top; }
    static Qzl_Happening popAFStack(Fp2_AFHandle) {
        ++current->pops;
        current->top = nullptr;
        return hap_OK;
    }
    static void pushMenu(Fp2_MenuHandle, const Fp2_MenuData* m) {
        // Pushing the menu that is already on top adds nothing. Pushing it again after a different
        // one does add an entry.
        if (current->menus.empty() || current->menus.back() != m) current->menus.push_back(m);
    }
    static const Fp2_MenuData* getMenu(Fp2_MenuHandle) {
        return current->menus.empty() ? nullptr : current->menus.back();
    }
    static const Fp2_MenuData* popMenu(Fp2_MenuHandle) {
        // Counts the call even when the stack is empty, in which case the result is null.
        ++current->menuPops;
        const Fp2_MenuData* m = getMenu(nullptr);
        if (!current->menus.empty()) current->menus.pop_back();
        return m;
    }

    Se_HandleRec se{};
    Fp2_AFHandleRec af{};
    Fp2_MenuHandleRec menuRec{};
};
