// Stand-in: spectator audio (SpectateAudio). Not in this build yet; the real module replaces this file whole.
window.SpectateAudio = {};
