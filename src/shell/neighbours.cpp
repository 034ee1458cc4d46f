#include "shell/neighbours.h"

#ifdef MIRELOQUIN_WITH_OVERLAY
#include "overlay/install.h"
#endif

namespace shell {

Neighbours& neighbours() {
    static Neighbours set = [] {
        Neighbours n;
#ifdef MIRELOQUIN_WITH_OVERLAY
        overlay::install(n);
#endif
        return n;
    }();
    return set;
}

}  // namespace shell
