// The sensor EEPROM container: a five-byte header, a directory of seven-byte
// entries and data blocks (type, format, length, 8-bit checksum), all
// integers big-endian.  The directory record `EEPROM`, the registry of block
// types and their parsers, the read of a whole EEPROM with its retries and
// importance rules, and the rewrite of one block in place.
#pragma once

#include <cstdint>

#include "qzl/core/qzl_types.h"

struct EEPROM;
struct eepromRamImage;
struct Format4_V2P_table;

// What the EEPROM code sees of the sensor record: the fields the parsers
// fill and the record's members they call.  `owner` is the record itself,
// handed back to every member.
struct EepromSensor {
    void* owner = nullptr;
    bool tSeries = true;
    uint8_t* eeprom_format = nullptr;          // the record's type.eeprom_format
    eepromRamImage* image = nullptr;
    EEPROM* eeprom = nullptr;
    int32_t* gain_ratio = nullptr;
    double* cal_offset_upper_limit = nullptr;  // [2]
    double* cal_offset_lower_limit = nullptr;  // [2]
    uint8_t* cal_average_shifts = nullptr;     // [2]
    uint8_t* zero_average_shifts = nullptr;    // [2]
    Qzl_Int64 (*convertFromDbm)(void* owner, double dBm) = nullptr;
    void (*setMaxPowerScaling)(void* owner) = nullptr;
    void (*setRangeSwitchPoint)(void* owner, int16_t switchPoint) = nullptr;
    void (*setRangeSwitchPointWexel)(void* owner, Format4_V2P_table* table, float switchPoint,
                                     float hysteresis) = nullptr;
    Qzl_Int64 (*reverseV2P)(void* owner, double dBm) = nullptr;
    // Clears the record's rangeDependentChopperSpikeCancellation member.
    void (*clearSpikeCancellation)(void* owner) = nullptr;
    // Wexel V2P chain of a table from the FDLC stage (fromFdlc) or from the
    // cal-factor stage, and the V2P-update event to the sensor's channel.
    void (*rebuildV2P)(void* owner, Format4_V2P_table* table, bool fromFdlc) = nullptr;
    void (*postV2PUpdate)(void* owner) = nullptr;
    int channel = 0;                           // the sensor's channel (channel_t)

    bool isFormat(uint8_t format) const { return tSeries && eeprom_format != nullptr && *eeprom_format == format; }
};

// The byte path to the chip: the cached reader and the measurement path.
struct EepromIo {
    void* ctx = nullptr;
    // InitSensorEpromReader: the next read fetches from the chip again.
    void (*reset)(void* ctx) = nullptr;
    // ReadEepromData: true when the bytes were delivered.
    bool (*read)(void* ctx, uint16_t address, void* destination, uint16_t count) = nullptr;
    // PendingSensorChange of the path.
    bool (*pendingSensorChange)(void* ctx) = nullptr;
    // WriteSensorEeprom of the path: one byte.
    bool (*write)(void* ctx, uint16_t address, uint8_t value) = nullptr;
    int32_t* iicInProgress = nullptr;          // the channel's IIC_in_progress counter
};

// A parser: (block data, block length, sensor) -> 0 accepted, else rejected.
typedef Qzl_UInt8 (*EepromParser)(const Qzl_UInt8* data, Qzl_UInt16 cbData, EepromSensor* sensor);

enum eeprom_block_chksum_action_t { EEPROM_CHKSUM_CHECK = 0, EEPROM_CHKSUM_GENERATE = 1 };

constexpr int EEPROM_TYPES = 19;     // types 1..17 used
constexpr int EEPROM_FORMATS = 7;    // formats 1..6 used
constexpr int EEPROM_SIZE = 8192;

struct EEPROM_B {
    EepromSensor* pSensor;
    Qzl_UInt16 address;
    Qzl_UInt8 type;
    Qzl_UInt8 format;
    Qzl_UInt16 cbData;
    Qzl_UInt8 checksum;
    Qzl_UInt16 checksumAddr;
    Qzl_UInt8 status;     // 0 cleared .. 6 parsed
    Qzl_UInt8* pData;
    EepromParser pfParser;
};

struct EEPROM_BLOCK_TYPE {
    char name[16];
    Qzl_UInt8 status;     // 0 not registered, 1 registered, 2 in the directory, 6 parsed
    Qzl_UInt8 formatParsed;
    Qzl_UInt8 importance; // 0 skipped, 1 critical, 2 normal, 3 optional
    EEPROM_B rgFormat[EEPROM_FORMATS];
};

struct EEPROM {
    EepromSensor* pSensor;
    EepromIo* io;
    EEPROM_BLOCK_TYPE rgBlockType[EEPROM_TYPES];
    Qzl_UInt8 format_major;
    Qzl_UInt8 format_minor;
    Qzl_UInt16 cbEeprom;
    Qzl_UInt8 eepromBMac;
    Qzl_UInt8 status;     // 0 complete, 1 entry rejected / block absent, 2 critical, 3 unknown format
};

void InitEeprom(EEPROM* e, EepromSensor* sensor, EepromIo* io);
void RegisterUserEepromB(EEPROM* e);   // eeprom_user.cpp
void RegisterEepromType(EEPROM* e, Qzl_UInt8 type, const char* name, Qzl_UInt8 importance);
void RegisterEepromFormat(EEPROM* e, Qzl_UInt8 type, Qzl_UInt8 format, EepromParser parser);
Qzl_UInt8 InitEepromB(EEPROM* e, Qzl_UInt16 address, Qzl_UInt8 type, Qzl_UInt8 format, Qzl_UInt16 cb,
                      Qzl_UInt8 checksum, Qzl_UInt16 checksumAddr);
void CreateEepromB(EEPROM_B* b);
void ReadEepromB(EEPROM* e, EEPROM_B* b);
void CheckEepromB(EEPROM_B* b, eeprom_block_chksum_action_t action);
void ParseEepromB(EEPROM_B* b);
void DestroyEepromB(EEPROM_B* b);
// Reads and parses the whole EEPROM: 0, 1, 2 or 3 (see EEPROM::status), or 2
// without changing the status when a sensor change became pending.
Qzl_UInt16 ReadEeprom(EEPROM* e);

// Results of the block rewrite.
enum EepromBlockWrite {
    EEPROM_WRITE_OK = 0,
    EEPROM_WRITE_NOT_READ = 1,     // the block was not in the directory of the last read
    EEPROM_WRITE_TOO_LONG = 2,     // longer than the directory's cbData
    EEPROM_WRITE_REFUSED = 3,      // the parser rejects the content; nothing written
    EEPROM_WRITE_FAILED = 4,       // a byte write failed
    EEPROM_WRITE_READBACK = 5,     // the block does not read back
};
// Rewrites one block in place (zero-padded to cbData, checksum generated).
EepromBlockWrite WriteEepromBlock(EEPROM* e, Qzl_UInt8 type, Qzl_UInt8 format, const Qzl_UInt8* content,
                                  Qzl_UInt16 length);
// Reads one block raw; true when its checksum is correct.  `out` holds cbData bytes.
bool ReadEepromBlockRaw(EEPROM* e, Qzl_UInt8 type, Qzl_UInt8 format, Qzl_UInt8* out, Qzl_UInt16 size,
                        Qzl_UInt16* length);

// Big-endian unsigned integer of cb = 1, 2 or 4 bytes at address into an 8-,
// 16- or 32-bit destination.  Returns 0.
int CopyEnData(const Qzl_UInt8* in, void* out, Qzl_UInt16 address, Qzl_UInt16 cb);
int CopyData(const Qzl_UInt8* in, void* out, Qzl_UInt16 address, Qzl_UInt16 cbData);
