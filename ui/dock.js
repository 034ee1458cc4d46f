// Stand-in: the chat dock (dockOpen). Not in this build yet; the real module replaces this file whole.
function dockOpen() {
  if (typeof window.__say === 'function') window.__say('Chat is not in this build yet.', true);
}
