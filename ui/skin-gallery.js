// Stand-in: the Skins page (SkinGallery). Not in this build yet; the real module replaces this file whole.
window.SkinGallery = { mount() { return { show() {}, close() {}, openHash() {} }; } };
