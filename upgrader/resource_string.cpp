/*
 * Converts between resource strings and Resource values and matches names against search
 * expressions. parse_resource cuts the text at "::", lets the first field choose the interface
 * type and leaves the remaining fields to that type's rules. Parsing is strict: a field that does
 * not fit in full gives no value rather than a partly filled Resource. canonical() goes the other
 * way and writes the defaults out, so different spellings of one resource give the same string.
 */
#include "upgrader/resource_string.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace {

std::vector<std::string_view> split_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        // Empty fields are kept, so "TCPIP::::INSTR" gives three fields with an empty host, which
        // plain_host then refuses. The result has at least one field, even for an empty text.
        auto at = text.find("::");
        fields.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return fields;
        text.remove_prefix(at + 2);
    }
}

bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: toupper is undefined for a negative char.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<int> number(std::string_view text, int max) {
    int value = 0;
    if (text.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so end must be the end of the text or
    // "12x" would pass as 12. It also accepts a minus sign, hence the test for values below 0.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > max) return std::nullopt;
    return value;
}

// "TCPIP" or "GPIB" followed by an optional board number.
std::optional<int> board_of(std::string_view field, std::string_view word) {
    // "gpib" gives board 0, "GPIB12" gives 12, and "GPIBx" gives nothing because number() refuses
    // the "x".
    if (field.size() < word.size() || !same_word(field.substr(0, word.size()), word)) return std::nullopt;
    auto digits = field.substr(word.size());
    if (digits.empty()) return 0;
    return number(digits, 999);
}

bool plain_host(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host)
        if (std::isspace(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

std::optional<Resource> parse_tcpip(int board, const std::vector<std::string_view>& f) {
    // f[1] exists because parse_resource has refused anything with fewer than three fields.
    if (!plain_host(f[1])) return std::nullopt;
    Resource r;
    r.kind = ResourceKind::vxi11;
    r.board = board;
    r.host = std::string(f[1]);
    // The last word decides what the third of four fields means: "TCPIP0::meter::5025::SOCKET" has
    // a port there, "TCPIP0::meter::inst0::INSTR" a device name.
    if (f.size() == 4 && same_word(f[3], "SOCKET")) {
        auto port = number(f[2], 65535);
        if (!port || *port == 0) return std::nullopt;
        r.kind = ResourceKind::socket;
        r.port = static_cast<uint16_t>(*port);
        return r;
    }
    if (!same_word(f.back(), "INSTR") || f.size() > 4 || f.size() < 3) return std::nullopt;
    r.device = f.size() == 4 ? std::string(f[2]) : "inst0";
    if (r.device.empty()) return std::nullopt;
    return r;
}

// A USB identifier: decimal or "0x" hex, 16 bits.
std::optional<uint16_t> identifier(std::string_view text) {
    int base = 10;
    // "0x2A" is read as hex 2A, which is 42. A bare "0x" stays decimal and fails at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    // Being unsigned, it makes from_chars refuse a minus sign.
    unsigned value = 0;
    if (text.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::optional<Resource> parse_usb(int board, const std::vector<std::string_view>& f) {
    if ((f.size() != 5 && f.size() != 6) || !same_word(f.back(), "INSTR") || !plain_host(f[3])) return std::nullopt;
    auto vendor = identifier(f[1]), product = identifier(f[2]);
    // Without the sixth field the interface is 0; with it, 0 to 255.
    auto interface = f.size() == 6 ? number(f[4], 255) : std::optional<int>(0);
    if (!vendor || !product || !interface) return std::nullopt;
    Resource r;
    r.kind = ResourceKind::usb;
    r.board = board;
    r.vendor = *vendor;
    r.product = *product;
    r.serial = std::string(f[3]);
    r.interface = *interface;
    return r;
}

}  // namespace

std::string Resource::canonical() const {
    switch (kind) {
        case ResourceKind::socket:
            return "TCPIP" + std::to_string(board) + "::" + host + "::" + std::to_string(port) + "::SOCKET";
        case ResourceKind::vxi11:
            return "TCPIP" + std::to_string(board) + "::" + host + "::" + device + "::INSTR";
        case ResourceKind::gpib:
            return "GPIB" + std::to_string(board) + "::" + std::to_string(address) + "::INSTR";
        case ResourceKind::usb:
            // The identifiers come out in decimal, so 0x1234 is written as 4660, which
            // identifier() reads back to the same value.
            return "USB" + std::to_string(board) + "::" + std::to_string(vendor) + "::" + std::to_string(product) +
                   "::" + serial + "::" + std::to_string(interface) + "::INSTR";
    }
    return {};
}

std::optional<Resource> parse_resource(std::string_view text) {
    auto f = split_fields(text);
    if (f.size() < 3) return std::nullopt;
    // Once the first word fits, that type's answer is final; a malformed TCPIP text is not tried
    // as another type.
    if (auto board = board_of(f[0], "TCPIP")) return parse_tcpip(*board, f);
    if (auto board = board_of(f[0], "GPIB")) {
        auto address = number(f[1], 30);
        if (f.size() != 3 || !address || !same_word(f[2], "INSTR")) return std::nullopt;
        Resource r;
        r.kind = ResourceKind::gpib;
        r.board = *board;
        r.address = *address;
        return r;
    }
    if (auto board = board_of(f[0], "USB")) return parse_usb(*board, f);
    return std::nullopt;
}

std::string instrument_resource(std::string_view text) {
    if (text.find("::") != std::string_view::npos) return std::string(text);
    return "TCPIP0::" + std::string(text) + "::INSTR";
}

bool matches_expression(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern[0] == '*') {
        // The star tries each length from nothing to the whole rest. With "?*INSTR" and
        // "USB0::INSTR", "?" takes the "U" and the star takes "SB0::".
        for (std::size_t skip = 0; skip <= text.size(); ++skip)
            if (matches_expression(pattern.substr(1), text.substr(skip))) return true;
        return false;
    }
    // Must come before the substr(1) calls on text, which would throw on an empty one.
    if (text.empty()) return false;
    if (pattern[0] != '?' && !same_word(pattern.substr(0, 1), text.substr(0, 1))) return false;
    return matches_expression(pattern.substr(1), text.substr(1));
}
