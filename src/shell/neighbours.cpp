#include "shell/neighbours.h"

#ifdef MIRELOQUIN_WITH_OVERLAY
#include "overlay/install.h"
#endif

namespace shell {

Neighbours& neighbours() {
    // Never destroyed: the loops' threads may still call into it while the process exits.
    static Neighbours* set = [] {
        auto* n = new Neighbours;
#ifdef MIRELOQUIN_WITH_OVERLAY
        overlay::install(*n);
#endif
        return n;
    }();
    return *set;
}

}  // namespace shell
