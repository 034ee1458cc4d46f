# The curl program and the beatmap mirrors, one setting each for the online link (its .osu and
# song downloads use the first and third mirror) and the osu! area (map sets from all three).
# Both include this file, so each is declared once whichever areas are built.
include_guard(GLOBAL)
set(MIRELOQUIN_CURL "/usr/bin/curl" CACHE FILEPATH "The curl program the online link runs")
set(MIRELOQUIN_MIRROR_FIRST "https://catboy.best" CACHE STRING "First beatmap mirror")
set(MIRELOQUIN_MIRROR_SECOND "https://osu.direct" CACHE STRING "Second beatmap mirror")
set(MIRELOQUIN_MIRROR_THIRD "https://api.nerinyan.moe" CACHE STRING "Third beatmap mirror")
