/*
 * Formats a printf-style trace message and writes it to standard error.
 */
#include "kvostudio/onlinetrace.h"

#include <cstdarg>
#include <cstdio>

void OnlineTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}
