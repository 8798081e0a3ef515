// The secure-blank password as the NV store keeps it: a random salt in the
// password record and the leading bytes of the SHA-256 digest of salt and
// password in the digest record.  The password itself is kept nowhere, so
// no state item, register file, learn string or log can give it away.
#pragma once

constexpr int SECURE_BLANK_PASSWORD_LENGTH = 6;

// Stores a new password (SECURE_BLANK_PASSWORD_LENGTH characters); true when written.
bool secureBlank_storePassword(const char* password);
// True when a password is stored and `password` is it.
bool secureBlank_passwordMatches(const char* password);
// Forgets the stored password.
void secureBlank_clearPassword();

// The failed unlock attempts (0 to SECURE_BLANK_MAX_TRIES), one count for the
// front panel and the remote commands: kept in the NV store, so that it
// survives a power cycle, and shown in the state's attempt counter.
constexpr int SECURE_BLANK_MAX_TRIES = 3;
int secureBlank_failedAttempts();
void secureBlank_setFailedAttempts(int count);
// The count from the NV store into the state (start-up).
void secureBlank_restoreFailedAttempts();
