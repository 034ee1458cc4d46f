#include "shell/neighbours.h"

namespace shell {

Neighbours& neighbours() {
    // Never destroyed: the loops' threads may still call into it while the process exits.
    static Neighbours* set = new Neighbours;
    return *set;
}

}  // namespace shell
