// The simulated target shell: the firmware registers its service functions
// by name, and a line "name arg, arg" (or "name(arg, arg)") calls one and
// prints its result as "value = <decimal> = 0x<hex>".  Arguments are
// integers in C notation (42, -1, 0x2A, 052) or quoted strings with C
// escapes; missing integers are 0, as in the target's shell.  A pointer
// parameter takes a string, or 0 for none; other numbers are refused.
// duofw reads such lines from its standard input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/kernel.h"

struct ShellArg {
    bool isString = false;
    long number = 0;
    std::string text;
};

// Calls the function with the arguments; false with a reason for arguments
// it cannot take.
using ShellCall = std::function<bool(const std::vector<ShellArg>& args, long* result, std::string* reason)>;

// A name registered again takes the new function.
void shellRegister(const std::string& name, ShellCall call);
void shellUnregisterAll();

// Executes one line on the calling task; 0 when a function ran, -1 when the
// line was refused (the reason is printed), 1 for an empty line.
int shellExecute(const std::string& line);

// An interactive tool entered from the shell (such as the USB exerciser):
// the lines that follow go to `handler` instead of being executed, until it
// returns false; the shell's prompt is then back.
void shellEnterTool(std::function<bool(const std::string& line)> handler);

// Spawns the shell task "tShell", which executes the lines it reads from fd
// until the end of the input; the fd is not closed.
TASK_ID shellStart(int fd);

// ---- registration of a plain function ---------------------------------------------------
namespace shell_detail {

template <class A>
bool convert(const std::vector<ShellArg>& args, size_t i, A* out, std::string* reason) {
    const ShellArg* arg = i < args.size() ? &args[i] : nullptr;
    if constexpr (std::is_same_v<A, const char*>) {
        if (arg == nullptr || !arg->isString) {
            *reason = "argument " + std::to_string(i + 1) + " must be a string";
            return false;
        }
        *out = arg->text.c_str();
    } else if constexpr (std::is_pointer_v<A>) {
        if (arg != nullptr && (arg->isString || arg->number != 0)) {
            *reason = "argument " + std::to_string(i + 1) + " must be 0";
            return false;
        }
        *out = nullptr;
    } else {
        static_assert(std::is_integral_v<A> || std::is_enum_v<A>, "shell arguments are integers or strings");
        if (arg != nullptr && arg->isString) {
            *reason = "argument " + std::to_string(i + 1) + " must be a number";
            return false;
        }
        *out = static_cast<A>(arg == nullptr ? 0 : arg->number);
    }
    return true;
}

template <class R, class... A, size_t... I>
bool invoke(R (*fn)(A...), const std::vector<ShellArg>& args, long* result, std::string* reason,
            std::index_sequence<I...>) {
    if (args.size() > sizeof...(A)) {
        *reason = "takes " + std::to_string(sizeof...(A)) + " argument(s)";
        return false;
    }
    std::tuple<std::decay_t<A>...> values;
    if (!(convert(args, I, &std::get<I>(values), reason) && ...)) return false;
    if constexpr (std::is_void_v<R>) {
        fn(std::get<I>(values)...);
        *result = 0;
    } else if constexpr (std::is_pointer_v<R>) {
        *result = reinterpret_cast<long>(fn(std::get<I>(values)...));
    } else {
        *result = static_cast<long>(fn(std::get<I>(values)...));
    }
    return true;
}

}  // namespace shell_detail

template <class R, class... A>
void shellAdd(const std::string& name, R (*fn)(A...)) {
    shellRegister(name, [fn](const std::vector<ShellArg>& args, long* result, std::string* reason) {
        return shell_detail::invoke(fn, args, result, reason, std::index_sequence_for<A...>{});
    });
}
