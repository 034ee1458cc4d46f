// In a sandboxed frame the document's origin is opaque: its calls are not the app's own.
(async () => {
  let result;
  try {
    result = { ok: await window.__APP__.core.invoke('echo', {}) };
  } catch (e) {
    result = { rejected: String(e) };
  }
  parent.postMessage(result, '*');
})();
