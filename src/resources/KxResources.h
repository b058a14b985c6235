#pragma once
// The compiled-in icons and pictures. Static libraries must register their
// resources explicitly; calling this more than once is harmless.
void KxInitResources();
