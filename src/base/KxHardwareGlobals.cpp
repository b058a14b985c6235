/*
 * Defines the one hardware record, which starts from its member defaults.
 */
#include "base/KxGlobals.h"

KxHardwareState g_hardware;
