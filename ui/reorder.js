// Drag reordering's place in the hub's script order. The service has no route that puts a room's
// maps in another order, so no list in the hub is reordered and this file defines nothing; it
// keeps its slot so the order of the scripts stays the page's own.
