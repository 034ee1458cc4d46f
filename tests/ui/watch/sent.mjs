// What a stand-in for Auth.api or for the backend_request command may receive: no body, or the
// body as JSON text. Anything else is refused as the page's own Auth.api refuses it, so a page
// that builds an object body fails its test instead of passing against a lenient stand-in.
export function sentBody(o) {
  const body = o == null ? null : o.body;
  if (body == null) return undefined;
  if (typeof body !== 'string') throw new TypeError('A service request body must be JSON text, not ' + typeof body);
  return JSON.parse(body);
}
