// Builds a page of the hub's size out of the texts its panes show: words with entries,
// counts and dates that go through the patterns, names that stay as they are, and attributes.
(function () {
  var params = new URLSearchParams(location.search);
  var panes = Number(params.get('panes')) || 40;
  var TEXTS = ['Home', 'Leaderboards', 'Overlays', 'Settings', 'Replays', 'Skins', 'Rooms', 'Speedruns',
    'Update now', 'Copied.', 'Quick settings', 'Your profile', 'Open website', 'Sign in with osu!',
    'Accuracy', 'Max combo', 'Total pp', 'Misses', 'Star rating', 'Watch', 'Follow', 'Friends',
    'tosu stopped · click to open', 'Now playing', 'Waiting for a map', 'Theme', 'Language',
    '3 plays', '1,234 plays', '12 maps', 'Map 2 of 5 · Velvet Quarry', 'Mon 14:05', 'Today, 09:12',
    '5 min ago', '2 d left', 'Failed at 37%', 'Session: 3 plays, Rain', 'Ignored: autoplay / relax mod',
    '98.12%', '727', '1,024x', '—'];
  // Map titles and players' names: the page marks them to stay as written.
  var NAMES = ['Velvet Quarry feat. Noa Linde', 'Orbit of Glass', 'Tessa'];
  var ATTRS = [['title', 'Close the hub by itself'], ['placeholder', 'Find maps…'], ['aria-label', 'Notifications'],
    ['aria-label', '3 plays']];
  var root = document.getElementById('root');
  var html = [];
  var k = 0;
  function text() { return TEXTS[k++ % TEXTS.length]; }
  for (var p = 0; p < panes; p++) {
    html.push('<section class="card"><h2>' + text() + '</h2><ul>');
    for (var i = 0; i < 30; i++) {
      var a = ATTRS[(p + i) % ATTRS.length];
      html.push('<li><b>' + text() + '</b> <span ' + a[0] + '="' + a[1] + '">' + text() + '</span>' +
        (i % 5 === 0 ? '<input ' + ATTRS[1][0] + '="' + ATTRS[1][1] + '">' : '') +
        '<small data-no-i18n>' + NAMES[(p + i) % NAMES.length] + '</small>' + '<em>\n  ' + text() + '\n</em></li>');
    }
    html.push('</ul></section>');
  }
  root.innerHTML = html.join('');
})();
