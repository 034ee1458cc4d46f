// Stored layout codes of the fake online service: POST /api/layouts {data} keeps a long code
// under a new short code and answers {id}; GET /api/layouts/<short code> answers {data}, or 404
// "Unknown layout code". Codes live in state.layouts (short code -> long code); seed it to
// answer codes the test made itself.
export function layoutRoute(method, p, st, json) {
  if (!st.layouts) st.layouts = {};
  if (method === 'POST' && p === '/api/layouts') {
    if (!json || typeof json.data !== 'string' || !json.data) return { status: 400, body: { error: 'A layout code is needed' } };
    const n = Object.keys(st.layouts).length + 1;
    const id = ('L' + n.toString(36).toUpperCase()).padEnd(6, 'Q');
    st.layouts[id] = json.data;
    return { status: 200, body: { id } };
  }
  const m = /^\/api\/layouts\/([A-Za-z0-9]+)$/.exec(p);
  if (method === 'GET' && m) {
    const data = st.layouts[m[1]];
    return data === undefined ? { status: 404, body: { error: 'Unknown layout code' } } : { status: 200, body: { data } };
  }
  return null;
}
