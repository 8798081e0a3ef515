// Where the objects' log lines go: the instrument's log, which start-up
// hands over (setSorrelLog); a program that hands none drops them.  A line
// is a warning (something not done) or a debug trace.
#pragma once

enum class SorrelLogLevel { Warning, Debug };

using SorrelLogSink = void (*)(SorrelLogLevel level, const char* line);

// Set before the objects are made; null drops the lines.
void setSorrelLog(SorrelLogSink sink);
// One line, formatted as printf does (up to 255 characters).
void sorrelLog(SorrelLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
