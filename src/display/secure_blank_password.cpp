/*
 * Turns a six-character password into a random salt and a shortened SHA-256 digest, writes both to
 * the NV store, and checks a later entry by hashing it again with the stored salt. Storing and
 * matching share one helper, so both hash the same bytes in the same order. Salt and digest are
 * two records, so the code holds the NV lock across the pair. The failed-attempt count has its own
 * record and is copied into the state whenever it is set.
 */
#include "src/display/secure_blank_password.h"

#include <array>
#include <cstring>
#include <random>

#include "bsp/nv_store.h"
#include "include/ist_safe_write.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/utils/sha256.h"

namespace {

constexpr int SALT = NV_SECURE_BLANK_PASSWORD_SIZE;
constexpr int DIGEST = NV_SECURE_BLANK_DIGEST_SIZE;

// Copies exactly six password characters after the salt, without a terminator, so the callers
// check the length first.
std::array<uint8_t, DIGEST> digestOf(const char* salt, const char* password) {
    char input[SALT + SECURE_BLANK_PASSWORD_LENGTH];
    std::memcpy(input, salt, SALT);
    std::memcpy(input + SALT, password, SECURE_BLANK_PASSWORD_LENGTH);
    const std::array<uint8_t, 32> full = sha256(input, sizeof input);
    std::array<uint8_t, DIGEST> out{};
    std::memcpy(out.data(), full.data(), DIGEST);
    return out;
}

}  // namespace

bool secureBlank_storePassword(const char* password) {
    if (password == nullptr || std::strlen(password) != SECURE_BLANK_PASSWORD_LENGTH) return false;
    char salt[SALT];
    std::random_device random;
    for (char& b : salt) b = char(random() & 0xFF);
    const std::array<uint8_t, DIGEST> digest = digestOf(salt, password);
    sysNvRamLock();
    const bool ok = kmcbNvSecureBlankPasswordWrite(salt, SALT) == 0 &&
                    kmcbNvProjectWrite(reinterpret_cast<const char*>(digest.data()), DIGEST, NV_SECURE_BLANK_DIGEST) == 0;
    sysNvRamUnlock();
    return ok;
}

bool secureBlank_passwordMatches(const char* password) {
    if (password == nullptr || std::strlen(password) != SECURE_BLANK_PASSWORD_LENGTH) return false;
    char salt[SALT + 1] = {};
    char stored[DIGEST + 1] = {};
    sysNvRamLock();
    const bool read = kmcbNvSecureBlankPasswordRead(salt, SALT) == 0 &&
                      kmcbNvProjectRead(stored, DIGEST, NV_SECURE_BLANK_DIGEST) == 0;
    sysNvRamUnlock();
    if (!read) return false;
    const std::array<uint8_t, DIGEST> digest = digestOf(salt, password);
    uint8_t difference = 0;
    bool anyStored = false;
    // Runs through the whole digest without stopping at a difference. The zeros that clearing
    // leaves count as no password, so they match nothing.
    for (int i = 0; i < DIGEST; ++i) {
        difference |= uint8_t(digest[i] ^ uint8_t(stored[i]));
        anyStored |= stored[i] != 0;
    }
    return anyStored && difference == 0;
}

void secureBlank_clearPassword() {
    const char zeros[DIGEST] = {};
    sysNvRamLock();
    kmcbNvSecureBlankPasswordWrite(zeros, SALT);
    kmcbNvProjectWrite(zeros, DIGEST, NV_SECURE_BLANK_DIGEST);
    sysNvRamUnlock();
}

int secureBlank_failedAttempts() {
    char count[2] = {};
    if (kmcbNvProjectRead(count, 1, NV_SECURE_BLANK_TRIES) != 0) return 0;
    const int n = uint8_t(count[0]);
    return n > SECURE_BLANK_MAX_TRIES ? 0 : n;   // a blank or erased store (0xFF) holds no attempts
}

void secureBlank_setFailedAttempts(int count) {
    const char stored[1] = {char(count)};
    kmcbNvProjectWrite(stored, 1, NV_SECURE_BLANK_TRIES);
    IstSafeWriteUint8(IST_secure_blank_deact_passwd_num_of_tries, Qzl_UInt8(count), 0);
}

// The write-back also tidies the record: a stored 0xFF reads as 0, and 0 then goes to both the NV
// store and the state.
void secureBlank_restoreFailedAttempts() { secureBlank_setFailedAttempts(secureBlank_failedAttempts()); }
