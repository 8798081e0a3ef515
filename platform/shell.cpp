/*
 * Turns lines of text read from a file descriptor into calls of registered functions. shellTask
 * cuts its input at newlines and passes the lines within the length limit to lineIn, which gives
 * them to the entered tool, or to shellExecute when there is none. shellExecute parses the line,
 * looks the name up and prints the result or the reason of a refusal. The table of functions has a
 * lock; the tool handler and its counter have none and belong to the shell task.
 */
#include "platform/shell.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/iolib.h"
#include "platform/thread_safety.h"

namespace {

constexpr int SHELL_PRIORITY = 1, SHELL_STACK = 20000;
constexpr size_t SHELL_LINE_MAX = 1024;

struct Functions {
    HostMutex lock;
    std::map<std::string, ShellCall> byName DUO_GUARDED_BY(lock);
};

Functions& functions() {
    static Functions& f = *new Functions;   // used until the process ends
    return f;
}

// A cursor over one line: on success a method leaves `at` just behind what it read. The line is
// held by reference and must outlive the parser.
struct Parser {
    const std::string& s;
    size_t at = 0;

    void skipSpaces() {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    }
    bool end() {
        skipSpaces();
        return at >= s.size();
    }
    bool name(std::string* out) {
        skipSpaces();
        size_t from = at;
        while (at < s.size() && (std::isalnum(static_cast<unsigned char>(s[at])) || s[at] == '_')) ++at;
        if (at == from || std::isdigit(static_cast<unsigned char>(s[from]))) return false;
        *out = s.substr(from, at - from);
        return true;
    }
    bool text(ShellArg* arg) {
        ++at;   // the opening quote
        arg->isString = true;
        while (at < s.size() && s[at] != '"') {
            char c = s[at++];
            if (c == '\\' && at < s.size()) {
                char e = s[at++];
                c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == '0' ? '\0' : e;
            }
            arg->text += c;
        }
        if (at >= s.size()) return false;   // no closing quote
        ++at;
        return true;
    }
    bool number(ShellArg* arg) {
        const char* begin = s.c_str() + at;
        char* stop = nullptr;
        errno = 0;
        arg->number = std::strtol(begin, &stop, 0);
        if (stop == begin || errno != 0) return false;
        at += size_t(stop - begin);
        // A number must not run into a letter or digit: for "08" strtol reads the 0 and stops at
        // the 8, so the argument is refused instead of becoming 0.
        return at >= s.size() || !std::isalnum(static_cast<unsigned char>(s[at]));
    }
    bool argument(ShellArg* arg) {
        skipSpaces();
        if (at < s.size() && s[at] == '"') return text(arg);
        return number(arg);
    }
};

// "name", "name a, b" or "name(a, b)"; false with a reason.
bool parse(const std::string& line, std::string* name, std::vector<ShellArg>* args, std::string* reason) {
    Parser p{line};
    if (!p.name(name)) {
        *reason = "a function name is expected";
        return false;
    }
    p.skipSpaces();
    bool parenthesised = p.at < line.size() && line[p.at] == '(';
    if (parenthesised) ++p.at;
    bool first = true;
    for (;;) {
        p.skipSpaces();
        if (parenthesised && p.at < line.size() && line[p.at] == ')') {
            ++p.at;
            break;
        }
        if (!parenthesised && p.end()) break;
        // From the second argument on a comma must come first: "f 1 2" is refused here, with
        // column 5 in the reason.
        if (!first) {
            if (line[p.at] != ',') {
                *reason = "a comma is expected at column " + std::to_string(p.at + 1);
                return false;
            }
            ++p.at;
        }
        ShellArg arg;
        if (!p.argument(&arg)) {
            *reason = "bad argument " + std::to_string(args->size() + 1);
            return false;
        }
        args->push_back(arg);
        first = false;
        // Checked after every argument, so the next round can read line[p.at] without running past
        // the end.
        if (parenthesised && p.end()) {
            *reason = "a closing parenthesis is expected";
            return false;
        }
    }
    if (!p.end()) {
        *reason = "unexpected text after the call";
        return false;
    }
    return true;
}

unsigned toolGeneration = 0;   // counts the tools entered (the shell task's own)

std::function<bool(const std::string&)>& toolHandler() {
    static auto& handler = *new std::function<bool(const std::string&)>;   // used until the process ends
    return handler;
}

// A line for the tool entered, if any, else for the shell.
void lineIn(const std::string& line) {
    if (auto& tool = toolHandler()) {
        std::string l = line;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        auto run = tool;   // the handler may enter another tool
        // If the handler enters another tool and then returns false, the counter has moved (say
        // from 3 to 4) and the new tool stays; without the check the exit of the old one would
        // throw it out.
        const unsigned entered = toolGeneration;
        if (!run(l) && entered == toolGeneration) toolHandler() = nullptr;
        return;
    }
    shellExecute(line);
}

int shellTask(long fd, long, long, long, long, long, long, long, long, long) {
    std::string pending;
    char buf[256];
    for (;;) {
        ssize_t n;
        {
            KernelBlockingScope reading;
            n = ::read(int(fd), buf, sizeof buf);
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;   // end of input: the instrument runs on
        pending.append(buf, size_t(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.size() > SHELL_LINE_MAX) stdPrintf(1, "shell: line too long\n");
            else lineIn(line);
        }
        // What remains holds no newline yet; the limit keeps endless input without one from
        // growing the buffer.
        if (pending.size() > SHELL_LINE_MAX) {
            stdPrintf(1, "shell: line too long\n");
            pending.clear();
        }
    }
    // The last line counts even when the input ends without a newline.
    if (!pending.empty() && pending.size() <= SHELL_LINE_MAX) lineIn(pending);
    return 0;
}

}  // namespace

void shellRegister(const std::string& name, ShellCall call) {
    HostLock g(functions().lock);
    functions().byName[name] = std::move(call);
}

void shellUnregisterAll() {
    HostLock g(functions().lock);
    functions().byName.clear();
}

int shellExecute(const std::string& raw) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) return 1;
    std::string name, reason;
    std::vector<ShellArg> args;
    if (!parse(line, &name, &args, &reason)) {
        stdPrintf(1, "shell: %s\n", reason.c_str());
        return -1;
    }
    // Copied under the lock and called after its release: the function may then register others or
    // run a line itself, and its entry may be replaced meanwhile.
    ShellCall call;
    {
        HostLock g(functions().lock);
        auto it = functions().byName.find(name);
        if (it != functions().byName.end()) call = it->second;
    }
    // Also true for a name registered with an empty function.
    if (!call) {
        stdPrintf(1, "shell: undefined symbol: %s\n", name.c_str());
        return -1;
    }
    long result = 0;
    if (!call(args, &result, &reason)) {
        stdPrintf(1, "shell: %s: %s\n", name.c_str(), reason.c_str());
        return -1;
    }
    stdPrintf(1, "value = %ld = 0x%lx\n", result, static_cast<unsigned long>(result));
    return 0;
}

void shellEnterTool(std::function<bool(const std::string&)> handler) {
    ++toolGeneration;
    toolHandler() = std::move(handler);
}

TASK_ID shellStart(int fd) { return taskSpawn("tShell", SHELL_PRIORITY, 0, SHELL_STACK, shellTask, fd); }
