// The program-wide report of a failed assertion: written to the standard
// error and painted on the LCD over whatever is shown; then the calling task
// is suspended (and DISP with it), so the instrument stops visibly at the fault.
#pragma once

// `file` is the source path without extension, such as "src/main/main".
void handle_assert_error(const char* expression, const char* file, int line);

// Draws text on the LCD's visible frame from (x, y), palette colour 1 on 8;
// stops before the next glyph once the drawn width exceeds maxWidth.
void DrawString(const char* text, int x, int y, int maxWidth);

// Shell commands.
void assert_handle_test();
void pell_assert(const char* expression, const char* file, int line);
void wyn_debug_assert(const char* expression, const char* file, int line);
void Exception_Handler(unsigned programCounter, unsigned vector, unsigned status, unsigned framePointer);
void Spurious_Interrupt();
void Hardware_Interrupt();
