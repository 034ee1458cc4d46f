// The addresses the pages reach, settings of the deployment. BACKEND_URL is filled in by the
// program when it serves this file, with the service address its own requests go to (one value,
// kept by the native side); tests serve their own copy of this file aimed at the fakes. The picture
// services are outside the program: flags by country code (FLAG_URL + "/w40/<code>.png"), osu!'s
// avatars by user id (AVATAR_URL + "/<id>") and map-set covers
// (COVER_URL + "/beatmaps/<set id>/covers/cover@2x.jpg"; the replay pages take card@2x and list@2x).
// Players' name fonts come from a public web-font service (FONT_URL + "/css2?family=...&text=..."),
// whose origin the program's content-security policy allows for styles and fonts; offline the
// fallback families show.
const CONFIG = {
  TOSU_WS: 'ws://127.0.0.1:24050/ws',
  BACKEND_URL: '',
  FLAG_URL: 'https://flagcdn.com',
  AVATAR_URL: 'https://a.ppy.sh',
  COVER_URL: 'https://assets.ppy.sh',
  FONT_URL: 'https://fonts.bunny.net',
};
window.CONFIG = CONFIG;
