#include "shell/neighbours.h"

namespace shell {

Neighbours& neighbours() {
    static Neighbours set;
    return set;
}

}  // namespace shell
