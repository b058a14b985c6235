#include "stimulator/StimRecordHooks.h"

// Placeholders: the waveform file and the table building are not built yet,
// and a record read from a settings file must come back exactly as written.
void StimLoadCustomWaveform(StimSettings&)
{
}

void StimRecalcDerived(StimSettings&)
{
}
