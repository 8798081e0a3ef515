#include "src/scpi/task_buffers.h"

#include <cctype>

#include "src/utils/logging.h"

thread_local char standard_tmp_scpi_buff[STANDARD_TMP_SCPI_BUFF_SIZE];
thread_local char tmp_scpi_buff[TMP_SCPI_BUFF_SIZE];
thread_local bool fastModeConversionDone = false;

namespace {
thread_local char upperText[SCPI_UPPER_MAX + 1];
}

char* scpi_stringToUpper(const char* in, Qzl_UInt16 length) {
    if (length > SCPI_UPPER_MAX) {
        vantor1_printf(logLevelWarning, "scpi_stringToUpper():  string too long !!!\n");
        return const_cast<char*>(in);
    }
    for (Qzl_UInt16 i = 0; i < length; ++i) upperText[i] = char(std::toupper(static_cast<unsigned char>(in[i])));
    upperText[length] = 0;
    return upperText;
}
