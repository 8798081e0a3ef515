// Layout of one Intel HEX record in the INHX8M form the front panel's
// processor loads: ':', byte count, load address, record type, the data,
// the checksum, carriage return and line feed, all in upper-case hex text.
#pragma once

struct INHX8M_HDR {
    char colon;
    char byteCount[2];
    char startAddr[4];
    char recordType[2];
};

struct INHX8M_TRAILER {
    char csum[2];
    char cr;
    char lf;
};

constexpr int INHX8M_HDR_LEN = sizeof(INHX8M_HDR);          // 9
constexpr int INHX8M_TRAILER_LEN = sizeof(INHX8M_TRAILER);  // 4
// Bytes of a record with n data bytes.
constexpr int inhx8mRecordLength(int n) { return INHX8M_HDR_LEN + 2 * n + INHX8M_TRAILER_LEN; }
constexpr int INHX8M_EOF_RECORD = 1;

enum FP_UPD_RESP_CODES {
    RESP_UPD_READY = '0',
    RESP_UPD_FINISHED = '1',
    RESP_UPD_INVALID_REC = '2',
    RESP_UPD_INVALID_LINE = '3',
    RESP_UPD_CSUM_ERR = '4',
    UPD_MAX_RESP
};
