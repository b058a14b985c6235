/*
 * Defines the single g_hardware object that the program's code shares.
 */
#include "model/KxGlobals.h"

KxHardwareState g_hardware;
