// A callback handed to a module's function registry, held with its own type.
//
// A module keeps each registered callback in a field of the callback's own
// type and calls it through that field.  On the way in, through the one
// `registerFunction` a module offers for all its names, the callback travels
// as a Qzl_Callback: the function pointer together with its type.  The module
// stores it only into a field of exactly that type (`assignTo`), and refuses
// it otherwise, so no callback is ever called through a type it was not
// written with.  `getFunction` hands the field back the same way, and the
// caller takes the pointer out with the type it expects (`get`), receiving
// null for any other.
#pragma once

#include <cstring>
#include <type_traits>

template <class F>
concept Qzl_FunctionPointer = std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>;

class Qzl_Callback {
public:
    constexpr Qzl_Callback() = default;
    constexpr Qzl_Callback(std::nullptr_t) {}

    template <Qzl_FunctionPointer F>
    Qzl_Callback(F function) {
        static_assert(sizeof(F) == sizeof(m_bytes), "a function pointer of another size");
        if (function == nullptr) return;
        m_kind = &kindOf<F>;
        std::memcpy(m_bytes, &function, sizeof(F));
    }

    // A lambda without captures, as the function it converts to.
    template <class L>
        requires std::is_class_v<L> && Qzl_FunctionPointer<decltype(+std::declval<L>())>
    Qzl_Callback(L lambda) : Qzl_Callback(+lambda) {}

    bool isSet() const { return m_kind != nullptr; }

    template <Qzl_FunctionPointer F>
    bool holds() const {
        return m_kind == &kindOf<F>;
    }

    // The callback as F; null when none is held or it is of another type.
    template <Qzl_FunctionPointer F>
    F get() const {
        F function = nullptr;
        if (holds<F>()) std::memcpy(&function, m_bytes, sizeof(F));
        return function;
    }

    // Stores the callback (or null) into `field`; false, and `field` left as
    // it is, for a callback of another type than the field's.
    template <Qzl_FunctionPointer F>
    bool assignTo(F& field) const {
        if (isSet() && !holds<F>()) return false;
        field = get<F>();
        return true;
    }

    friend bool operator==(const Qzl_Callback& a, const Qzl_Callback& b) {
        return a.m_kind == b.m_kind && (a.m_kind == nullptr || std::memcmp(a.m_bytes, b.m_bytes, sizeof(a.m_bytes)) == 0);
    }
    friend bool operator==(const Qzl_Callback& a, std::nullptr_t) { return !a.isSet(); }

private:
    // One distinct address per callback type: the type's mark.
    template <class F>
    static inline char kindOf = 0;

    const char* m_kind = nullptr;
    alignas(void (*)()) unsigned char m_bytes[sizeof(void (*)())] = {};
};

// A callback of one of a registry's own types: a function of any other type
// does not convert, so registering one does not compile.
template <Qzl_FunctionPointer... Fs>
class Qzl_CallbackOf : public Qzl_Callback {
public:
    constexpr Qzl_CallbackOf() = default;
    constexpr Qzl_CallbackOf(std::nullptr_t) {}

    template <Qzl_FunctionPointer F>
        requires(std::is_same_v<F, Fs> || ...)
    Qzl_CallbackOf(F function) : Qzl_Callback(function) {}

    template <class L>
        requires std::is_class_v<L> && (std::is_same_v<decltype(+std::declval<L>()), Fs> || ...)
    Qzl_CallbackOf(L lambda) : Qzl_Callback(+lambda) {}

    // A callback handed back by a slot: itself when of one of the types, else none.
    static Qzl_CallbackOf of(const Qzl_Callback& stored) {
        Qzl_CallbackOf result;
        if ((stored.holds<Fs>() || ...)) static_cast<Qzl_Callback&>(result) = stored;
        return result;
    }
};

// A registry name's place in a module: the field of the name's own callback
// type and the field of its parameter, for registries that look their names
// up in a table.
class Qzl_CallbackSlot {
public:
    constexpr Qzl_CallbackSlot() = default;
    template <Qzl_FunctionPointer F>
    Qzl_CallbackSlot(F* field, void** parameter)
        : m_field(field), m_parameter(parameter), m_store(&storeAs<F>), m_load(&loadAs<F>) {}
    // A name whose callback the module only keeps and hands back, never
    // calls: any type, handed back as the type it came with.
    Qzl_CallbackSlot(Qzl_Callback* field, void** parameter)
        : m_field(field), m_parameter(parameter), m_store(&keep), m_load(&keptOne) {}

    bool exists() const { return m_field != nullptr; }

    // Stores the callback and its parameter; false (nothing stored) for a
    // callback of another type than the slot's.
    bool store(const Qzl_Callback& function, void* parameter) const {
        if (!exists() || !m_store(m_field, function)) return false;
        if (m_parameter != nullptr) *m_parameter = parameter;
        return true;
    }

    // The callback and its parameter; a slot that is none gives none and
    // leaves *parameter as it is.
    Qzl_Callback load(void** parameter) const {
        if (!exists()) return Qzl_Callback();
        if (parameter != nullptr) *parameter = m_parameter != nullptr ? *m_parameter : nullptr;
        return m_load(m_field);
    }

private:
    template <class F>
    static bool storeAs(void* field, const Qzl_Callback& function) {
        return function.assignTo(*static_cast<F*>(field));
    }
    template <class F>
    static Qzl_Callback loadAs(const void* field) {
        return Qzl_Callback(*static_cast<const F*>(field));
    }

    static bool keep(void* field, const Qzl_Callback& function) {
        *static_cast<Qzl_Callback*>(field) = function;
        return true;
    }
    static Qzl_Callback keptOne(const void* field) { return *static_cast<const Qzl_Callback*>(field); }

    void* m_field = nullptr;
    void** m_parameter = nullptr;
    bool (*m_store)(void* field, const Qzl_Callback& function) = nullptr;
    Qzl_Callback (*m_load)(const void* field) = nullptr;
};
