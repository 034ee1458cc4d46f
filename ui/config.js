// The two addresses every page connects to. BACKEND_URL is the same deployment setting the native
// side builds its service requests on; tests serve their own copy of this file aimed at the fakes.
const CONFIG = {
  TOSU_WS: 'ws://127.0.0.1:24050/ws',
  BACKEND_URL: 'https://mireloquin.quorvel.net',
};
window.CONFIG = CONFIG;
