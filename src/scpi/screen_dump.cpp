// HCOPy:SDUMp: the screen as a BMP or PNG block, written by the response
// writer straight to the connection; and LXI:IDENtify, the identification
// indicator on the screen.
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "qzl/drivers/stream.h"
#include "src/display/identify_indicator.h"
#include "src/fpanel/splash/MemoryIO.h"
#include "src/fpanel/splash/PngImage.h"
#include "src/scpi/screen_image.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr uint16_t SCREEN_WIDTH = 320;
constexpr uint16_t SCREEN_HEIGHT = 240;
enum hcopy_data_format_t : Qzl_GenericEnum { HCOPY_BMP = 0, HCOPY_PNG = 1 };

Qzl_GenericEnum dataFormat() {
    Qzl_GenericEnum format = HCOPY_PNG;
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, IST_hcopy_data_format, &format, 0, QZL_TYPE_ENUM);
    return format;
}

}  // namespace

Qzl_Happening hcopy_sdump_data_q(Qzl_Block* resp1data) { return syst_disp_bmp_q(resp1data); }

Qzl_Happening hcopy_sdump_data_format_c(Qzl_GenericEnum par1data) {
    if (istateHandle == nullptr) return hap_fail;
    istateHandle->safeWrite(istateHandle, IST_hcopy_data_format, &par1data, 0, QZL_TYPE_ENUM);
    return hap_OK;
}

Qzl_Happening hcopy_sdump_data_format_q(Qzl_GenericEnum* resp1data) {
    *resp1data = dataFormat();
    return hap_OK;
}

Qzl_Happening custscpi_hcopySdumpData(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo* info,
                                      const Scpi_SuffixElement* suffixTable) {
    switch (dataFormat()) {
    case HCOPY_BMP: return custscpi_diagDispBMP(out, slot, table, info, suffixTable);
    case HCOPY_PNG: return custscpi_diagDispPNG(out, slot, table, info, suffixTable);
    default:
        vantor1_printf(logLevelFault, "custscpi_hcopySdumpData, format not supported\n");
        return hap_OK;
    }
}

Qzl_Happening custscpi_diagDispPNG(STREAM* out, void*, const Scpi_EnumTable*, Scpi_OpInfo*,
                                   const Scpi_SuffixElement*) {
    if (out == nullptr) return hap_formatterError;
    MemoryIO image;
    if (!image.Open()) return hap_outOfMemory;
    PngImage png;
    const Qzl_Happening hap = png.Get(&image, SCREEN_WIDTH, SCREEN_HEIGHT)
                                  ? screenImage_writeBlock(out, image.GetBuffer(), image.GetFileSize())
                                  : hap_fail;
    image.Close();
    return hap;
}

Qzl_Happening lxi_identify_state(Qzl_Boolean par1data) {
    if (par1data) display_identificationIndicatorOn();
    else display_identificationIndicatorOff();
    return hap_OK;
}

Qzl_Happening lxi_identify_state_q(Qzl_Boolean* resp1data) {
    *resp1data = getLxiIdentifyState();
    return hap_OK;
}
