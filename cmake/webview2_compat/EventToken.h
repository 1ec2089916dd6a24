// The SDK header names this MinGW-w64 header with capitals.
#include <eventtoken.h>
