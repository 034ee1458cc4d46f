// Stand-in: the in-game overlay card (InGame). Not in this build yet; the real module replaces this file whole.
window.InGame = { render() {} };
