// DIAGnostic:DISPlay commands for production test: the backlight steps, the
// dump of a display row, the double-buffering flag and the screen as a BMP
// file.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display_hal.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi_conv.h"
#include "src/display/display.h"
#include "src/fpanel/splash/BMP.h"
#include "src/scpi/screen_image.h"
#include "src/scpi/task_buffers.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/stubs_table.h"

bool double_buffer = false;

namespace {

constexpr uint16_t SCREEN_WIDTH = 320;
constexpr uint16_t SCREEN_HEIGHT = 240;
constexpr int DUMP_BYTES = 40;
constexpr int LENGTH_DIGITS = 11;

uint8_t swap_bits(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i)) r |= uint8_t(0x80u >> i);
    return r;
}

// "#" and the digit count before the decimal length, in `head`; the first
// character's index, or -1 when the formatter fails.
int blockHeader(uint32_t length, char (&head)[LENGTH_DIGITS + 2]) {
    Qzl_Index16 start = LENGTH_DIGITS + 2;
    if (scpi_formIntToAscii(length, head, &start) != hap_OK || start < 2) return -1;
    int digits = LENGTH_DIGITS + 2 - start;
    head[--start] = char('0' + digits);
    head[--start] = '#';
    return start;
}

}  // namespace

bool display_readRowBytes(unsigned row, unsigned char (&bytes)[40]) {
    uint8_t* base = dispHalGetFrameBufferBase();
    int width = dispHalGetPanelWidth();
    if (base == nullptr || row >= unsigned(dispHalGetPanelHeight()) || width < DUMP_BYTES) return false;
    std::memcpy(bytes, base + dispHalGetStartAddress() + row * unsigned(width), sizeof bytes);
    return true;
}

void display_brightness_up() {
    if (display != nullptr && display->backlightUp != nullptr) display->backlightUp(display);
}

void display_brightness_down() {
    if (display != nullptr && display->backlightDown != nullptr) display->backlightDown(display);
}

void display_brightness_set(Qzl_UInt16*) {}

// The answer goes into the task's buffer itself: its pointer scpi_resp_str
// is not yet set in a task whose first answer this is.
void diag_disp_dump(Qzl_UInt16 par1data, Qzl_Block* resp1data) {
    unsigned char bytes[DUMP_BYTES] = {};
    int n = 0;
    if (display_readRowBytes(par1data, bytes)) {
        for (int i = 0; i < DUMP_BYTES; ++i) {
            vantor1_printf(logLevelDebug, "DIAG getDisplayByte\n");
            n += std::snprintf(standard_tmp_scpi_buff + n, STANDARD_TMP_SCPI_BUFF_SIZE - n, i == 0 ? "0x%02x" : ",0x%02x",
                               swap_bits(bytes[i]));
        }
    }
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(standard_tmp_scpi_buff);
    resp1data->count = n;
}

// The image is written by the response writer; the block itself is empty.
Qzl_Happening diag_disp_bmp_q(Qzl_Block* resp1data) {
    resp1data->blockPtr = nullptr;
    resp1data->count = 0;
    return hap_OK;
}

void double_buff(Qzl_Boolean par1data) { double_buffer = par1data == 1; }
void double_buff_q(Qzl_Boolean* resp1data) { *resp1data = double_buffer; }

Qzl_Happening show_buffer(Qzl_UInt16 par1data) {
    return par1data == 1 || par1data == 2 ? hap_OK : hap_illegalParmValue;
}

void restore_bufferring() {}

Qzl_Happening custscpi_diagDispBMP(STREAM* out, void*, const Scpi_EnumTable*, Scpi_OpInfo*,
                                   const Scpi_SuffixElement*) {
    if (out == nullptr) return hap_formatterError;
    BMP bmp;
    int32_t size = bmp.GetFileSize(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (size < 0) {
        vantor1_printf(logLevelWarning, "BMP::GetFileSize() failed\n");
        return hap_fail;
    }
    auto* buffer = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (buffer == nullptr) {
        vantor1_printf(logLevelWarning, "custscpi_diagDispBMP() failed to allocate memory\n");
        return hap_outOfMemory;
    }
    // false: the display changed depth since the size was taken
    const Qzl_Happening hap =
        bmp.Get(buffer, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT) ? screenImage_writeBlock(out, buffer, uint32_t(size)) : hap_fail;
    std::free(buffer);
    return hap;
}

Qzl_Happening screenImage_writeBlock(STREAM* out, const uint8_t* image, uint32_t length) {
    char head[LENGTH_DIGITS + 2];
    const int start = blockHeader(length, head);
    if (start < 0) return hap_formatterError;
    out->vectors->putBlock(out, reinterpret_cast<const Qzl_UInt8*>(head + start), Qzl_Int32(LENGTH_DIGITS + 2 - start));
    if (out->vectors->putWait != nullptr) out->vectors->putWait(out);
    auto send = out->vectors->putBlockUnbuff != nullptr ? out->vectors->putBlockUnbuff : out->vectors->putBlock;
    send(out, image, Qzl_Int32(length));
    if (out->vectors->putWait != nullptr) out->vectors->putWait(out);
    return hap_OK;
}
