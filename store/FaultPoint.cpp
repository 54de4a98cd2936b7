/*
 * Holds one process-wide hook and calls it with the point's name; setting null turns it off.
 */
#include "store/FaultPoint.h"

namespace fault_point {

namespace {
Hook g_hook = nullptr;
}

void setHook(Hook hook) {
    g_hook = hook;
}

void reach(const char* name) {
    if (g_hook)
        g_hook(name);
}

} // namespace fault_point
