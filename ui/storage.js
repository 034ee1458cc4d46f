// Stand-in: the Storage page (StoragePage). Not in this build yet; the real module replaces this file whole.
window.StoragePage = { mount() { return { show() {} }; } };
