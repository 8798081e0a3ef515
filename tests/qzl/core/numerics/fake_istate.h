// A stand-in state vector for the numerics tests: only the locked read, from
// values the test sets per descriptor.
#pragma once

#include <cstring>
#include <map>
#include <vector>

#include "qzl/core/istate.h"
#include "qzl/core/scum.h"

// Serves an Is_Handle whose safeReadAtomic copies out bytes kept in a map keyed by descriptor
// address. add creates a descriptor and stores its first value, set replaces the value, and the
// static read gets back to this object through cargo. Because the record holds this object's own
// address, the object must stay where it was built for as long as its handle is used.
class FakeIstate {
public:
    FakeIstate() {
        std::memset(&rec_, 0, sizeof rec_);
        rec_.safeReadAtomic = &FakeIstate::read;
        rec_.cargo = this;
    }
    Is_Handle handle() { return &rec_; }

    // A new state variable of the given type holding value.
    template <typename T>
    Scum_IsidRef add(Qzl_Type type, T value) {
        auto* d = new Is_IdStruct{};
        d->type = type;
        d->size = sizeof(T);
        descs_.push_back(d);
        // Callers keep the address of this separate heap slot, so growth of ptrs_ never
        // invalidates a reference already handed out.
        ptrs_.push_back(new const Is_IdStruct*(d));
        set(d, value);
        return ptrs_.back();
    }
    template <typename T>
    void set(const Is_IdStruct* d, T value) {
        std::vector<unsigned char>& bytes = values_[d];
        bytes.resize(sizeof(T));
        std::memcpy(bytes.data(), &value, sizeof(T));
    }
    ~FakeIstate() {
        for (auto* p : ptrs_) delete p;
        for (auto* d : descs_) delete d;
    }

private:
    static Qzl_Happening read(Is_Handle h, const Is_IdStruct* d, void* dst, Is_Index index, Qzl_Type type) {
        auto* self = static_cast<FakeIstate*>(h->cargo);
        auto it = self->values_.find(d);
        // An unknown descriptor, a nonzero index or a type other than the descriptor's own fails
        // and leaves dst unwritten.
        if (it == self->values_.end() || index != 0 || type != d->type) return hap_fail;
        std::memcpy(dst, it->second.data(), it->second.size());
        return hap_OK;
    }

    Is_HandleRec rec_;
    std::map<const Is_IdStruct*, std::vector<unsigned char>> values_;
    std::vector<Is_IdStruct*> descs_;
    std::vector<const Is_IdStruct**> ptrs_;
};
