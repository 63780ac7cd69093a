/*
 * Defines the shared settings; their constant defaults are set before any dynamic initialisation
 * runs.
 */
#include "link/settings.h"

uint8_t Port = 1;
uint16_t SaverSeconds = 600;
bool KavMode = false;
char LinkStatusChar = '?';
