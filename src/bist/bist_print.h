// The self tests' trace printer: a reduced printf whose output goes to the
// debug log.
#pragma once

enum bist_printer_port_t { COMMS_BOARD = 0, REAR_RS232 = 1, REAR_RS422 = 2 };
extern bist_printer_port_t bist_print_port;

// Conversions s and c take a pointer, d i o u x X an int, e E f a double; a
// '%' followed by none of them runs to the end of the format, which is then
// written from that '%' as text.
void bist_print(const char* format, ...);
void bist_print_char(char c);
void bist_transmit_char(char c);
void bist_transmit_str(const char* text);
