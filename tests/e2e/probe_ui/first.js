// Runs as the page's first script: the page interface must already be there.
window.sawAppFirst = typeof window.__APP__;
