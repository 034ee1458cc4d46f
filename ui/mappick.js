// The map finder's place in the hub's script order. The service has no route that finds maps, or
// that creates rooms or adds maps to them, so nothing in the hub opens a finder and this file
// defines nothing; it keeps its slot so the order of the scripts stays the page's own.
