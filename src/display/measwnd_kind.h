// How a kind's _create makes its object: a zeroed record of the kind with
// the shared base's head copied over it and its type set; the caller then
// stores its message tables and the slots it replaces.
#pragma once

#include <new>

#include "src/display/measwnd.h"
#include "src/utils/assert_error.h"

template <class Kind>
Kind* measWnd_newKind(measWndType_t type, int line) {
    const MeasWndInst_t* base = measWnd_create();
    if (base == nullptr) return nullptr;
    Kind* made = new (std::nothrow) Kind{};
    if (made == nullptr) {
        handle_assert_error("this_inst != NULL", "src/display/measwnd", line);
        return nullptr;
    }
    static_cast<MeasWnd_Tag&>(*made) = *base;
    made->windowType = type;
    return made;
}
