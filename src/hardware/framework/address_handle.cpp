// The handles for the four register widths, instantiated once here.
#include "src/hardware/framework/address_handle.h"

template class PassThruAddressHandle<uint8_t>;
template class PassThruAddressHandle<uint16_t>;
template class PassThruAddressHandle<uint32_t>;
template class PassThruAddressHandle<uint64_t>;
template class MaskedAddressHandle<uint8_t>;
template class MaskedAddressHandle<uint16_t>;
template class MaskedAddressHandle<uint32_t>;
template class MaskedAddressHandle<uint64_t>;
