// The addresses the pages reach, settings of the deployment. BACKEND_URL is the same deployment
// setting the native side builds its service requests on; tests serve their own copy of this file
// aimed at the fakes. The picture services are outside the program: flags by country code
// (FLAG_URL + "/w40/<code>.png"), osu!'s avatars by user id (AVATAR_URL + "/<id>") and map-set covers
// (COVER_URL + "/beatmaps/<set id>/covers/cover@2x.jpg").
const CONFIG = {
  TOSU_WS: 'ws://127.0.0.1:24050/ws',
  BACKEND_URL: 'https://mireloquin.quorvel.net',
  FLAG_URL: 'https://flagcdn.com',
  AVATAR_URL: 'https://a.ppy.sh',
  COVER_URL: 'https://assets.ppy.sh',
};
window.CONFIG = CONFIG;
