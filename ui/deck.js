// Stand-in: the stream deck (__deck). Not in this build yet; the real module replaces this file whole.
window.__deck = { onFrame() {} };
