// The library's objects: resource managers, sessions and search lists, by
// handle.  pmupgrade is single-threaded, but the table is guarded all the
// same so that no caller has to know that.
#include "upgrader/visa.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <variant>

#include "upgrader/resource_string.h"
#include "upgrader/visa_session.h"

namespace visa {
namespace {

// Holds a copy of the configuration from the moment the manager was opened. A later configure
// reaches the managers opened after it, not this one.
struct Manager {
    Configuration config;
};
// An open connection. The manager's handle is kept so that closing the manager closes this too;
// board is what VI_ATTR_INTF_NUM reports.
struct SessionObject {
    ViSession manager;
    std::unique_ptr<Session> session;
    int board;
};
// The names one search found. next is the index of the match to hand out next; viFindRsrc gives
// out match 0 itself and stores 1 here.
struct FindList {
    ViSession manager;
    std::vector<std::string> matches;
    std::size_t next = 0;
};
using Object = std::variant<Manager, SessionObject, FindList>;

// Managers, sessions and find lists draw their handles from one sequence, so a number names one
// object of one kind. Handles start at 1, which leaves VI_NULL free to mean none.
class Objects {
public:
    ViSession add(Object object) {
        std::lock_guard<std::mutex> hold(mutex_);
        // Numbers of closed objects are not given out again until the counter wraps, so a stale
        // handle finds nothing rather than a newer object.
        ViSession handle = next_++;
        objects_.emplace(handle, std::move(object));
        return handle;
    }

    // The object of `handle` of type T, or null.  The pointer stays valid
    // until the object is closed (the program's one thread closes it).
    template <class T>
    T* find(ViObject handle) {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = objects_.find(handle);
        // A handle of another kind gives null just like an unknown one. A std::map leaves its
        // elements in place, so later additions do not disturb the pointer.
        return it == objects_.end() ? nullptr : std::get_if<T>(&it->second);
    }

    // Closes `handle` and, for a resource manager, what was opened from it.
    bool close(ViObject handle) {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = objects_.find(handle);
        if (it == objects_.end()) return false;
        // The kind must be read before the erase, which makes the iterator invalid.
        bool manager = std::holds_alternative<Manager>(it->second);
        objects_.erase(it);
        // With manager 1, session 2 and find list 3, closing 1 removes all three. The Session
        // destructors run while the mutex is held, so they must not call back into this table: the
        // mutex is not recursive.
        if (manager) std::erase_if(objects_, [handle](const auto& o) { return owner(o.second) == handle; });
        return true;
    }

    Configuration configuration() {
        std::lock_guard<std::mutex> hold(mutex_);
        return config_;
    }
    void configure(Configuration c) {
        std::lock_guard<std::mutex> hold(mutex_);
        config_ = std::move(c);
    }

private:
    // A manager has no owner and yields VI_NULL, which equals no handle given out; closing one
    // manager therefore leaves the others open.
    static ViSession owner(const Object& o) {
        if (auto* s = std::get_if<SessionObject>(&o)) return s->manager;
        if (auto* f = std::get_if<FindList>(&o)) return f->manager;
        return VI_NULL;
    }

    std::mutex mutex_;  // guards objects_, next_ and config_
    std::map<ViSession, Object> objects_;
    ViSession next_ = 1;
    Configuration config_;
};

Objects& objects() {
    // Built at the first call, so the table is ready whichever function is used first.
    static Objects all;
    return all;
}

// Null for a handle that is unknown, closed or not a session; the callers turn this into
// VI_ERROR_INV_OBJECT.
Session* session_of(ViSession vi) {
    auto* s = objects().find<SessionObject>(vi);
    return s ? s->session.get() : nullptr;
}

void copy_resource(const std::string& name, char* description) {
    if (description == nullptr) return;
    // Longer names are cut to fit with their terminating zero, so a caller's buffer must hold
    // FIND_BUFFER bytes.
    std::snprintf(description, FIND_BUFFER, "%s", name.c_str());
}

// The order is the one a search reports: configured instruments, then GPIB, then USB. Board 0 with
// a listener at address 22 gives "GPIB0::22::INSTR". A name that comes from two sources is listed
// twice.
std::vector<std::string> known_resources(const Configuration& config) {
    std::vector<std::string> all = config.instruments;
    for (const auto& board : config.gpib_boards)
        for (int address : gpib_listeners(board.path))
            if (address != 0)  // the controller's own
                all.push_back("GPIB" + std::to_string(board.board) + "::" + std::to_string(address) + "::INSTR");
    for (const auto& port : config.usb_ports)
        for (const auto& device : usb_devices(port)) all.push_back(device);
    return all;
}

struct StatusText {
    ViStatus status;
    const char* text;
};
// A status added to the library needs a row here, or viStatusDesc describes it as unknown.
constexpr StatusText STATUS_TEXTS[] = {
    {VI_SUCCESS, "Operation completed successfully."},
    {VI_SUCCESS_TERM_CHAR, "The specified termination character was read."},
    {VI_SUCCESS_MAX_CNT, "The number of bytes read is equal to the input count."},
    {VI_ERROR_SYSTEM_ERROR, "Unknown system error (miscellaneous error)."},
    {VI_ERROR_INV_OBJECT, "The given session or object reference is invalid."},
    {VI_ERROR_RSRC_LOCKED, "Specified type of lock cannot be obtained, or specified operation cannot be performed, because the resource is locked."},
    {VI_ERROR_INV_EXPR, "Invalid expression specified for search."},
    {VI_ERROR_RSRC_NFOUND, "Insufficient location information or the requested device or resource is not present in the system."},
    {VI_ERROR_INV_RSRC_NAME, "Invalid resource reference specified. Parsing error."},
    {VI_ERROR_TMO, "Timeout expired before operation completed."},
    {VI_ERROR_NSUP_ATTR, "The specified attribute is not defined or supported by the referenced session, event, or find list."},
    {VI_ERROR_NSUP_ATTR_STATE, "The specified state of the attribute is not valid, or is not supported as defined by the session, event, or find list."},
    {VI_ERROR_INV_LOCK_TYPE, "The specified type of lock is not supported by this resource."},
    {VI_ERROR_ALLOC, "Insufficient system resources to perform necessary memory allocation."},
    {VI_ERROR_INV_SETUP, "Unable to start operation because setup is invalid (due to attributes being set to an inconsistent state)."},
    {VI_ERROR_IO, "Could not perform operation because of I/O error."},
    {VI_ERROR_SESN_NLOCKED, "The current session did not have any lock on the resource."},
    {VI_ERROR_CONN_LOST, "The connection for the given session has been lost."},
};

ViStatus open_session(const Resource& r, const Configuration& config, std::unique_ptr<Session>* out) {
    switch (r.kind) {
        case ResourceKind::socket: return open_socket_session(r, config, out);
        case ResourceKind::vxi11: return open_vxi11_session(r, out);
        case ResourceKind::gpib: return open_gpib_session(r, config, out);
        case ResourceKind::usb: return open_usb_session(r, config, out);
    }
    return VI_ERROR_INV_RSRC_NAME;
}

}  // namespace

// Has to come before viOpenDefaultRM, which takes its copy of the configuration at that moment.
void configure(Configuration configuration) { objects().configure(std::move(configuration)); }

ViStatus viOpenDefaultRM(ViSession* rm) {
    *rm = objects().add(Manager{objects().configuration()});
    return VI_SUCCESS;
}

// The result is set to VI_NULL first, so a failed opening leaves no old handle with the caller.
// The fourth argument is ignored.
ViStatus viOpen(ViSession rm, const char* resource, ViAccessMode mode, ViUInt32, ViSession* vi) {
    *vi = VI_NULL;
    auto* manager = objects().find<Manager>(rm);
    if (manager == nullptr) return VI_ERROR_INV_OBJECT;
    // Opening cannot take a lock at the same time; that is left to viLock once the session exists.
    if (mode != VI_NO_LOCK) return VI_ERROR_INV_LOCK_TYPE;
    auto parsed = parse_resource(resource);
    if (!parsed) return VI_ERROR_INV_RSRC_NAME;
    std::unique_ptr<Session> session;
    // Any status but VI_SUCCESS ends the opening, warnings included. The session enters the table
    // just after this, so a failed one never gets a handle.
    if (ViStatus s = open_session(*parsed, manager->config, &session); s != VI_SUCCESS) return s;
    *vi = objects().add(SessionObject{rm, std::move(session), parsed->board});
    return VI_SUCCESS;
}

ViStatus viClose(ViObject object) { return objects().close(object) ? VI_SUCCESS : VI_ERROR_INV_OBJECT; }

// Searches the configuration held by the manager and gives out the first match at once; the others
// wait in a find list for viFindNext.
ViStatus viFindRsrc(ViSession rm, const char* expression, ViFindList* list, ViUInt32* count, char* description) {
    auto* manager = objects().find<Manager>(rm);
    if (manager == nullptr) return VI_ERROR_INV_OBJECT;
    if (expression == nullptr || *expression == '\0') return VI_ERROR_INV_EXPR;
    FindList found{rm, {}};
    for (const auto& name : known_resources(manager->config))
        if (matches_expression(expression, name)) found.matches.push_back(name);
    // Set before the test for no match, so that the caller reads 0 then.
    if (count) *count = static_cast<ViUInt32>(found.matches.size());
    if (found.matches.empty()) return VI_ERROR_RSRC_NFOUND;
    // Must happen before found is moved into the table, which takes its names along.
    copy_resource(found.matches[0], description);
    found.next = 1;
    ViFindList handle = objects().add(std::move(found));
    if (list) *list = handle;
    return VI_SUCCESS;
}

// With three matches, two calls here succeed after viFindRsrc gave the first, and further calls
// return VI_ERROR_RSRC_NFOUND. The list stays in the table until it or its manager is closed.
ViStatus viFindNext(ViFindList list, char* description) {
    auto* found = objects().find<FindList>(list);
    if (found == nullptr) return VI_ERROR_INV_OBJECT;
    if (found->next >= found->matches.size()) return VI_ERROR_RSRC_NFOUND;
    copy_resource(found->matches[found->next++], description);
    return VI_SUCCESS;
}

// Exclusive locks alone are offered, so both key arguments are ignored. The waiting time is passed
// on to the session.
ViStatus viLock(ViSession vi, ViAccessMode mode, ViUInt32 timeout, const char*, char*) {
    Session* s = session_of(vi);
    if (s == nullptr) return VI_ERROR_INV_OBJECT;
    if (mode != VI_EXCLUSIVE_LOCK) return VI_ERROR_INV_LOCK_TYPE;
    return s->lock(timeout);
}

ViStatus viUnlock(ViSession vi) {
    Session* s = session_of(vi);
    return s == nullptr ? VI_ERROR_INV_OBJECT : s->unlock();
}

// The attribute decides how wide a variable value must point to: ViUInt32 for the timeout, one
// byte for the termination character and 16 bits for the others. A narrower one would be written
// past its end.
ViStatus viGetAttribute(ViObject object, ViAttr attribute, void* value) {
    auto* o = objects().find<SessionObject>(object);
    if (o == nullptr) return VI_ERROR_INV_OBJECT;
    const IoSettings& io = o->session->io;
    switch (attribute) {
        case VI_ATTR_TMO_VALUE: *static_cast<ViUInt32*>(value) = io.timeout_ms; return VI_SUCCESS;
        case VI_ATTR_SEND_END_EN: *static_cast<uint16_t*>(value) = io.send_end; return VI_SUCCESS;
        case VI_ATTR_TERMCHAR_EN: *static_cast<uint16_t*>(value) = io.termchar_enabled; return VI_SUCCESS;
        case VI_ATTR_TERMCHAR: *static_cast<uint8_t*>(value) = io.termchar; return VI_SUCCESS;
        case VI_ATTR_INTF_TYPE: *static_cast<uint16_t*>(value) = o->session->interface_type(); return VI_SUCCESS;
        case VI_ATTR_INTF_NUM: *static_cast<uint16_t*>(value) = static_cast<uint16_t>(o->board); return VI_SUCCESS;
        default: return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value) {
    Session* s = session_of(object);
    if (s == nullptr) return VI_ERROR_INV_OBJECT;
    // Takes 0 or 1; with any other value the setting stays as it was.
    auto flag = [value](bool* target) {
        if (value > 1) return VI_ERROR_NSUP_ATTR_STATE;
        *target = value == VI_TRUE;
        return VI_SUCCESS;
    };
    switch (attribute) {
        case VI_ATTR_TMO_VALUE:
            // Checked at full width, since the cast below would silently cut a larger value down
            // to some other timeout.
            if (value > VI_TMO_INFINITE) return VI_ERROR_NSUP_ATTR_STATE;
            s->io.timeout_ms = static_cast<ViUInt32>(value);
            return VI_SUCCESS;
        case VI_ATTR_SEND_END_EN: return flag(&s->io.send_end);
        case VI_ATTR_TERMCHAR_EN: return flag(&s->io.termchar_enabled);
        case VI_ATTR_TERMCHAR:
            // Without this test 0x10A would be stored as 0x0A, a line feed.
            if (value > 0xFF) return VI_ERROR_NSUP_ATTR_STATE;
            s->io.termchar = static_cast<uint8_t>(value);
            return VI_SUCCESS;
        default: return VI_ERROR_NSUP_ATTR;
    }
}

// The count is reported on failure too, and as 0 for a bad handle, so write_pieces can add it up
// before it looks at the status.
ViStatus viWrite(ViSession vi, const void* buffer, ViUInt32 count, ViUInt32* written) {
    Session* s = session_of(vi);
    std::size_t n = 0;
    ViStatus status = s == nullptr ? VI_ERROR_INV_OBJECT : s->write(static_cast<const uint8_t*>(buffer), count, &n);
    if (written) *written = static_cast<ViUInt32>(n);
    return status;
}

// Statuses pass through unchanged, including positive ones such as VI_SUCCESS_MAX_CNT, so callers
// must not treat every value other than VI_SUCCESS as an error.
ViStatus viRead(ViSession vi, void* buffer, ViUInt32 count, ViUInt32* got) {
    Session* s = session_of(vi);
    std::size_t n = 0;
    ViStatus status = s == nullptr ? VI_ERROR_INV_OBJECT : s->read(static_cast<uint8_t*>(buffer), count, &n);
    if (got) *got = static_cast<ViUInt32>(n);
    return status;
}

// The object is not looked at, so a status can also be described when viOpen failed and left no
// session. An unknown status still returns VI_SUCCESS, and the buffer must hold STATUS_DESC_BUFFER
// bytes.
ViStatus viStatusDesc(ViObject, ViStatus status, char* description) {
    for (const auto& t : STATUS_TEXTS)
        if (t.status == status) {
            std::snprintf(description, STATUS_DESC_BUFFER, "%s", t.text);
            return VI_SUCCESS;
        }
    std::snprintf(description, STATUS_DESC_BUFFER, "Unknown status code.");
    return VI_SUCCESS;
}

}  // namespace visa
