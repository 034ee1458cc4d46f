// Shows the pages in Polish: every text and the placeholder, title and aria-label attributes
// that match the dictionary or one of the patterns are replaced in place, including what other
// scripts write later, and put back exactly when the player returns to English. Runs first or
// nearly first in a page and needs no other script; the choice is kept in the shared web
// storage so every window follows a change made in another.
(function () {
  'use strict';

  var ATTRS = ['placeholder', 'title', 'aria-label'];

  // Names of players, maps, rooms and the like stay as they are written.
  var LEFT_ALONE = ['script', 'style', 'textarea', '[data-no-i18n]', '.lz-nm', '.rd-title', '#rd-title',
    '.rd-dname', '.cl.chat b', '.cl.chat p', '.rl-name', '.rv-title h2', '.room-top b', '.g-room',
    '.g-nextname', '.g-ver', '#p-room', '#a-name', '.pl-map', '.th-name', '.ss-best small', '.sr-pb b',
    '.sr-try b'].join(', ');

  function num(s) { return parseInt(String(s).replace(/,/g, ''), 10); }

  // Polish plural: one for 1; few when it ends in 2-4 but not in 12-14; many otherwise.
  function pl(n, one, few, many) {
    n = num(n);
    if (n === 1) return one;
    var d = n % 10, h = n % 100;
    if (d >= 2 && d <= 4 && !(h >= 12 && h <= 14)) return few;
    return many;
  }
  function maps(n) { return n + ' ' + pl(n, 'mapa', 'mapy', 'map'); }
  // "3 of 10 maps": the genitive after "z".
  function ofMaps(n) { return num(n) === 1 ? 'mapy' : 'map'; }
  function views(n, unit) {
    if (unit === 'K') return n + ' tys. wyświetleń';
    if (unit === 'M') return n + ' mln wyświetleń';
    if (/\./.test(n)) return n + ' wyświetlenia';
    return n + ' ' + pl(n, 'wyświetlenie', 'wyświetlenia', 'wyświetleń');
  }

  var LOOK = { 'skin and View': 'ze skórką i widokiem', skin: 'ze skórką', View: 'z widokiem' };

  var DICT = Object.create(null);
  function entries(group) {
    Object.keys(group).forEach(function (k) { DICT[k] = group[k]; });
  }

  // The Polish texts are put into the dictionary the first time a text is translated: a page
  // that stays in English never builds them.
  var filled = false;
  function fill() {

  // Texts of the hub's later tabs and of its run-time messages
  entries({
    "Start": "Start",
    "Same settings = same leaderboard, so anyone who picks \"1kPP%, osu!\" races you automatically.": "Te same ustawienia = ten sam ranking, więc każdy, kto wybierze „1kPP%, osu!”, ściga się z tobą automatycznie.",
    "= still their best": "= nadal ich najlepszy",
    "app": "apl.",
    "none": "brak",
    "Your friends, your groups and room members, live: who is on, what they play, their score and combo. Turn off \"Full rows\" for a compact list.": "Twoi znajomi, twoje grupy i członkowie pokoju na żywo: kto jest online, w co gra, jego wynik i combo. Wyłącz „Pełne wiersze”, by lista była zwarta.",
    "＋ New chat or group": "＋ Nowy czat lub grupa",
    "Sign in (Account tab) to chat.": "Zaloguj się (karta Konto), by czatować.",
    "Loading the default skin…": "Wczytywanie domyślnej skórki…",
    "Load skin (.osk)": "Wczytaj skórkę (.osk)",
    "Default skin": "Domyślna skórka",
    "Plain look": "Prosty wygląd",
    "Press \"Get a code\" first.": "Najpierw naciśnij „Zdobądź kod”.",
    "Load .osk": "Wczytaj .osk",
    "Back to default": "Przywróć domyślne",
  });

  // The hub: title bar, side bar and top bar
  entries({
    "Mireloquin": "Mireloquin",
    "Home": "Start",
    "Leaderboards": "Rankingi",
    "Overlays": "Nakładki",
    "Settings": "Ustawienia",
    "Replays": "Powtórki",
    "Skins": "Skórki",
    "Storage": "Miejsce na dysku",
    "Chat": "Czat",
    "Account": "Konto",
    "Rooms": "Pokoje",
    "Speedruns": "Speedruny",
    "Speedrun": "Speedrun",
    "Duels": "Pojedynki",
    "Ranked": "Ranked",
    "Watch": "Oglądaj",
    "Social": "Społeczność",
    "Friends": "Znajomi",
    "Stream": "Stream",
    "Stats": "Statystyki",
    "Minimize": "Minimalizuj",
    "Maximize": "Maksymalizuj",
    "Close": "Zamknij",
    "Zamknij": "Zamknij",
    "Close (keeps running in the tray)": "Zamknij (działa dalej w zasobniku)",
    "Close the hub by itself": "Zamknij sam hub",
    "Close the whole app (and the tosu it started)": "Zamknij całą aplikację (i uruchomione przez nią tosu)",
    "Quit": "Przerwana",
    "Przerwana": "Przerwana",
    "Niezaliczona": "Niezaliczona",
    "Powtórzona": "Powtórzona",
    "Search players, rooms, overlays, runs…": "Szukaj graczy, pokoi, nakładek, runów…",
    "Quick settings": "Szybkie ustawienia",
    "You": "Ty",
    "Your profile": "Twój profil",
    "Open website": "Otwórz stronę",
    "Open the website in your browser": "Otwórz stronę w przeglądarce",
    "Notifications": "Powiadomienia",
    "Title bar": "Pasek tytułu",
    "Back online": "Znów online",
    "Can't reach the server. Check your connection; it may be restarting.": "Brak połączenia z serwerem. Sprawdź połączenie; serwer może się właśnie uruchamiać ponownie.",
    "Can't reach the server. Retrying…": "Brak połączenia z serwerem. Ponawiam…",
    "Loading…": "Wczytywanie…",
    "Could not load.": "Nie udało się wczytać.",
    "Nothing yet.": "Jeszcze nic.",
    "Nothing found": "Nic nie znaleziono",
    "Copied.": "Skopiowano.",
    "Skopiowano.": "Skopiowano.",
    "Copy this": "Skopiuj to",
    "Cancel": "Anuluj",
    "Open": "Otwórz",
    "More": "Więcej",
    "Send": "Wyślij",
    "Sending…": "Wysyłanie…",
    "Change": "Zmień",
    "Add": "Dodaj",
    "Join": "Dołącz",
    "Joined!": "Dołączono!",
    "Decline": "Odrzuć",
    "Review": "Przejrzyj",
    "Withdraw": "Wycofaj",
    "Later": "Później",
    "Not now": "Nie teraz",
    "Never": "Nigdy",
    "Always": "Zawsze",
    "Right now": "Teraz",
    "← Back": "← Wstecz",
    "Go to": "Przejdź do"
  });

  // Status pills and tosu
  entries({
    "tosu": "tosu",
    "tosu stopped · click to open": "tosu zatrzymany · kliknij, by uruchomić",
    "tosu zatrzymany · kliknij, by uruchomić": "tosu zatrzymany · kliknij, by uruchomić",
    "osu!": "osu!",
    "osu!lazer": "osu!lazer",
    "osu!stable": "osu!stable",
    "lazer": "lazer",
    "stable": "stable",
    "osu! is not running": "osu! nie działa",
    "osu! not running": "osu! nie działa",
    "not running": "nie działa",
    "running": "działa",
    "… waiting for osu!": "… czekam na osu!",
    "osu! isn't sending data (is tosu running?)": "osu! nie wysyła danych (czy tosu działa?)",
    "reads osu! for the overlays": "czyta osu! dla nakładek",
    "tosu's, draws inside the game": "tosu, rysuje w grze",
    "osu! just started: overlays wait a few seconds so they do not cover its loading screen.": "osu! właśnie wystartowało: nakładki czekają kilka sekund, by nie zasłaniać ekranu ładowania.",
    "osu! and the hub": "osu! i hub",
    "Now playing": "Teraz grane",
    "Playing": "Gra",
    "Paused": "Pauza",
    "Waiting for a map": "Czekam na mapę",
    "Offline": "Offline",
    "Online": "Online",
    "online": "online"
  });

  // Server notices, banners and updates
  entries({
    "Announcement": "Ogłoszenie",
    "⚠ The server is restarting: back in a moment": "⚠ Serwer uruchamia się ponownie: zaraz wracamy",
    "✓ Mireloquin is back": "✓ Mireloquin wrócił",
    "⬇ Updating Mireloquin: it restarts in a moment": "⬇ Aktualizacja Mireloquin: za chwilę uruchomi się ponownie",
    "Update available": "Dostępna aktualizacja",
    "Update now": "Aktualizuj teraz",
    "Aktualizuj teraz": "Aktualizuj teraz",
    "Please update the app": "Zaktualizuj aplikację",
    "Looking for the update…": "Szukam aktualizacji…",
    "Downloading…": "Pobieranie…",
    "Installing…": "Instalowanie…",
    "Restart the app": "Uruchom aplikację ponownie",
    "Restarting Mireloquin…": "Ponowne uruchamianie Mireloquin…",
    "Download from the website": "Pobierz ze strony",
    "Newer update": "Nowsza aktualizacja",
    "Older update": "Starsza aktualizacja"
  });

  // What's new
  entries({
    "What's new": "Co nowego",
    "What's new in each update": "Co nowego w każdej aktualizacji",
    "See what's new": "Zobacz, co nowego",
    "See what came in this update.": "Zobacz, co przyniosła ta aktualizacja.",
    "Every update of Mireloquin, the app and the website, newest first.": "Każda aktualizacja Mireloquin, aplikacji i strony, od najnowszej.",
    "No updates to show yet.": "Nie ma jeszcze aktualizacji do pokazania.",
    "Show the updates about": "Pokaż aktualizacje dotyczące",
    "New": "Nowe",
    "Improved": "Ulepszone",
    "Fixes": "Poprawki",
    "NEW": "NOWE",
    "App": "Aplikacja"
  });

  // Account and sign-in
  entries({
    "Language": "Język",
    "English": "English",
    "Polski": "Polski",
    "EN": "EN",
    "PL": "PL",
    "Also used on the website when you are signed in.": "Używany też na stronie, gdy jesteś zalogowany.",
    "Theme": "Motyw",
    "Also worn by the website when you are signed in.": "Strona też go nosi, gdy jesteś zalogowany.",
    "Terms": "Regulamin",
    "Privacy": "Prywatność",
    "Copyright": "Prawa autorskie",
    "Contact and requests": "Kontakt i prośby",
    "Not signed in.": "Niezalogowany.",
    "Sign in with osu!": "Zaloguj się przez osu!",
    "Sign in": "Zaloguj się",
    "Sign out": "Wyloguj się",
    "Opens your browser; the app never sees your password.": "Otwiera przeglądarkę; aplikacja nigdy nie widzi twojego hasła.",
    "Signed in as": "Zalogowano jako",
    "Session expired.": "Sesja wygasła.",
    "Signed out.": "Wylogowano.",
    "Waiting for you to finish signing in in the browser…": "Czekam, aż dokończysz logowanie w przeglądarce…",
    "Sign-in timed out — try again.": "Logowanie trwało za długo — spróbuj ponownie.",
    "Sign in first.": "Najpierw się zaloguj.",
    "Sign in first (Account tab).": "Najpierw się zaloguj (karta Konto).",
    "Score and replay agreement": "Zgoda na wyniki i powtórki",
    "Score and replay agreement:": "Zgoda na wyniki i powtórki:",
    "accepted": "udzielona",
    "not accepted": "nieudzielona",
    "I agree": "Zgadzam się",
    "Your plays in these modes (map, score, accuracy, mods, time), as the desktop app sees them, are kept and shown on leaderboards and your profile.": "Twoje gry w tych trybach (mapa, wynik, celność, mody, czas), tak jak widzi je aplikacja, są zapisywane i pokazywane w rankingach i na twoim profilu.",
    "When it doesn't, the app may upload the replay file from your PC and we store it so others can download it.": "Gdy tak nie jest, aplikacja może wysłać plik powtórki z twojego komputera, a my go przechowamy, by inni mogli go pobrać.",
    "You can delete your stored replays on your profile and withdraw this agreement in Account any time. Without it, rooms and speedruns don't submit your scores.": "Zapisane powtórki możesz w każdej chwili usunąć na profilu, a tę zgodę wycofać w Koncie. Bez niej pokoje i speedruny nie wysyłają twoich wyników.",
    "Rooms, speedruns and duels submit your plays automatically:": "Pokoje, speedruny i pojedynki wysyłają twoje gry automatycznie:"
  });

  // Themes, effects and logo dresses
  entries({
    "Default": "Domyślny",
    "Cherry blossom": "Kwiat wiśni",
    "Cherry blossom light": "Kwiat wiśni jasny",
    "Midnight": "Północ",
    "Ocean": "Ocean",
    "Matcha": "Matcha",
    "Ember": "Żar",
    "Void": "Pustka",
    "Spring": "Wiosna",
    "Spring light": "Wiosna jasna",
    "Summer": "Lato",
    "Summer light": "Lato jasne",
    "Autumn": "Jesień",
    "Autumn light": "Jesień jasna",
    "Winter": "Zima",
    "Winter light": "Zima jasna",
    "Seasons": "Pory roku",
    "Spring, summer, autumn and winter, each light and dark, with their weather.": "Wiosna, lato, jesień i zima, każda jasna i ciemna, z własną pogodą.",
    "Effect": "Efekt",
    "A season's weather or an effect of its own, over any theme and in its colours.": "Pogoda pory roku albo osobny efekt, na dowolnym motywie i w jego kolorach.",
    "The theme's own": "Z motywu",
    "None": "Brak",
    "Rain": "Deszcz",
    "Stars": "Gwiazdy",
    "Fireflies": "Świetliki",
    "Embers": "Iskry",
    "Bubbles": "Bańki",
    "Confetti": "Konfetti",
    "Aurora": "Zorza",
    "Halloween": "Halloween",
    "Christmas": "Boże Narodzenie",
    "New Year": "Nowy Rok",
    "Valentine": "Walentynki",
    "Easter": "Wielkanoc",
    "Birthday": "Urodziny"
  });

  // Days and dates
  entries({
    "Mon": "Pn",
    "Tue": "Wt",
    "Wed": "Śr",
    "Thu": "Cz",
    "Fri": "Pt",
    "Sat": "So",
    "Sun": "Nd",
    "Pn": "Pn",
    "Wt": "Wt",
    "Śr": "Śr",
    "Cz": "Cz",
    "Pt": "Pt",
    "So": "So",
    "Nd": "Nd",
    "Today": "Dziś",
    "Yesterday": "Wczoraj",
    "Dziś": "Dziś",
    "Wczoraj": "Wczoraj",
    "This week": "W tym tygodniu",
    "Earlier": "Wcześniej",
    "just now": "przed chwilą",
    "All time": "Cały czas",
    "7 days": "7 dni",
    "30 days": "30 dni",
    "· last 7 days": "· ostatnie 7 dni",
    "· last 30 days": "· ostatnie 30 dni",
    "week": "tydzień",
    "month": "miesiąc",
    "Minutes": "Minuty",
    "Time": "Czas"
  });

  // Home and activity feed
  entries({
    "Welcome back,": "Witaj ponownie,",
    "Getting started, and what the app is doing now": "Pierwsze kroki i co aplikacja teraz robi",
    "All activity →": "Cała aktywność →",
    "All friends →": "Wszyscy znajomi →",
    "All replays →": "Wszystkie powtórki →",
    "Watch →": "Oglądaj →",
    "Nothing new yet": "Na razie nic nowego",
    "Nothing new from those you follow these two weeks.": "Obserwowani nie mają nic nowego z ostatnich dwóch tygodni.",
    "Follow players to fill this": "Obserwuj graczy, by to wypełnić",
    "Follow players to see their replays, clips, speedruns and when they play live, here.": "Obserwuj graczy, by widzieć tu ich powtórki, klipy, speedruny i to, kiedy grają na żywo.",
    "Find players with the search at the top and follow them. Follow each other and you are friends.": "Znajdź graczy wyszukiwarką u góry i obserwuj ich. Gdy obserwujecie się nawzajem, jesteście znajomymi.",
    "No friends yet": "Jeszcze brak znajomych",
    "No replays yet": "Jeszcze brak powtórek",
    "Play with the app open: it keeps every play as a replay, ready to watch and to share.": "Graj z otwartą aplikacją: każdą grę zachowa jako powtórkę, gotową do oglądania i udostępniania.",
    "shared a replay": "udostępnia powtórkę",
    "finished a speedrun": "kończy speedrun",
    "is playing live": "gra na żywo",
    "· you and your friends": "· ty i twoi znajomi",
    "Live now": "Teraz na żywo",
    "Live": "Na żywo",
    "live": "na żywo",
    "Your replays": "Twoje powtórki",
    "Your replays, your friends' and everyone's": "Twoje powtórki, znajomych i wszystkich",
    "Latest runs": "Najnowsze runy",
    "everyone's newest verified runs ·": "najnowsze zweryfikowane runy wszystkich ·",
    "Watch players live": "Oglądaj graczy na żywo",
    "Watching you now": "Teraz cię oglądają",
    "Watching": "Oglądasz",
    "watching": "ogląda",
    "Who watches": "Kto ogląda",
    "How many watch": "Ilu ogląda"
  });

  // Runs, the run screen and leaderboards
  entries({
    "Custom run": "Własny run",
    "Race to a pp goal": "Wyścig do celu pp",
    "Race to a pp goal, or get the most pp in a time limit": "Wyścig do celu pp albo najwięcej pp w limicie czasu",
    "Most pp in a play-time budget": "Najwięcej pp w limicie czasu gry",
    "Most total pp in N minutes": "Najwięcej pp łącznie w N minut",
    "Reach N pp fastest (sprint)": "Najszybciej osiągnij N pp (sprint)",
    "Target pp": "Docelowe pp",
    "Target reached": "Cel osiągnięty",
    "fastest time wins": "wygrywa najszybszy czas",
    "most pp wins": "wygrywa najwięcej pp",
    "Rules": "Zasady",
    "Rules: the mods a run allows (each has its own leaderboard)": "Zasady: mody, na które run pozwala (każdy ma własny ranking)",
    "Without mods": "Bez modów",
    "Any mods except Relax / Autopilot": "Dowolne mody poza Relax / Autopilot",
    "Any mods but DoubleTime / Nightcore (HD, HR, HT, EZ, FL... are fine)": "Dowolne mody poza DoubleTime / Nightcore (HD, HR, HT, EZ, FL... są w porządku)",
    "allows any mods except Relax / Autopilot.": "pozwala na dowolne mody poza Relax / Autopilot.",
    "allows any mods but DoubleTime / Nightcore (HD, HR, HT, EZ, FL are fine).": "pozwala na dowolne mody poza DoubleTime / Nightcore (HD, HR, HT, EZ, FL są w porządku).",
    "Relax (RX) on for every play": "Relax (RX) włączony w każdej grze",
    "mania has no Relax.": "mania nie ma Relaksu.",
    "needs RX on every play: osu! keeps no pp for Relax (stable doesn't even submit it), so the app's own pp counts there and those boards are marked": "wymaga RX w każdej grze: osu! nie zapisuje pp dla Relax (stable nawet go nie wysyła), więc liczą się tam pp aplikacji, a te rankingi są oznaczone",
    "osu! keeps no pp for Relax: the pp the app worked out for this play counts": "osu! nie zapisuje pp dla Relax: liczą się pp wyliczone przez aplikację dla tej gry",
    "this is a Relax run: turn on Relax (RX)": "to run na Relax: włącz Relax (RX)",
    "this is a No-DT run: DT / NC not allowed": "to run bez DT: DT / NC niedozwolone",
    "Only ranked maps count. Unranked and loved maps, autoplay and replays are ignored, and their time doesn't count.": "Liczą się tylko mapy rankingowe. Mapy nierankingowe i loved, autoplay i powtórki są pomijane, a ich czas się nie liczy.",
    "Every run is counted from the plays the app sees, so wait for the results screen before leaving a map. Runs must finish within 23 hours.": "Każdy run liczy się z gier, które widzi aplikacja, więc przed opuszczeniem mapy poczekaj na ekran wyników. Run musi się skończyć w ciągu 23 godzin.",
    "The clock starts with your first map. Restarting that first map before you finish it resets the clock; after your first score it never resets.": "Zegar rusza z pierwszą mapą. Restart tej pierwszej mapy przed jej ukończeniem zeruje zegar; po pierwszym wyniku już nigdy się nie zeruje.",
    "pp counts like a brand-new profile: best score per map, each next one worth 95% of the one before.": "pp liczą się jak na nowym profilu: najlepszy wynik na mapę, każdy kolejny wart 95% poprzedniego.",
    "How runs work": "Jak działają runy",
    "Why isn't the clock running?": "Czemu zegar nie chodzi?",
    "A run is already going. Throw it away and race this one instead?": "Jakiś run już trwa. Porzucić go i ścigać się w tym?",
    "Keep my run": "Zostaw mój run",
    "Race this": "Ścigaj się w tym",
    "Be the first — press Race this.": "Bądź pierwszy — naciśnij Ścigaj się w tym.",
    "No run": "Brak runu",
    "No runs yet.": "Jeszcze brak runów.",
    "No runs here yet.": "Tu jeszcze brak runów.",
    "Open run": "Otwórz run",
    "View run": "Zobacz run",
    "See the run play by play": "Zobacz run gra po grze",
    "See this run play by play": "Zobacz ten run gra po grze",
    "Run restarted: start any map": "Run zrestartowany: zacznij dowolną mapę",
    "Submit run now": "Wyślij run teraz",
    "Click again to submit now": "Kliknij ponownie, by wysłać teraz",
    "Hold the button for 1 second": "Przytrzymaj przycisk przez 1 sekundę",
    "Hold for 1 second: start this run again from 0": "Przytrzymaj 1 sekundę: zacznij ten run od 0",
    "Hold for 1 second: stop this run and pick another": "Przytrzymaj 1 sekundę: zatrzymaj ten run i wybierz inny",
    "✕ Hold to abort": "✕ Przytrzymaj, by przerwać",
    "⟲ Hold to restart": "⟲ Przytrzymaj, by zrestartować",
    "⏱ locked": "⏱ zablokowane",
    "Run timer": "Licznik runu",
    "Still to go": "Jeszcze zostało",
    "Total pp": "Suma pp",
    "Maps counted": "Policzone mapy",
    "Plays counted": "Policzone gry",
    "Your best": "Twój najlepszy",
    "Best play": "Najlepsza gra",
    "The speedrun leaderboards": "Rankingi speedrunów",
    "Global": "Globalny",
    "Country": "Kraj",
    "your country": "twój kraj",
    "Your run ·": "Twój run ·",
    "Verified": "Zweryfikowany",
    "verified": "zweryfikowany",
    "Verifying": "Weryfikacja",
    "verifying": "weryfikacja",
    "Not verified": "Niezweryfikowany",
    "Not submitted": "Niewysłany",
    "✓ confirmed": "✓ potwierdzone",
    "✓ synced with osu!": "✓ zsynchronizowane z osu!",
    "✓ tracked by the app": "✓ śledzone przez aplikację",
    "✔ Verified:": "✔ Zweryfikowano:",
    "client value": "wartość klienta",
    "the app's way": "sposobem aplikacji",
    "After each play the hub opens here: the pp counts up from the client value, then swaps to the verified pp once osu! confirms it. Local and unranked maps give no pp in runs.": "Po każdej grze hub otwiera się tutaj: pp rosną od wartości klienta, a potem zmieniają się na zweryfikowane, gdy osu! je potwierdzi. Mapy lokalne i nierankingowe nie dają pp w runach.",
    "Opens when a play of your run ends": "Otwiera się, gdy kończy się gra z twojego runu",
    "what happens after each play of a run": "co się dzieje po każdej grze z runu",
    "Show a review after every play": "Pokazuj podsumowanie po każdej grze",
    "After each play of a speedrun": "Po każdej grze speedrunu",
    "Sound when a speedrun ends": "Dźwięk na koniec speedrunu",
    "Failed — retry": "Niezaliczona — spróbuj ponownie",
    "failed": "niezaliczona",
    "finished": "ukończona",
    "Results": "Wyniki"
  });

  // The theater's replays: boards, results and the end of a replay.
  entries({
    "best": "najlepszy",
    "left": "zostało",
    "misses": "pudła",
    "Its place on the speedrun leaderboard now": "Jej miejsce w tabeli speedrunów teraz",
    "Mireloquin judges the play again from the cursor and the keys, so a hit or two on the picture may look different from the game. The result here is the game's own.": "Mireloquin ocenia grę na nowo z kursora i klawiszy, więc trafienie czy dwa na obrazie może wyglądać inaczej niż w grze. Wynik tutaj jest wynikiem z gry.",
    "Video export is not in this build yet.": "Eksportu wideo nie ma jeszcze w tej wersji.",
    "osu! rank then": "ranga w osu! wtedy"
  });

  // Scores, maps and play details
  entries({
    "Score": "Wynik",
    "Total score": "Łączny wynik",
    "Accuracy": "Celność",
    "Average accuracy": "Średnia celność",
    "Combo": "Combo",
    "Max combo": "Maks. combo",
    "Misses": "Pudła",
    "Miss": "Pudło",
    "Mods": "Mody",
    "Chosen mods": "Wybrane mody",
    "Grade": "Ocena",
    "Difficulty": "Trudność",
    "Star rating": "Gwiazdki",
    "Length": "Długość",
    "Map pp": "pp mapy",
    "Live pp": "pp na żywo",
    "pp if FC": "pp przy FC",
    "If FC (while playing)": "Przy FC (w trakcie gry)",
    "pp per minute": "pp na minutę",
    "pp": "pp",
    "PP": "PP",
    "Unstable rate": "Unstable rate",
    "Last UR": "Ostatni UR",
    "Keys & UR": "Klawisze i UR",
    "Hit counts": "Liczby trafień",
    "Hit timing": "Timing trafień",
    "Aim and speed": "Celowanie i szybkość",
    "Completion": "Ukończenie",
    "Plays": "Gry",
    "Players": "Gracze",
    "Mapper": "Mapper",
    "Artist": "Wykonawca",
    "Title": "Tytuł",
    "Mode": "Tryb",
    "Ranked status": "Status rankingowy",
    "ranked": "rankingowa",
    "Approved": "Zatwierdzona",
    "approved": "zatwierdzona",
    "Qualified": "Kwalifikowana",
    "Loved": "Loved",
    "loved": "loved",
    "Pending / graveyard": "Oczekująca / cmentarz",
    "graveyard": "cmentarz",
    "Unknown": "Nieznany",
    "Freemod": "Freemod",
    "NoMod": "NoMod",
    "NoDT": "NoDT",
    "No-DT": "Bez DT",
    "Relax": "Relax",
    "Maps": "Mapy",
    "maps": "mapy",
    "Map": "Mapa",
    "map": "mapa",
    "Play": "Graj",
    "play": "graj",
    "Replay": "Powtórka",
    "replay": "powtórka",
    "replays": "powtórki",
    "Watch it": "Obejrzyj",
    "Watch or download the replay on osu!": "Obejrzyj lub pobierz powtórkę w osu!",
    "▶ replay on osu!": "▶ powtórka w osu!",
    "⤓ replay": "⤓ powtórka",
    "Download this player's replay": "Pobierz powtórkę tego gracza",
    "Downloaded: osu! imports it and opens it": "Pobrano: osu! ją zaimportuje i otworzy",
    "Getting the map…": "Pobieram mapę…",
    "Play review": "Podsumowanie gry",
    "Click for the full score": "Kliknij, by zobaczyć pełny wynik",
    "Shows where the play would rank": "Pokazuje, które miejsce zajęłaby ta gra",
    "The card with your score, pp and where it puts you, shown in the hub after a play.": "Karta z twoim wynikiem, pp i miejscem, pokazywana w hubie po grze.",
    "Result card": "Karta wyniku",
    "Session stats": "Statystyki sesji",
    "Session time": "Czas sesji",
    "Your session when osu! closes": "Twoja sesja po zamknięciu osu!",
    "After a session, the app opens on it: its replays to watch, clip or make a video of, its numbers a click away.": "Po sesji aplikacja otwiera się na niej: jej powtórki do obejrzenia, przycięcia albo zrobienia filmu, jej liczby o kliknięcie.",
    "Your plays, sessions and play time": "Twoje gry, sesje i czas gry",
    "History": "Historia",
    "View history": "Zobacz historię",
    "Clip": "Klip",
    "clip": "klip",
    "cut a clip": "wytnij klip"
  });

  // Rooms, playlists and duels
  entries({
    "Room": "Pokój",
    "room": "pokój",
    "Your rooms": "Twoje pokoje",
    "New room": "Nowy pokój",
    "＋ New room": "＋ Nowy pokój",
    "Create room": "Utwórz pokój",
    "Room code": "Kod pokoju",
    "Copy room code": "Skopiuj kod pokoju",
    "Room chat": "Czat pokoju",
    "Open room chat": "Otwórz czat pokoju",
    "Open this room's chat": "Otwórz czat tego pokoju",
    "Room members": "Członkowie pokoju",
    "Room:": "Pokój:",
    "← Rooms": "← Pokoje",
    "← Room leaderboard": "← Ranking pokoju",
    "Room closed — it is in your history": "Pokój zamknięty — jest w twojej historii",
    "Close the room: it stays as read-only history": "Zamknij pokój: zostanie jako historia tylko do odczytu",
    "? It stays as read-only history (leaderboard and chat).": "? Zostanie jako historia tylko do odczytu (ranking i czat).",
    "closed rooms, read only": "zamknięte pokoje, tylko do odczytu",
    "Closed": "Zamknięty",
    "Active": "Aktywny",
    "● Active": "● Aktywny",
    "★ Active": "★ Aktywny",
    "Set active": "Ustaw jako aktywny",
    "☆ Set active": "☆ Ustaw jako aktywny",
    "☆ Set active room": "☆ Ustaw jako aktywny pokój",
    "Abort run & activate room": "Przerwij run i aktywuj pokój",
    "A speedrun is running: abort it first to activate this room": "Trwa speedrun: najpierw go przerwij, by aktywować ten pokój",
    "The overlays follow this room": "Nakładki śledzą ten pokój",
    "Time left in this room": "Czas pozostały w tym pokoju",
    "After maps of your active room": "Po mapach twojego aktywnego pokoju",
    "You are not in any open rooms: join one with a code above, or create one.": "Nie jesteś w żadnym otwartym pokoju: dołącz do jednego kodem powyżej albo utwórz własny.",
    "Could not join that code. Check it and try again.": "Nie udało się dołączyć z tym kodem. Sprawdź go i spróbuj ponownie.",
    "Could not load rooms.": "Nie udało się wczytać pokoi.",
    "Sign in (Account tab) to see your rooms.": "Zaloguj się (karta Konto), by zobaczyć swoje pokoje.",
    "Up to 10 rooms of your own, up to 500 maps each. Tip: in osu!, press": "Do 10 własnych pokoi, do 500 map w każdym. Wskazówka: w osu! naciśnij",
    "on any map to add it to your active room.": "na dowolnej mapie, by dodać ją do aktywnego pokoju.",
    "Play the same map together with friends, on lazer and stable": "Grajcie razem tę samą mapę ze znajomymi, na lazer i stable",
    "Play the same map together with friends on osu!lazer and osu!stable. The host starts the round and everybody presses play in their own game.": "Grajcie razem tę samą mapę ze znajomymi na osu!lazer i osu!stable. Gospodarz zaczyna rundę, a każdy naciska graj w swojej grze.",
    "Map lists with their own leaderboards": "Listy map z własnymi rankingami",
    "Multiplayer & playlists": "Multiplayer i playlisty",
    "Lobbies": "Lobby",
    "Playlist": "Playlista",
    "Playlists": "Playlisty",
    "playlists": "playlisty",
    "Playlist progress": "Postęp playlisty",
    "Make a playlist of this room": "Zrób playlistę z tego pokoju",
    "A playlist of yours with this room's maps": "Twoja playlista z mapami tego pokoju",
    "✎ Manage maps": "✎ Zarządzaj mapami",
    "＋ Add current map": "＋ Dodaj obecną mapę",
    "Add the map I'm on:": "Dodaj mapę, na której jestem:",
    "The map I am on": "Mapa, na której jestem",
    "Find maps…": "Szukaj map…",
    "Paste osu! links or beatmap IDs": "Wklej linki osu! albo ID beatmap",
    "osu! links or beatmap IDs — optional if you add the map you're on": "linki osu! albo ID beatmap — opcjonalne, jeśli dodajesz mapę, na której jesteś",
    "Drag ⠿ to change the order (or the arrow keys on it), ⤒ puts a map first: Play, the next-map key and the overlay go by it.": "Przeciągnij ⠿, by zmienić kolejność (albo użyj na nim strzałek), ⤒ stawia mapę na początku: Graj, klawisz następnej mapy i nakładka idą według niej.",
    "**Play** downloads a missing map first, then opens it in osu!.": "**Graj** najpierw pobiera brakującą mapę, a potem otwiera ją w osu!.",
    "Next map": "Następna mapa",
    "Next:": "Dalej:",
    "Next map + button": "Następna mapa + przycisk",
    "Match": "Mecz",
    "Accept duel": "Przyjmij pojedynek",
    "Play your friends: 1v1 up to 5v5": "Zagraj ze znajomymi: od 1v1 do 5v5",
    "Ranked 1v1 and 2v2 matches with an Elo rating": "Rankingowe mecze 1v1 i 2v2 z rankingiem Elo",
    "Ranked and duels": "Ranked i pojedynki",
    "Tournaments": "Turnieje"
  });

  // Overlays and the layout editor
  entries({
    "What shows over osu! while you play": "Co widać nad osu!, gdy grasz",
    "In-game overlay": "Nakładka w grze",
    "In-game leaderboard": "Ranking w grze",
    "Song select leaderboard": "Ranking przy wyborze utworu",
    "Song select": "Wybór utworu",
    "Main menu & playlists": "Menu główne i playlisty",
    "Map banner (menus)": "Baner mapy (menu)",
    "Map card": "Karta mapy",
    "Map name": "Nazwa mapy",
    "Map stats": "Statystyki mapy",
    "Song progress": "Postęp utworu",
    "Progress bar": "Pasek postępu",
    "Key counters": "Liczniki klawiszy",
    "Live score, accuracy and combo": "Wynik, celność i combo na żywo",
    "Live stats": "Statystyki na żywo",
    "Elements (pp, combo, map card…)": "Elementy (pp, combo, karta mapy…)",
    "drag every stat anywhere while editing the layout": "przeciągnij każdą statystykę w dowolne miejsce podczas edycji układu",
    "Free layout": "Dowolny układ",
    "Size (free layout)": "Rozmiar (dowolny układ)",
    "Editor": "Edytor",
    "Reset colours, sizes and positions": "Przywróć kolory, rozmiary i pozycje",
    "Reset this one": "Przywróć ten",
    "Label": "Etykieta",
    "Labels": "Etykiety",
    "Colour": "Kolor",
    "Picture": "Obraz",
    "Background picture": "Obraz tła",
    "A dark panel behind it": "Ciemny panel pod spodem",
    "A light see-through panel": "Jasny przezroczysty panel",
    "A thin frame, nothing filled": "Cienka ramka, bez wypełnienia",
    "Each value on its own small pill": "Każda wartość na własnej małej pigułce",
    "Text only: blends into the game": "Sam tekst: wtapia się w grę",
    "Thick text with a dark edge, like osu!'s own numbers": "Gruby tekst z ciemną obwódką, jak liczby samego osu!",
    "Glowing text": "Świecący tekst",
    "Card": "Karta",
    "Pills": "Pigułki",
    "Outline": "Obrys",
    "Glass": "Szkło",
    "Seamless": "Bez szwów",
    "Neon": "Neon",
    "Bold": "Pogrubiony",
    "Normal": "Normalny",
    "Compact (expand on hover or hotkey)": "Kompaktowy (rozwija się po najechaniu lub skrótem)",
    "Full rows (off = compact list)": "Pełne wiersze (wył. = kompaktowa lista)",
    "Animations": "Animacje",
    "Animations (counting, climbing list)": "Animacje (liczenie, wspinająca się lista)",
    "Counting numbers and the climbing list": "Liczące się liczby i wspinająca się lista",
    "Pauses while your mouse is on it": "Zatrzymuje się, gdy najedziesz myszą",
    "Height": "Wysokość",
    "Avatars": "Awatary",
    "Why isn't an overlay showing?": "Czemu nakładka się nie pokazuje?",
    "Hide all is on (tray or hotkey).": "Ukryj wszystko jest włączone (zasobnik lub skrót).",
    "In exclusive fullscreen, tosu draws your overlays inside the game. Or put them on a": "W wyłącznym pełnym ekranie tosu rysuje twoje nakładki w grze. Albo umieść je na",
    "second monitor": "drugim monitorze",
    "(Edit layout, then drag them across).": "(Edytuj układ, a potem je przeciągnij).",
    ". An overlay on the wrong screen? Go to that screen in osu!, pick its name here and press the button: it's remembered.": ". Nakładka na złym ekranie? Przejdź do tego ekranu w osu!, wybierz tu jego nazwę i naciśnij przycisk: zostanie zapamiętane.",
    "This screen is…": "Ten ekran to…",
    "osu!'s screen now:": "Ekran osu! teraz:",
    "My osu! is in exclusive fullscreen": "Moje osu! jest w wyłącznym pełnym ekranie",
    "Never draw over it: turn this on if the hub key drops osu! to windowed. Borderless works best with overlays.": "Nigdy nie rysuj nad nim: włącz, jeśli klawisz huba przełącza osu! w okno. Z nakładkami najlepiej działa tryb bez ramek.",
    "osu!lazer leaves fullscreen while it's open and comes back when you close it.": "osu!lazer opuszcza pełny ekran, gdy jest otwarty, i wraca, gdy go zamkniesz.",
    "The full hub over fullscreen osu!": "Pełny hub nad osu! na pełnym ekranie",
    "exclusive": "wyłączny"
  });

  // Settings and quick settings
  entries({
    "Key that opens the hub": "Klawisz otwierający hub",
    "Press a key… (Esc cancels)": "Naciśnij klawisz… (Esc anuluje)",
    "Key": "Klawisz",
    "Key names": "Nazwy klawiszy",
    "Typing in osu!'s chat or search?": "Piszesz na czacie albo w wyszukiwarce osu!?",
    "pauses every key of the app, and again brings them back.": "wstrzymuje wszystkie klawisze aplikacji, a ponownie je przywraca.",
    "Keep Mireloquin in the taskbar": "Trzymaj Mireloquin na pasku zadań",
    "Closing the window (or playing osu!) leaves it minimised in the taskbar, one click away. Off: it hides in the tray.": "Zamknięcie okna (albo gra w osu!) zostawia je zminimalizowane na pasku zadań, o kliknięcie. Wył.: chowa się w zasobniku.",
    "Smooth mode": "Tryb płynny",
    "Overlays and the run timer at full speed even while the game covers them. Off: a little less of your PC.": "Nakładki i licznik runu w pełnej płynności, nawet gdy gra je zasłania. Wył.: trochę mniej obciąża komputer.",
    "How much of your PC": "Ile zajmuje twojego komputera",
    "the app, its windows and overlays (in your system monitor: mireloquin and its WebKitWebProcess web processes)": "aplikacja, jej okna i nakładki (w monitorze systemu: mireloquin i jego procesy WebKitWebProcess)",
    "all of OBS, your stream overlays with it": "cały OBS, razem z nakładkami streamu",
    "Change it in Quick settings": "Zmień to w Szybkich ustawieniach",
    "Signing in, the language and the app's settings": "Logowanie, język i ustawienia aplikacji",
    "Look and sound": "Wygląd i dźwięk",
    "Pop-up notifications": "Wyskakujące powiadomienia",
    "After 5 s": "Po 5 s",
    "After 10 s": "Po 10 s",
    "After 20 s": "Po 20 s",
    "After 30 s": "Po 30 s",
    "Do not disturb": "Nie przeszkadzać",
    "do not disturb": "nie przeszkadzać",
    "Do not disturb silences all of them.": "Nie przeszkadzać wycisza je wszystkie.",
    "Status": "Status",
    "Status, do not disturb, invisible": "Status, nie przeszkadzać, niewidoczny",
    "Status text": "Tekst statusu",
    "Away": "Zaraz wracam",
    "Be right back": "Zaraz wracam",
    "Invisible": "Niewidoczny",
    "Friend messages and invites": "Wiadomości i zaproszenia od znajomych",
    "Someone takes #1": "Ktoś zajmuje #1",
    "My watchers' chat in the game": "Czat moich widzów w grze",
    "Map requests": "Prośby o mapy",
    "Who can watch me play": "Kto może oglądać moją grę",
    "Who sees what you play": "Kto widzi, w co grasz",
    "Everyone": "Wszyscy",
    "everyone": "wszyscy",
    "Everyone sees it": "Widzą wszyscy",
    "Friends see it": "Widzą znajomi",
    "Nobody": "Nikt",
    "nobody": "nikt",
    "Nobody sees it": "Nikt nie widzi",
    "Live, in the app and on the website: your cursor, keys, hits and the map. Nothing is sent while nobody watches.": "Na żywo, w aplikacji i na stronie: twój kursor, klawisze, trafienia i mapa. Nic nie jest wysyłane, gdy nikt nie ogląda.",
    "Your stream": "Twój stream",
    "Your stream: who can watch you play, its title, chat and map requests": "Twój stream: kto może oglądać twoją grę, jego tytuł, czat i prośby o mapy",
    "Manage stream": "Zarządzaj streamem"
  });

  // Social, friends and profiles
  entries({
    "Friend list": "Lista znajomych",
    "Your friends and your messages": "Twoi znajomi i twoje wiadomości",
    "Follow": "Obserwuj",
    "Following": "Obserwujesz",
    "Following ✓": "Obserwujesz ✓",
    "Follow back": "Obserwuj nawzajem",
    "Unfollow": "Przestań obserwować",
    "Friends ✓": "Znajomi ✓",
    "You follow each other (click to unfollow)": "Obserwujecie się nawzajem (kliknij, by przestać obserwować)",
    "They follow you: follow back and you are friends": "Obserwuje cię: obserwuj nawzajem, a będziecie znajomymi",
    "They no longer follow you": "Już cię nie obserwuje",
    "Remove follower": "Usuń obserwującego",
    "Offline players": "Gracze offline",
    "Last seen": "Ostatnio widziany",
    "Group members": "Członkowie grupy",
    "Sign in (Account tab) to see your friends and country.": "Zaloguj się (karta Konto), by zobaczyć znajomych i kraj.",
    "Message": "Wiadomość",
    "Discord name copied": "Skopiowano nazwę Discord"
  });

  // Skins and storage
  entries({
    "Every skin players keep: see them, watch replays with them, add them to yours": "Każda skórka, którą trzymają gracze: oglądaj je, oglądaj z nimi powtórki, dodawaj do swoich",
    "Your replays and skins, and how much room they take": "Twoje powtórki i skórki, i ile zajmują miejsca",
    "Back to Replays": "Wróć do powtórek",
    "Back to Watch": "Wróć do oglądania",
    "‹ Replays": "‹ Powtórki",
    "‹ Watch": "‹ Oglądaj",
    "the default": "domyślna",
    "domyślna": "domyślna"
  });

  // Feedback and reports
  entries({
    "Feedback": "Opinie",
    "Found a bug or have an idea? Tell us. Reports go straight to the developer.": "Znalazłeś błąd albo masz pomysł? Daj znać. Zgłoszenia trafiają prosto do twórcy.",
    "Report a bug or share an idea": "Zgłoś błąd albo podziel się pomysłem",
    "Bug": "Błąd",
    "Idea": "Pomysł",
    "Other": "Inne",
    "What happened? What did you expect? Steps to reproduce help a lot.": "Co się stało? Czego się spodziewałeś? Kroki do odtworzenia bardzo pomagają.",
    "Include app info (version, osu! client, screen size)": "Dołącz informacje o aplikacji (wersja, klient osu!, rozmiar ekranu)",
    "Include app info": "Dołącz informacje o aplikacji",
    "Write a few words first.": "Najpierw napisz kilka słów.",
    "Sent. Thank you!": "Wysłano. Dziękujemy!",
    "Could not send. Try again.": "Nie udało się wysłać. Spróbuj ponownie.",
    "Send report": "Wyślij zgłoszenie",
    "The admins look at every report. Whoever made it is not told who reported it.": "Administratorzy sprawdzają każde zgłoszenie. Autor nie dowie się, kto je zgłosił.",
    "Thanks: the admins will look at it.": "Dzięki: administratorzy to sprawdzą.",
    "Anything else the admins should know (optional)": "Coś jeszcze, co administratorzy powinni wiedzieć (opcjonalnie)",
    "Cheating or a faked play": "Oszustwo albo sfałszowana gra",
    "Hate, harassment or threats": "Nienawiść, nękanie lub groźby",
    "An offensive or adult picture": "Obraźliwy obraz lub treści dla dorosłych",
    "Spam or a scam": "Spam albo oszustwo",
    "Someone else's work (copyright)": "Cudza praca (prawa autorskie)",
    "Something else": "Coś innego",
    "this replay": "tę powtórkę",
    "this profile": "ten profil",
    "this comment": "ten komentarz",
    "replay of another player": "powtórka innego gracza",
    "the results screen never showed the score.": "ekran wyników nie pokazał wyniku.",
    "Runs must finish within 23 hours.": "Run musi się skończyć w ciągu 23 godzin.",
    "tosu sent settings in a form the app does not know": "tosu przysłał ustawienia w postaci, której aplikacja nie zna"
  });

  // Links and errors
  entries({
    "That link is not one the app knows: is the app up to date?": "Aplikacja nie zna tego linku: czy jest aktualna?",
    "That replay is not shared with you, or it is not there any more.": "Ta powtórka nie jest ci udostępniona albo już jej nie ma.",
    "Could not open the browser:": "Nie udało się otworzyć przeglądarki:",
    "Sign-in failed:": "Logowanie nie powiodło się:",
    "The update log could not be loaded:": "Nie udało się wczytać listy zmian:",
    "No information yet. Start osu! and look again.": "Jeszcze brak informacji. Uruchom osu! i zajrzyj ponownie.",
    "Measuring…": "Mierzenie…",
    "Still waiting…": "Nadal czekam…"
  });

  // The hub's panel mode and hotkeys
  entries({
    "In-game panel": "Panel w grze",
    "Open Mireloquin": "Otwórz Mireloquin",
    "Ctrl+Shift+T is the typing-mode key (it pauses every app key while you type in osu!)": "Ctrl+Shift+T to klawisz trybu pisania (wstrzymuje wszystkie klawisze aplikacji, gdy piszesz w osu!)",
    "Alt+A already adds the current map to your room": "Alt+A już dodaje obecną mapę do twojego pokoju",
    "⌨ Typing mode on: app hotkeys paused (Ctrl+Shift+T to resume)": "⌨ Tryb pisania włączony: skróty aplikacji wstrzymane (Ctrl+Shift+T, by wznowić)",
    "⌨ Typing mode off: hotkeys are back": "⌨ Tryb pisania wyłączony: skróty wróciły",
    "A key you type with can't open the hub (it would stop working in osu! chat). Use Ctrl, Alt or Shift together with a key, or a function key.": "Klawisz, którym piszesz, nie może otwierać huba (przestałby działać na czacie osu!). Użyj Ctrl, Alt lub Shift razem z klawiszem albo klawisza funkcyjnego.",
    "Windows won't give the app that key": "Windows nie daje aplikacji tego klawisza"
  });

  // The layout editor's bar and pages
  entries({
    "Mireloquin — Editing": "Mireloquin — Edycja",
    "Mireloquin — Guides": "Mireloquin — Linie pomocnicze",
    "Mireloquin — Layout backdrop": "Mireloquin — Tło układu",
    "Mireloquin — Message": "Mireloquin — Wiadomość",
    "Mireloquin — Live": "Mireloquin — Na żywo",
    "Mireloquin — Map leaderboard": "Mireloquin — Ranking mapy",
    "Mireloquin — Run": "Mireloquin — Run",
    "Mireloquin — Notifications": "Mireloquin — Powiadomienia",
    "Revert changes": "Cofnij zmiany",
    "Reset sizes": "Przywróć rozmiary",
    "Reset positions": "Przywróć pozycje",
    "Show": "Pokaż",
    "Hide": "Ukryj",
    "Acc": "Celn.",
    "Board": "Ranking",
    "In-game": "W grze",
    "Timer": "Licznik",
    "Session": "Sesja",
    "Keys": "Klawisze",
    "Pop-ups": "Wyskakujące",
    "All on": "Wszystko wł.",
    "All off": "Wszystko wył.",
    "Layout editor": "Edytor układu",
    "Menu": "Menu",
    "How the overlays look in the menus": "Jak nakładki wyglądają w menu",
    "How the overlays look while you play": "Jak nakładki wyglądają podczas gry",
    "Snapping, backdrop, reset and undo": "Przyciąganie, tło, przywracanie i cofanie",
    "Shrink the bar so you can edit freely; click Show to bring it back": "Zwiń pasek, by swobodnie edytować; kliknij Pokaż, by go przywrócić",
    "Done": "Gotowe",
    "Center": "Środek",
    "Snap to the middle of the screen": "Przyciągaj do środka ekranu",
    "Snap to the other overlays: align edges and centers, or attach them side by side": "Przyciągaj do innych nakładek: wyrównuj krawędzie i środki albo łącz je obok siebie",
    "Grid": "Siatka",
    "Guides": "Linie pomocnicze",
    "Show guide lines while you drag": "Pokazuj linie pomocnicze podczas przeciągania",
    "Backdrop": "Tło",
    "Show a drawn copy of the game behind the overlays, e.g. when osu!stable isn't running or can't be detected": "Pokazuj narysowaną kopię gry pod nakładkami, np. gdy osu!stable nie działa albo nie da się go wykryć",
    "Put every overlay back in its default place": "Przywróć każdą nakładkę na domyślne miejsce",
    "Put every overlay back to normal size": "Przywróć każdej nakładce normalny rozmiar",
    "Turn every overlay on": "Włącz wszystkie nakładki",
    "Turn every overlay off": "Wyłącz wszystkie nakładki",
    "Undo everything you changed since you opened the editor: positions, sizes, options": "Cofnij wszystko, co zmieniłeś od otwarcia edytora: pozycje, rozmiary, opcje",
    "Preview": "Podgląd",
    "Snap to": "Przyciągaj do",
    "Snap every N pixels (0 = off)": "Przyciągaj co N pikseli (0 = wył.)",
    "off": "wył.",
    "Sure?": "Na pewno?",
    "Drag an overlay to move it, or its corner to resize it. ⚙ (or a right-click) has its options.": "Przeciągnij nakładkę, by ją przesunąć, albo jej róg, by zmienić rozmiar. ⚙ (albo prawy przycisk) ma jej opcje.",
    "On, but it shows in the menus: switch the preview to Menu to see it": "Włączona, ale widać ją w menu: przełącz podgląd na Menu, by ją zobaczyć",
    "On, but it shows while playing: switch the preview to Playing to see it": "Włączona, ale widać ją podczas gry: przełącz podgląd na Gra, by ją zobaczyć",
    "Show / hide this overlay": "Pokaż / ukryj tę nakładkę",
    "Switched the preview to Playing: that overlay shows while you play.": "Przełączono podgląd na Gra: ta nakładka pokazuje się podczas gry.",
    "Switched the preview to Menu: that overlay shows in the menus.": "Przełączono podgląd na Menu: ta nakładka pokazuje się w menu.",
    "Edit on the game": "Edytuj na grze",
    "Main menu": "Menu główne",
    "Multiplayer": "Multiplayer",
    "Normal size": "Normalny rozmiar",
    "Fit": "Dopasuj",
    "Drag to make it bigger or smaller": "Przeciągnij, by powiększyć lub pomniejszyć",
    "Drag to make it wider or narrower": "Przeciągnij, by poszerzyć lub zwęzić",
    "Drag to show more or fewer": "Przeciągnij, by pokazać więcej lub mniej",
    "Drag an overlay from the right onto the screen": "Przeciągnij nakładkę z prawej na ekran",
    "Revert all": "Cofnij wszystko",
    "Lock in place": "Zablokuj w miejscu",
    "Lock": "Zablokuj",
    "Unlock": "Odblokuj",
    "Middle of the screen": "Środek ekranu",
    "Take off this screen": "Zdejmij z tego ekranu",
    "Elements": "Elementy",
    "Find an overlay…": "Szukaj nakładki…",
    "On this screen": "Na tym ekranie",
    "On other screens": "Na innych ekranach",
    "Off": "Wył.",
    "Add to this screen": "Dodaj do tego ekranu",
    "No overlay by that name.": "Nie ma nakładki o tej nazwie.",
    "Drop it here to take it off this screen": "Upuść tutaj, by zdjąć z tego ekranu",
    "Screen edges": "Krawędzie ekranu",
    "Middle": "Środek",
    "Other overlays": "Inne nakładki",
    "Zoom": "Powiększenie",
    "Every overlay back in its first place": "Każda nakładka z powrotem na pierwotnym miejscu",
    "Every overlay is back in its first place.": "Każda nakładka wróciła na pierwotne miejsce.",
    "Every overlay back to normal size": "Każda nakładka z powrotem w normalnym rozmiarze",
    "Everything as it was when you opened the editor": "Wszystko tak, jak przy otwarciu edytora",
    "Everything is as it was when you opened the editor.": "Wszystko jest tak, jak przy otwarciu edytora.",
    "Shows on": "Pokazuje się na",
    "Everywhere": "Wszędzie",
    "On every screen": "Na każdym ekranie",
    "One spot on every screen it shows on.": "Jedno miejsce na każdym ekranie, na którym się pokazuje."
  });

  // Overlay settings box
  entries({
    "Drag to resize": "Przeciągnij, by zmienić rozmiar",
    "Drag to change the width": "Przeciągnij, by zmienić szerokość",
    "Drag to show more or fewer players": "Przeciągnij, by pokazać więcej lub mniej graczy",
    "Only while playing": "Tylko podczas gry",
    "Only in menus": "Tylko w menu",
    "On chosen screens…": "Na wybranych ekranach…",
    "↺ Size": "↺ Rozmiar",
    "Reset size": "Przywróć rozmiar",
    "↺ Position": "↺ Pozycja",
    "Reset position": "Przywróć pozycję",
    "Compact": "Kompaktowy",
    "Over lazer's list": "Nad listą lazera",
    "Place over lazer's list": "Umieść nad listą lazera",
    "Colours & layout": "Kolory i układ",
    "Move up": "Przesuń w górę",
    "Move down": "Przesuń w dół",
    "Show a panel behind it": "Pokaż panel pod spodem",
    "Text only (seamless)": "Sam tekst (bez szwów)",
    "Restore hidden": "Przywróć ukryte",
    "Smaller": "Mniejszy",
    "Bigger": "Większy",
    "Live gap": "Strata na żywo",
    "Live rank": "Miejsce na żywo"
  });

  // Live stats, leaderboard, run and small overlays
  entries({
    "connecting…": "łączenie…",
    "Connecting…": "Łączenie…",
    "Waiting for osu!…": "Czekam na osu!…",
    "Pick a map in osu! to see live stats here.": "Wybierz mapę w osu!, by zobaczyć tu statystyki na żywo.",
    "Pick a map in osu!…": "Wybierz mapę w osu!…",
    "300 / 100 / 50 / miss": "300 / 100 / 50 / miss",
    "● live": "● na żywo",
    "tosu not found": "nie znaleziono tosu",
    "Ranked or approved: gives pp": "Rankingowa lub zatwierdzona: daje pp",
    "Gives no pp": "Nie daje pp",
    "Look": "Wygląd",
    "Show more / fewer players": "Pokaż więcej / mniej graczy",
    "● synced": "● zsynchronizowane",
    "signed out": "wylogowany",
    "logged out": "wylogowany",
    "not signed in": "niezalogowany",
    "Sign in to see your rooms here.": "Zaloguj się, by zobaczyć tu swoje pokoje.",
    "This map isn't in any of your rooms.": "Tej mapy nie ma w żadnym z twoich pokoi.",
    "No scores yet — be the first!": "Jeszcze brak wyników — bądź pierwszy!",
    "· team": "· drużyna",
    "🏅 Ranked": "🏅 Ranked",
    "You · best": "Ty · najlepszy",
    "Relax lobby": "Lobby Relax",
    "Lobby": "Lobby",
    "· pp wins": "· wygrywają pp",
    "a map": "mapa",
    "No plays counted yet: play any ranked map.": "Jeszcze brak policzonych gier: zagraj dowolną mapę rankingową.",
    "● preview": "● podgląd",
    "Run": "Run",
    "DUEL": "POJEDYNEK",
    "checking scores…": "sprawdzanie wyników…",
    "your play time": "twój czas gry",
    "LIVE": "NA ŻYWO",
    "Out of play time: finish this attempt": "Koniec czasu gry: dokończ tę próbę",
    "Chase": "Pościg",
    "Chasing": "Gonisz",
    "Stream chat": "Czat streamu",
    "No messages yet": "Jeszcze brak wiadomości",
    "No messages yet in": "Jeszcze brak wiadomości w",
    "No active room: pick one in the hub (Rooms tab)": "Brak aktywnego pokoju: wybierz jeden w hubie (karta Pokoje)",
    "took #1": "zajmuje #1",
    "Not streaming: nobody can watch you": "Nie streamujesz: nikt nie może cię oglądać",
    "and more": "i więcej",
    "👁 Nobody is watching yet": "👁 Jeszcze nikt nie ogląda",
    "Requests": "Prośby",
    "you lead!": "prowadzisz!",
    "no room": "brak pokoju",
    "hit error": "błąd trafień",
    "No mods": "Bez modów",
    "without mods": "bez modów",
    "· speed": "· szybkość",
    "if FC": "przy FC",
    "No active room": "Brak aktywnego pokoju",
    "Next": "Dalej",
    "▶ Open": "▶ Otwórz",
    "Skip ⏭": "Pomiń ⏭",
    "No active room or playlist — pick one in the hub": "Brak aktywnego pokoju lub playlisty — wybierz w hubie",
    "maps played": "zagranych map",
    "All done 🎉": "Wszystko gotowe 🎉",
    "players have a score on this difficulty": "graczy ma wynik na tej trudności",
    "The end of the playlist 🎉": "Koniec playlisty 🎉",
    "No maps in it yet": "Jeszcze brak map",
    "▶ Next": "▶ Dalej",
    "⏮ Back": "⏮ Wstecz",
    "Preview only": "Tylko podgląd",
    "Downloaded ✓": "Pobrano ✓",
    "Opened ✓": "Otwarto ✓",
    "Failed": "Niepowodzenie",
    "Couldn't open:": "Nie udało się otworzyć:",
    "Sign in in the hub to see your friends here.": "Zaloguj się w hubie, by zobaczyć tu znajomych.",
    "Offline: reconnecting to the server…": "Offline: ponowne łączenie z serwerem…",
    "Nobody online right now.": "Teraz nikogo nie ma online.",
    "Add friends or join a room to see them here.": "Dodaj znajomych albo dołącz do pokoju, by ich tu zobaczyć.",
    "in menus": "w menu"
  });

  // Overlays tab of the hub
  entries({
    "Run setup again": "Uruchom konfigurację ponownie",
    "pp, accuracy, combo and hit counts for the map you are playing, together. (Want them apart? Each is its own element too: Live pp, Accuracy, Combo, Hit counts…)": "pp, celność, combo i liczby trafień dla granej mapy, razem. (Chcesz osobno? Każde jest też osobnym elementem: pp na żywo, Celność, Combo, Liczby trafień…)",
    "Your live pp, on its own.": "Twoje pp na żywo, osobno.",
    "What this play gives if you full-combo the rest of the map.": "Ile da ta gra, jeśli resztę mapy zagrasz z pełnym combo.",
    "Your live accuracy, on its own.": "Twoja celność na żywo, osobno.",
    "Your live combo, on its own (the max combo too, if you like).": "Twoje combo na żywo, osobno (i maks. combo, jeśli chcesz).",
    "Your live score.": "Twój wynik na żywo.",
    "300 / 100 / 50 / miss: show only the ones you want.": "300 / 100 / 50 / miss: pokaż tylko te, które chcesz.",
    "Just the misses.": "Same pudła.",
    "The grade the play has right now (SS, S, A…), in osu!'s colours.": "Obecna ocena gry (SS, S, A…), w kolorach osu!.",
    "How steady your timing is (lower is steadier).": "Jak równy jest twój timing (niżej = równiej).",
    "Whether you hit early or late on average, in milliseconds.": "Czy średnio trafiasz za wcześnie czy za późno, w milisekundach.",
    "How far into the map you are, and how long is left.": "Jak daleko jesteś w mapie i ile zostało.",
    "The map: its banner, title, difficulty, mapper, stars, length, BPM and ranked status.": "Mapa: jej baner, tytuł, trudność, mapper, gwiazdki, długość, BPM i status rankingowy.",
    "How much pp the map gives with your mods: SS, 99, 98, 97 and 95%, and while you play, if you FC.": "Ile pp daje mapa z twoimi modami: SS, 99, 98, 97 i 95%, a podczas gry — przy FC.",
    "The star rating with your mods, and its aim and speed parts.": "Gwiazdki z twoimi modami oraz ich część za celowanie i szybkość.",
    "Artist - title [difficulty], as one clean line.": "Wykonawca - tytuł [trudność], w jednej czystej linii.",
    "AR, CS, OD, HP, BPM and length.": "AR, CS, OD, HP, BPM i długość.",
    "The mods picked.": "Wybrane mody.",
    "Map leaderboard": "Ranking mapy",
    "Menus: map banner + room scores. While playing: a compact osu!-style list with your live rank.": "Menu: baner mapy + wyniki pokoju. Podczas gry: kompaktowa lista w stylu osu! z twoim miejscem na żywo.",
    "Timer and weighted pp of your current run.": "Licznik i ważone pp twojego obecnego runu.",
    "Plays, average accuracy, time and last UR since you opened the app.": "Gry, średnia celność, czas i ostatni UR od otwarcia aplikacji.",
    "Progress through your active playlist or room and the next map to play (hotkeys open the next and previous one in osu!).": "Postęp w aktywnej playliście lub pokoju i następna mapa do zagrania (skróty otwierają w osu! następną i poprzednią).",
    "Key and mouse-button counters (lighting up as you press) and unstable rate.": "Liczniki klawiszy i przycisków myszy (podświetlają się przy naciśnięciu) i unstable rate.",
    "While you stream: what your viewers say, your map requests, and how many watch you (and who). Answer them in the hub (Your stream).": "Gdy streamujesz: co piszą widzowie, prośby o mapy i ilu cię ogląda (i kto). Odpowiadaj im w hubie (Twój stream).",
    "Invites (duels, parties, rooms, friends) with a timer and Accept / Decline, and other news, in a corner of the game.": "Zaproszenia (pojedynki, drużyny, pokoje, znajomi) z licznikiem i Przyjmij / Odrzuć oraz inne wieści, w rogu gry.",
    "Full rows": "Pełne wiersze",
    "for a compact list.": "dla kompaktowej listy.",
    "The compact osu!-style list while you play: top 3 and where you stand live.": "Kompaktowa lista w stylu osu! podczas gry: top 3 i twoje miejsce na żywo.",
    "Gameplay numbers": "Liczby z gry",
    "The map": "Mapa",
    "Panels": "Panele",
    "Game": "Gra",
    "OBS": "OBS",
    "When to show it": "Kiedy pokazywać",
    "Show on": "Pokazuj na",
    "Refresh rate": "Częstotliwość odświeżania",
    "Style": "Styl",
    "Background": "Tło",
    "Opacity": "Krycie",
    "Lines": "Linie",
    "Width": "Szerokość",
    "Edit layout": "Edytuj układ",
    "Drag overlays onto a picture of the game, pick their style, undo anything": "Przeciągaj nakładki na obraz gry, wybieraj ich styl, cofaj wszystko",
    "on another screen": "na innym ekranie",
    "No overlay is on yet: switch some on below.": "Żadna nakładka nie jest jeszcze włączona: włącz którąś poniżej.",
    "While playing": "Podczas gry",
    "Song select and menus": "Wybór utworu i menu",
    "Nothing here": "Nic tu nie ma",
    "Change this overlay": "Zmień tę nakładkę",
    "Hotkeys & overlays": "Skróty i nakładki",
    "Playing in": "Grasz w",
    "All my rooms": "Wszystkie moje pokoje",
    "All in Game and OBS": "Wszystko w grze i OBS",
    "Every overlay in osu! and on stream (OBS)": "Każda nakładka w osu! i na streamie (OBS)",
    "All options": "Wszystkie opcje",
    "Previous map (playlist)": "Poprzednia mapa (playlista)",
    "In osu!: over the game on your screen, or inside it (tosu) in exclusive fullscreen": "W osu!: nad grą na twoim ekranie albo w niej (tosu) w wyłącznym pełnym ekranie",
    "On stream: in the All overlays Browser Source": "Na streamie: w źródle przeglądarki Wszystkie nakładki",
    "press keys…": "naciśnij klawisze…",
    "Step": "Krok",
    "Back": "Wstecz",
    "Finish": "Zakończ",
    "Welcome to Mireloquin": "Witaj w Mireloquin",
    "Sign in with your osu! account to see your rooms and save runs. The app never sees your password.": "Zaloguj się kontem osu!, by widzieć swoje pokoje i zapisywać runy. Aplikacja nigdy nie widzi twojego hasła.",
    "✔ You are signed in.": "✔ Jesteś zalogowany.",
    "Place and customise your overlays": "Rozmieść i dostosuj swoje nakładki",
    "Pick what you want, then": "Wybierz, co chcesz, a potem",
    "to drag things into place.": "by przeciągnąć wszystko na miejsce."
  });

  // Saved layouts and layout codes
  entries({
    "show more players": "pokaż więcej graczy",
    "That is not a layout code": "To nie jest kod układu",
    "Use a code": "Użyj kodu",
    "Looking the code up…": "Szukam kodu…",
    "The code is damaged": "Kod jest uszkodzony",
    "Layout applied, sized for your screen.": "Zastosowano układ, dopasowany do twojego ekranu.",
    "Layout applied.": "Zastosowano układ.",
    "Layouts": "Układy",
    "Save how everything looks, switch between setups whenever you like": "Zapisz, jak wszystko wygląda, i przełączaj się między ustawieniami, kiedy chcesz",
    "The starting setup: live stats, leaderboards, run timer and the friend list": "Ustawienie początkowe: statystyki na żywo, rankingi, licznik runu i lista znajomych",
    "Share or restore a layout": "Udostępnij lub przywróć układ",
    "with a short code": "krótkim kodem",
    "Share this layout": "Udostępnij ten układ",
    "Get a short code for how your overlays look right now. Anyone can use it.": "Zdobądź krótki kod obecnego wyglądu twoich nakładek. Każdy może go użyć.",
    "Copy": "Kopiuj",
    "Get a code": "Zdobądź kod",
    "Type a short code, or paste a long one, to load that layout.": "Wpisz krótki kod albo wklej długi, by wczytać ten układ.",
    "Apply": "Zastosuj",
    "Name this layout (e.g. Streaming, Practice)": "Nazwij ten układ (np. Streaming, Trening)",
    "Save current layout": "Zapisz obecny układ",
    "Layout": "Układ",
    "Making a short code…": "Tworzenie krótkiego kodu…",
    "Press Ctrl+C to copy the selected code.": "Naciśnij Ctrl+C, by skopiować zaznaczony kod.",
    "Practice": "Trening"
  });

  // Skins page
  entries({
    "Most used": "Najczęściej używane",
    "Most popular": "Najpopularniejsze",
    "Newest": "Najnowsze",
    "Oldest": "Najstarsze",
    "Largest": "Największe",
    "Private": "Prywatna",
    "Only on your account: not on this page, and nobody can open it by a link.": "Tylko na twoim koncie: nie ma jej na tej stronie i nikt nie otworzy jej linkiem.",
    "Link only": "Tylko przez link",
    "Not on this page: only people with its link can open it.": "Nie ma jej na tej stronie: otworzą ją tylko osoby z linkiem.",
    "Public": "Publiczna",
    "On this page, for everyone to find.": "Na tej stronie, każdy może ją znaleźć.",
    "The skins players share on Mireloquin. Open one to see it, watch replays with it, or add it to yours.": "Skórki, które gracze udostępniają na Mireloquin. Otwórz jedną, by ją obejrzeć, oglądać z nią powtórki albo dodać do swoich.",
    "Upload a skin": "Wyślij skórkę",
    "All skins": "Wszystkie skórki",
    "Yours": "Twoje",
    "Search skins by name or author": "Szukaj skórek po nazwie lub autorze",
    "Sign in to keep skins": "Zaloguj się, by trzymać skórki",
    "Sign in to keep your skins on your account: the one your app uses, and ones you add.": "Zaloguj się, by trzymać skórki na koncie: tę, której używa aplikacja, i te, które dodasz.",
    "No skins yet": "Jeszcze brak skórek",
    "Your app sends the skin it uses; add any skin from All skins, or upload an .osk.": "Aplikacja wysyła skórkę, której używa; dodaj dowolną z Wszystkich skórek albo wyślij plik .osk.",
    "The Skins page is paused for now": "Strona Skórek jest na razie wstrzymana",
    "The admins turned it off for a while. Your own skins still work.": "Administratorzy wyłączyli ją na jakiś czas. Twoje skórki nadal działają.",
    "No skin by that name": "Nie ma skórki o tej nazwie",
    "Try another word of its name, or its author.": "Spróbuj innego słowa z nazwy albo autora.",
    "Skins appear here once players make theirs public.": "Skórki pojawią się tu, gdy gracze je upublicznią.",
    "Your app uses it": "Używa jej twoja aplikacja",
    "Watching with it": "Oglądasz z nią",
    "Added by you": "Dodana przez ciebie",
    "First kept": "Pierwszy raz zapisana",
    "Yours since": "Twoja od",
    "Background dim": "Przyciemnienie tła",
    "Loading the replay…": "Wczytywanie powtórki…",
    "Like": "Polub",
    "Liked": "Polubione",
    "Sign in to like skins": "Zaloguj się, by polubić skórki",
    "Watching replays with it": "Oglądasz z nią powtórki",
    "Remove from my skins": "Usuń z moich skórek",
    "Add to my skins": "Dodaj do moich skórek",
    "Add to osu!": "Dodaj do osu!",
    "Into the skins of osu!stable and osu!lazer": "Do skórek osu!stable i osu!lazer",
    "Sign in to download skins": "Zaloguj się, by pobierać skórki",
    "Sign in to download skins.": "Zaloguj się, by pobierać skórki.",
    "Report": "Zgłoś",
    "Report this skin as not fit to be shown": "Zgłoś tę skórkę jako nienadającą się do pokazywania",
    "Who can see it": "Kto może ją widzieć",
    "Copy its link": "Skopiuj jej link",
    "Played on": "Grane na",
    "Loading this skin…": "Wczytywanie tej skórki…",
    "This skin could not be opened.": "Nie udało się otworzyć tej skórki.",
    "No replay to show this skin on right now.": "Teraz nie ma powtórki, na której można pokazać tę skórkę.",
    "Replays are drawn with it now.": "Powtórki są teraz rysowane z nią.",
    "Everyone can find it on the Skins page now.": "Teraz każdy znajdzie ją na stronie Skórek.",
    "Only people with its link can open it now.": "Teraz otworzą ją tylko osoby z linkiem.",
    "Only you can see it now.": "Teraz widzisz ją tylko ty.",
    "Its link is copied.": "Skopiowano jej link.",
    "Added to your skins.": "Dodano do twoich skórek.",
    "Taken off your skins.": "Usunięto z twoich skórek.",
    "Adding it to osu!…": "Dodawanie do osu!…",
    "Downloading in your browser…": "Pobieranie w przeglądarce…",
    "Added to osu!stable and osu!lazer.": "Dodano do osu!stable i osu!lazer.",
    "Added to osu!stable. osu!lazer gets it the next time you open it.": "Dodano do osu!stable. osu!lazer dostanie ją przy następnym uruchomieniu.",
    "Added to osu!stable.": "Dodano do osu!stable.",
    "Added to osu!lazer.": "Dodano do osu!lazer.",
    "osu!lazer gets it the next time you open it.": "osu!lazer dostanie ją przy następnym uruchomieniu.",
    "Sign in to report a skin.": "Zaloguj się, by zgłosić skórkę.",
    "Reported, thank you: you will not see that skin again.": "Zgłoszono, dziękujemy: nie zobaczysz już tej skórki.",
    "Uploading": "Wysyłanie"
  });

  // Storage page
  entries({
    "Matches, speedruns and clips": "Mecze, speedruny i klipy",
    "Uploaded files": "Wysłane pliki",
    "Replay files you uploaded": "Wysłane przez ciebie pliki powtórek",
    "Your share of your skins": "Twoja część twoich skórek",
    "Everything you keep on Mireloquin and how much room it takes. Delete what you no longer need.": "Wszystko, co trzymasz na Mireloquin, i ile zajmuje miejsca. Usuń to, czego już nie potrzebujesz.",
    "Sort": "Sortuj",
    "Free space": "Wolne miejsce",
    "Your room is full.": "Twoje miejsce jest pełne.",
    "Sign in to see your storage": "Zaloguj się, by zobaczyć swoje miejsce",
    "Your replays, uploaded replay files and skins, and how much room they take.": "Twoje powtórki, wysłane pliki powtórek i skórki, i ile zajmują miejsca.",
    "Your app sends the skin it uses; add more on the Skins page.": "Aplikacja wysyła skórkę, której używa; dodaj więcej na stronie Skórek.",
    "Shared with": "Udostępnione",
    "other player": "innemu graczowi",
    "other players": "innym graczom",
    "Your matches, speedruns and clips are kept here as you play; replay files you upload too.": "Twoje mecze, speedruny i klipy są tu zapisywane, gdy grasz; wysłane pliki powtórek też.",
    "A replay file": "Plik powtórki",
    "Uploaded file": "Wysłany plik",
    "Starred": "Oznaczone gwiazdką",
    "Shared with other players": "Udostępnione innym graczom",
    "Take this skin off your skins? Its file goes when nobody else has it.": "Usunąć tę skórkę z twoich? Jej plik zniknie, gdy nikt inny jej nie ma.",
    "Delete this replay file?": "Usunąć ten plik powtórki?",
    "Delete": "Usuń",
    "Deleted.": "Usunięto."
  });

  // tosu setup and launcher
  entries({
    "All set": "Wszystko gotowe",
    "Install into": "Zainstaluj w",
    "Open tosu": "Otwórz tosu",
    "Fix tosu": "Napraw tosu",
    "Install tosu": "Zainstaluj tosu",
    "Choose tosu…": "Wybierz tosu…",
    "Change…": "Zmień…",
    "I have it: choose tosu…": "Mam je: wybierz tosu…",
    "Where should tosu be installed?": "Gdzie zainstalować tosu?",
    "Close tosu when this app closes": "Zamykaj tosu razem z aplikacją",
    "I'll download it myself ↗": "Pobiorę je sam ↗",
    "starting tosu…": "uruchamianie tosu…",
    "tosu blocked · click to fix": "tosu zablokowane · kliknij, by naprawić",
    "tosu not found · click to get it": "nie znaleziono tosu · kliknij, by je pobrać",
    "tosu is connected": "tosu jest połączone",
    "osu!stable running": "osu!stable działa",
    "osu!lazer running": "osu!lazer działa",
    "Ready to play": "Gotowe do gry",
    "Connect the overlays": "Połącz nakładki",
    "Start osu!": "Uruchom osu!",
    "osu! and tosu are running: the overlays are live.": "osu! i tosu działają: nakładki są aktywne.",
    "Start tosu so the overlays can see your game.": "Uruchom tosu, by nakładki widziały twoją grę.",
    "Pick your client. tosu starts with the app and feeds the overlays.": "Wybierz klienta. tosu startuje z aplikacją i zasila nakładki.",
    "Running ✓": "Działa ✓",
    "Starting…": "Uruchamianie…",
    "Close the other client first": "Najpierw zamknij drugiego klienta",
    "Click to start": "Kliknij, by uruchomić",
    "Not found: start it once yourself": "Nie znaleziono: uruchom go raz samodzielnie",
    "Connected ✓": "Połączono ✓",
    "Running but blocked — Fix": "Działa, ale jest zablokowane — Napraw",
    "Running — connecting…": "Działa — łączenie…",
    "Not found — get it": "Nie znaleziono — pobierz",
    "Found:": "Znaleziono:",
    "When you quit this app, close the tosu it started. A tosu you started yourself is never closed.": "Po zamknięciu aplikacji zamknij uruchomione przez nią tosu. tosu uruchomione przez ciebie nigdy nie jest zamykane.",
    "Show the setup steps": "Pokaż kroki konfiguracji",
    "You're all set": "Wszystko gotowe",
    "Everything is connected.": "Wszystko jest połączone.",
    "Not installed yet? Get osu!lazer from osu.ppy.sh, start it once, then press osu!lazer here again.": "Jeszcze nie masz? Pobierz osu!lazer z osu.ppy.sh, uruchom raz, a potem naciśnij tu osu!lazer jeszcze raz.",
    "Get osu!lazer ↗": "Pobierz osu!lazer ↗",
    "No browser opened? Open this address in one:": "Przeglądarka się nie otworzyła? Otwórz w niej ten adres:",
    "Get set up": "Skonfiguruj",
    "A few quick things and the overlays work.": "Kilka szybkich rzeczy i nakładki działają.",
    "The overlays can read the game.": "Nakładki mogą czytać grę.",
    "tosu is running, but the app can't reach it": "tosu działa, ale aplikacja nie może się z nim połączyć",
    "Its allow-list probably misses the app. Fix adds it and restarts tosu.": "Na jego liście dozwolonych pewnie brakuje aplikacji. Napraw ją dodaje i uruchamia tosu ponownie.",
    "Fixing…": "Naprawianie…",
    "tosu is not running": "tosu nie działa",
    "It reads the game for the overlays. The app normally starts it by itself.": "Czyta grę dla nakładek. Aplikacja zwykle uruchamia je sama.",
    "Installing tosu…": "Instalowanie tosu…",
    "Downloading the latest tosu from GitHub and setting it up for you. This takes a few seconds.": "Pobieram najnowsze tosu z GitHuba i konfiguruję je dla ciebie. To potrwa kilka sekund.",
    "Install tosu?": "Zainstalować tosu?",
    "is running": "działa",
    "The overlays show on top of it while it is focused.": "Nakładki pokazują się nad nim, gdy jest aktywne.",
    "Open osu!": "Otwórz osu!",
    "Start the game — the overlays appear over it.": "Uruchom grę — nakładki pojawią się nad nią.",
    "Signed in": "Zalogowano",
    "Runs and rooms are saved to your account.": "Runy i pokoje są zapisywane na twoim koncie.",
    "Needed to save runs, join rooms and appear on leaderboards. Your password is never shared.": "Potrzebne, by zapisywać runy, dołączać do pokoi i pojawiać się w rankingach. Twoje hasło nigdy nie jest udostępniane.",
    "The hub key is taken by another program": "Klawisz huba zajmuje inny program",
    "Another program holds this key first (a shortcut of your desktop, for one), so it can't open the hub. Pick another key.": "Ten klawisz ma już inny program (np. skrót twojego pulpitu), więc nie otworzy huba. Wybierz inny klawisz.",
    "Change key": "Zmień klawisz",
    "osu! was in exclusive fullscreen": "osu! było w wyłącznym pełnym ekranie",
    "You pressed the hub key, but nothing can be drawn over osu! in exclusive fullscreen. In osu!'s settings, set the display mode to Borderless (or Windowed): then the hub opens over the game.": "Naciśnięto klawisz huba, ale nad osu! w wyłącznym pełnym ekranie nic nie da się narysować. W ustawieniach osu! ustaw tryb wyświetlania Bez ramek (albo Okno): wtedy hub otworzy się nad grą.",
    "Got it": "Rozumiem",
    "Open this menu with": "Otwórz to menu klawiszem",
    "Press it in osu! any time to open the hub over the game. Want another key? Press Change, then the key (or a combo like Ctrl + Alt + O).": "Naciśnij go w osu! w dowolnej chwili, by otworzyć hub nad grą. Chcesz inny klawisz? Naciśnij Zmień, a potem klawisz (albo kombinację jak Ctrl + Alt + O).",
    "Keep": "Zostaw",
    "Make it yours": "Dopasuj do siebie",
    "Overlays tab: place and resize every overlay. Speedrun tab: pick a goal, then play any map.": "Karta Nakładki: rozmieść i zmień rozmiar każdej nakładki. Karta Speedrun: wybierz cel i zagraj dowolną mapę.",
    "Open overlays": "Otwórz nakładki",
    "Install downloads its latest release from GitHub into the app's folder and starts it. Nothing is downloaded unless you press Install.": "Instalacja pobiera najnowsze wydanie z GitHuba do folderu aplikacji i je uruchamia. Nic nie jest pobierane, dopóki nie naciśniesz Zainstaluj.",
    "Where tosu will be put": "Gdzie trafi tosu"
  });

  // The in-game overlay of tosu
  entries({
    "tosu not found — set its location first": "nie znaleziono tosu — najpierw wskaż jego położenie",
    "tosu did not answer": "tosu nie odpowiedziało",
    "could not reach tosu": "nie udało się połączyć z tosu",
    "Restarting tosu so it loads the in-game overlay…": "Ponowne uruchamianie tosu, by wczytało nakładkę w grze…",
    "Starting tosu…": "Uruchamianie tosu…",
    "Placing the overlay in the game…": "Umieszczanie nakładki w grze…",
    "Inside the game (tosu):": "W grze (tosu):",
    "tosu wasn't found, so nothing is drawn inside the game.": "Nie znaleziono tosu, więc w grze nic nie jest rysowane.",
    "off.": "wyłączone.",
    "Turn on": "Włącz",
    "ready, so your overlays show in exclusive fullscreen too.": "gotowe, więc twoje nakładki widać też w wyłącznym pełnym ekranie.",
    "Turn off": "Wyłącz",
    "not set up. Only needed for exclusive fullscreen.": "nieskonfigurowane. Potrzebne tylko w wyłącznym pełnym ekranie.",
    "Set it up": "Skonfiguruj",
    "needs a look, below.": "wymaga uwagi, poniżej.",
    "Inside the game (tosu)": "W grze (tosu)",
    "tosu draws your overlays inside osu!, also in exclusive fullscreen. Nothing in osu! itself is changed.": "tosu rysuje twoje nakładki w osu!, także w wyłącznym pełnym ekranie. W samym osu! nic się nie zmienia.",
    "Your overlays aren't set up inside the game yet.": "Twoje nakładki nie są jeszcze skonfigurowane w grze.",
    "tosu needs a restart to draw inside the game.": "tosu trzeba uruchomić ponownie, by rysowało w grze.",
    "The in-game overlay doesn't have your game's size.": "Nakładka w grze nie ma rozmiaru twojej gry.",
    "Fix it": "Napraw",
    "A folder named mireloquin that this app did not create is in tosu's counters: setting up moves it aside (mireloquin.backup-…) and keeps it.": "W licznikach tosu jest folder mireloquin, którego ta aplikacja nie utworzyła: konfiguracja przeniesie go na bok (mireloquin.backup-…) i zachowa."
  });

  // The game screen of a watched play
  entries({
    "Multiplayer lobby": "Lobby multiplayer",
    "Multiplayer room": "Pokój multiplayer",
    "Browsing maps": "Przeglądanie map",
    "Tournament": "Turniej",
    "In the menus": "W menu",
    "Away from the game": "Poza grą",
    "The song is stopped": "Utwór jest zatrzymany",
    "Nothing heard from the game for a moment": "Od chwili brak wieści z gry",
    "· played": "· zagrane",
    "pp over the play": "pp w trakcie gry",
    "✓ verified": "✓ zweryfikowane",
    "not verified": "niezweryfikowane"
  });

  // Viewer options (View)
  entries({
    "View": "Widok",
    "Close (V)": "Zamknij (V)",
    "Watching with": "Oglądasz z",
    "Yours stays as you left it.": "Twoje zostaje tak, jak je zostawiłeś.",
    "Report this skin": "Zgłoś tę skórkę",
    "Use mine": "Użyj mojej",
    "A video of the replay looks and sounds like this.": "Film z powtórki wygląda i brzmi właśnie tak.",
    "Kept in this browser for every replay and player you watch.": "Zapamiętane w tej przeglądarce dla każdej oglądanej powtórki i gracza.",
    "Reset": "Przywróć",
    "Put everything in View back as it was at first?": "Przywrócić wszystko w Widoku do stanu początkowego?",
    "HUD": "HUD",
    "What shows over the replay": "Co widać nad powtórką",
    "Hit error bar": "Pasek błędu trafień",
    "Health bar": "Pasek życia",
    "Leaderboard": "Ranking",
    "Match clock": "Zegar meczu",
    "Sizes": "Rozmiary",
    "Whole HUD": "Cały HUD",
    "How big a lazer skin's HUD is (osu!lazer: UI scaling)": "Jak duży jest HUD skórki lazera (osu!lazer: skalowanie interfejsu)",
    "Cursor": "Kursor",
    "Cursor size": "Rozmiar kursora",
    "Cursor trail": "Ślad kursora",
    "Click ripples": "Fale kliknięć",
    "Notes": "Nuty",
    "Snaking sliders": "Wężowe slidery",
    "Map's colours": "Kolory mapy",
    "Show 300s": "Pokazuj 300",
    "Hit lighting": "Podświetlenie trafień",
    "Hidden as played": "Hidden tak, jak grano",
    "Skin": "Skórka",
    "Playfield": "Pole gry",
    "Screen scaling": "Skalowanie ekranu",
    "Use my osu!lazer settings": "Użyj moich ustawień osu!lazer",
    "Everything": "Wszystko",
    "Gameplay": "Rozgrywka",
    "The playfield in the middle, as osu! puts it.": "Pole gry na środku, tak jak ustawia je osu!.",
    "The whole picture smaller, where you put it (osu!lazer: Everything).": "Cały obraz mniejszy, tam, gdzie go umieścisz (osu!lazer: Wszystko).",
    "Only the playfield moves and shrinks; the numbers stay at the edges (osu!lazer: Gameplay).": "Przesuwa się i zmniejsza tylko pole gry; liczby zostają przy krawędziach (osu!lazer: Rozgrywka).",
    "Horizontal position": "Pozycja pozioma",
    "Vertical position": "Pozycja pionowa",
    "Horizontal scale": "Skala pozioma",
    "Vertical scale": "Skala pionowa",
    "Map background": "Tło mapy",
    "Storyboard": "Storyboard",
    "Playfield border": "Ramka pola gry",
    "Motion blur": "Rozmycie ruchu",
    "Resolution": "Rozdzielczość",
    "Auto": "Auto",
    "Frame rate": "Liczba klatek",
    "Lower is lighter to draw. While this window is not in focus: 1080p and 60 frames a second at most.": "Niżej znaczy lżej do rysowania. Gdy to okno nie jest aktywne: najwyżej 1080p i 60 klatek na sekundę.",
    "Sound": "Dźwięk",
    "Music": "Muzyka",
    "Hitsounds": "Hitsoundy",
    "Map's hitsounds": "Hitsoundy mapy",
    "Clear": "Wyczyść",
    "Taken from osu!lazer": "Wzięte z osu!lazer",
    "osu!lazer has no screen scaling: off here too": "osu!lazer nie ma skalowania ekranu: tu też wyłączone",
    "osu!lazer's settings were not found on this PC": "Nie znaleziono ustawień osu!lazer na tym komputerze",
    "Smoother movement, but heavier to draw (and a video takes about 4 times as long to make)": "Płynniejszy ruch, ale cięższy do rysowania (a film robi się mniej więcej 4 razy dłużej)",
    "Smoother movement, but heavier to draw": "Płynniejszy ruch, ale cięższy do rysowania",
    "Sliders grow along their path as they appear, and go away behind the ball": "Slidery rosną wzdłuż ścieżki, gdy się pojawiają, i znikają za kulką",
    "A box around the playfield": "Ramka wokół pola gry",
    "Who leads (a match)": "Kto prowadzi (mecz)",
    "A match's clock": "Zegar meczu",
    "The map's own moving pictures behind the notes, when it has them": "Własne ruchome obrazy mapy za nutami, jeśli je ma",
    "The combo colours the map sets, instead of your skin's": "Kolory combo ustawione przez mapę zamiast kolorów skórki",
    "On: the map's whistles, finishes and claps, its soft and drum sounds and its volume. Off: every note sounds the same, your skin's hit sound": "Wł.: gwizdki, finishe i klaśnięcia mapy, jej dźwięki soft i drum oraz głośność. Wył.: każda nuta brzmi tak samo, dźwiękiem trafienia twojej skórki",
    "The 300 under each perfect hit (100s, 50s and misses always show)": "300 pod każdym idealnym trafieniem (100, 50 i pudła widać zawsze)",
    "The glow under each hit, in its note's colour": "Poświata pod każdym trafieniem, w kolorze nuty",
    "When the player uses Hidden: the notes fade out before they are hit and have no approach circles, as they see them. Off: every note in full": "Gdy gracz używa Hidden: nuty znikają przed trafieniem i nie mają kół zbliżania, tak jak je widzi. Wył.: każda nuta w całości",
    "Songs you watch with are kept on this PC (up to 1 GB), so they play at once next time.": "Utwory oglądanych powtórek są trzymane na tym komputerze (do 1 GB), więc następnym razem grają od razu."
  });

  // Stream panel of the hub
  entries({
    "On stream (OBS)": "Na streamie (OBS)",
    "Off: nothing runs. Turn it on while you stream with OBS: game and window capture can't see the overlays on your screen, but an OBS Browser Source can.": "Wył.: nic nie działa. Włącz, gdy streamujesz przez OBS: przechwytywanie gry i okna nie widzi nakładek na twoim ekranie, ale Źródło przeglądarki OBS tak.",
    "The local server could not start (ports 24060–24069 are busy).": "Lokalny serwer nie mógł wystartować (porty 24060–24069 są zajęte).",
    "All overlays": "Wszystkie nakładki",
    "game size": "rozmiar gry",
    "Overlay size on stream": "Rozmiar nakładek na streamie",
    "Sign-in shared with the stream pages:": "Logowanie wspólne ze stronami streamu:",
    "✓ yes": "✓ tak",
    "✓ The stream pages share your sign-in.": "✓ Strony streamu korzystają z twojego logowania.",
    "✗ The stream pages are not signed in: sign in on the Account tab.": "✗ Strony streamu nie są zalogowane: zaloguj się na karcie Konto.",
    "✓ Overlay data reaches them.": "✓ Dane nakładek do nich docierają.",
    "… Overlay data is starting.": "… Dane nakładek się uruchamiają.",
    "· overlay data:": "· dane nakładek:",
    "… starting": "… uruchamianie",
    "One overlay per source": "Jedna nakładka na źródło",
    "The addresses hold a private key: keep them off stream.": "Adresy zawierają prywatny klucz: nie pokazuj ich na streamie.",
    "Copy the address to paste into OBS": "Skopiuj adres, by wkleić go do OBS",
    "Open it in your browser": "Otwórz w przeglądarce",
    "Display scale": "Skalowanie ekranu",
    "not available in the stream view": "niedostępne w widoku streamu",
    "Mireloquin — all overlays": "Mireloquin — wszystkie nakładki",
    "not allowed": "niedozwolone"
  });

  // Replay library
  entries({
    "Sessions": "Sesje",
    "Your plays": "Twoje gry",
    "On this PC": "Na tym komputerze",
    "Clips": "Klipy",
    "Uploaded": "Wysłane",
    "Popular": "Popularne",
    "Duel": "Pojedynek",
    "Open the folder": "Otwórz folder",
    "What kind": "Rodzaj",
    "Search maps and players": "Szukaj map i graczy",
    "Order": "Kolejność",
    "Pictures": "Obrazki",
    "List": "Lista",
    "Your replay room": "Twoje miejsce na powtórki",
    "Upload .osr": "Wyślij .osr",
    "Matches, speedruns, clips, uploaded files and your skins share it.": "Dzielą je mecze, speedruny, klipy, wysłane pliki i twoje skórki.",
    "Your share of your skins:": "Twoja część twoich skórek:",
    "Star the ones to keep, delete some, or save them on this PC.": "Oznacz gwiazdką te do zachowania, usuń część albo zapisz je na tym komputerze.",
    "Videos you made": "Twoje filmy",
    "Replays saved here": "Powtórki zapisane tutaj",
    "Looking…": "Szukam…",
    "Nothing saved on this PC yet": "Na tym komputerze nic jeszcze nie zapisano",
    "Save a replay here (⋮ on one of yours): it takes no room on the server, and it stays as long as you keep it.": "Zapisz tu powtórkę (⋮ przy jednej z twoich): nie zajmuje miejsca na serwerze i zostaje, dopóki jej nie usuniesz.",
    "Sign in to see your replays": "Zaloguj się, by zobaczyć swoje powtórki",
    "Sign in on the Account tab.": "Zaloguj się na karcie Konto.",
    "The replays could not be loaded": "Nie udało się wczytać powtórek",
    "No replay with that in its map or players. Try another word.": "Brak powtórki z tym w mapie lub graczach. Spróbuj innego słowa.",
    "No replay files uploaded": "Nie wysłano plików powtórek",
    "Upload your .osr files here (the button above): watch them, and share them by their link.": "Wysyłaj tu pliki .osr (przycisk powyżej): oglądaj je i udostępniaj linkiem.",
    "Nothing starred yet": "Nic jeszcze nie oznaczono gwiazdką",
    "Every duel and ranked match you play with the app, and every speedrun it records, is kept here: watch it again, clip it, share it, star the best.": "Każdy pojedynek i mecz rankingowy grany z aplikacją oraz każdy nagrany speedrun są tu zapisywane: obejrzyj ponownie, wytnij klip, udostępnij, oznacz najlepsze gwiazdką.",
    "Nothing shared with you yet": "Nikt jeszcze nic ci nie udostępnił",
    "Replays your friends share with their friends show up here.": "Tu pojawiają się powtórki, które znajomi udostępniają znajomym.",
    "Nobody has made a replay public yet": "Nikt jeszcze nie upublicznił powtórki",
    "Replays players make public show up here: their matches, speedruns, clips and replay files.": "Tu pojawiają się powtórki upublicznione przez graczy: ich mecze, speedruny, klipy i pliki powtórek.",
    "Tournament matches": "Mecze turniejowe",
    "what it was": "co to było",
    "a replay": "powtórka",
    "Make a video of it": "Zrób z tego film",
    "Show in folder": "Pokaż w folderze",
    "Delete it (to the Recycle Bin)": "Usuń (do kosza)",
    "Video": "Film",
    "Play:": "Graj:",
    "Copy it, to paste in Discord": "Skopiuj, by wkleić na Discordzie",
    "Show more": "Pokaż więcej",
    "Nothing is saved on this PC yet.": "Na tym komputerze nic jeszcze nie zapisano.",
    "Copied: paste it in Discord with Ctrl+V": "Skopiowano: wklej na Discordzie przez Ctrl+V",
    "Delete the video": "Usuń film",
    "Copy the link": "Skopiuj link",
    "Save it on this PC": "Zapisz na tym komputerze",
    "It then takes no room on the server": "Wtedy nie zajmuje miejsca na serwerze",
    "Delete your copy": "Usuń swoją kopię",
    "Link copied: whoever has it can watch this replay": "Skopiowano link: każdy, kto go ma, może obejrzeć tę powtórkę",
    "The other players keep their copies.": "Pozostali gracze zachowują swoje kopie.",
    "Shared by link: the link is copied": "Udostępniono linkiem: link skopiowano",
    "Delete it": "Usuń",
    "Listed now: your friends and anyone with the link can watch it. The link is copied": "Teraz na liście: mogą ją oglądać znajomi i każdy z linkiem. Link skopiowano",
    "Link copied": "Skopiowano link",
    "Delete this replay file? Its clips stay.": "Usunąć ten plik powtórki? Jego klipy zostaną.",
    "Delete this clip? The whole replay stays.": "Usunąć ten klip? Cała powtórka zostanie.",
    "Delete this clip?": "Usunąć ten klip?",
    "Saving it on this PC…": "Zapisywanie na tym komputerze…",
    "Only osu! replay files (.osr) can go here": "Tu mogą trafić tylko pliki powtórek osu! (.osr)",
    "It was already on your profile.": "Była już na twoim profilu.",
    "Saved to your profile.": "Zapisano na twoim profilu."
  });

  // Replay cards
  entries({
    "Only you": "Tylko ty",
    "Only the players": "Tylko gracze",
    "The players and your friends": "Gracze i twoi znajomi",
    "Listed": "Na liście",
    "Your friends, and anyone with the link": "Twoi znajomi i każdy z linkiem",
    "Anyone: on your profile too": "Każdy: także na twoim profilu",
    "File": "Plik",
    "1v1 Relax": "1v1 Relax",
    "2v2 Relax": "2v2 Relax",
    "Pending": "Oczekująca",
    "WIP": "WIP",
    "Graveyard": "Cmentarz",
    "Clip of": "Klip z",
    "no contest": "bez rozstrzygnięcia",
    "posted by": "dodane przez",
    "Hidden by its player": "Ukryta przez gracza",
    "Who may watch it": "Kto może ją oglądać",
    "Star: keep it when your room is short": "Gwiazdka: zachowaj, gdy brakuje miejsca",
    "Starred: kept when your room is short": "Z gwiazdką: zachowana, gdy brakuje miejsca",
    "Star: one of your favourites": "Gwiazdka: jedna z ulubionych",
    "Starred: one of your favourites": "Z gwiazdką: jedna z ulubionych",
    "No views": "Brak wyświetleń"
  });

  // Sessions
  entries({
    "Could not load your sessions.": "Nie udało się wczytać twoich sesji.",
    "Cut a part of it to share": "Wytnij fragment do udostępnienia",
    "Make a video of it: pick its part, for Discord or in full quality": "Zrób z tego film: wybierz fragment, na Discorda albo w pełnej jakości",
    "On your profile": "Na twoim profilu",
    "It is on your profile": "Jest na twoim profilu",
    "Save": "Zapisz",
    "Save it on your profile, where others can watch it": "Zapisz na profilu, gdzie inni mogą ją oglądać",
    "Play the map": "Zagraj mapę",
    "Open its map in osu!": "Otwórz jej mapę w osu!",
    "No replay on this PC": "Brak powtórki na tym komputerze",
    "All its plays": "Wszystkie jej gry",
    "Its numbers: how it went, misses, consistency": "Jej liczby: jak poszło, pudła, regularność",
    "Loading its plays…": "Wczytywanie jej gier…",
    "Its plays could not be loaded.": "Nie udało się wczytać jej gier.",
    "Looking for its replays on this PC…": "Szukam jej powtórek na tym komputerze…",
    "No replay of its passes on this PC.": "Brak powtórek jej zaliczeń na tym komputerze.",
    "osu!stable keeps a replay of the scores on its own leaderboards (its Data/r folder); osu!lazer keeps them all.": "osu!stable trzyma powtórki wyników ze swoich rankingów (folder Data/r); osu!lazer trzyma wszystkie.",
    "No passes in this session.": "Brak zaliczeń w tej sesji.",
    "more passes": "więcej zaliczeń",
    "Sign in to see your sessions": "Zaloguj się, by zobaczyć swoje sesje",
    "Sign in on the Account tab: every session you play with the app open shows up here, with its replays.": "Zaloguj się na karcie Konto: każda sesja grana z otwartą aplikacją pojawi się tu razem z powtórkami.",
    "Loading your sessions…": "Wczytywanie twoich sesji…",
    "Your sessions could not be loaded": "Nie udało się wczytać twoich sesji",
    "No sessions yet": "Jeszcze brak sesji",
    "Play a few maps with the app open: plays less than 20 minutes apart make a session, and its replays show up here.": "Zagraj kilka map z otwartą aplikacją: gry w odstępach poniżej 20 minut tworzą sesję, a jej powtórki pojawią się tutaj.",
    "Your sessions, newest first: watch a replay, clip it or make a video of it.": "Twoje sesje, od najnowszej: obejrzyj powtórkę, wytnij klip albo zrób film.",
    "Earlier sessions": "Wcześniejsze sesje",
    "It was already on your profile": "Była już na twoim profilu",
    "Saved on your profile": "Zapisano na twoim profilu",
    "A clip is cut from the copy on your profile. Save this replay on your profile first?": "Klip jest wycinany z kopii na twoim profilu. Najpierw zapisać tę powtórkę na profilu?",
    "It was saved, but could not be found on your profile yet. Try again in a moment.": "Zapisano, ale jeszcze nie widać jej na profilu. Spróbuj ponownie za chwilę."
  });

  // Replay files
  entries({
    "osu!lazer export": "eksport osu!lazer",
    "not on osu": "nie w osu",
    "Open a replay": "Otwórz powtórkę",
    "Looking for your replays…": "Szukam twoich powtórek…",
    "Your finished plays show up here by themselves: osu!lazer keeps a replay of each, osu!stable of the scores on its own leaderboards (its Data/r folder). Or open any .osr file.": "Twoje ukończone gry pojawiają się tu same: osu!lazer trzyma powtórkę każdej, osu!stable wyników ze swoich rankingów (folder Data/r). Albo otwórz dowolny plik .osr.",
    "You can also drag an .osr from your file manager onto the app.": "Możesz też przeciągnąć plik .osr z menedżera plików na aplikację.",
    "Save on my profile by themselves": "Zapisuj same na moim profilu",
    "Only maps in my rooms": "Tylko mapy w moich pokojach",
    "All my replays": "Wszystkie moje powtórki",
    "Save replays of my speedrun plays": "Zapisuj powtórki gier z moich speedrunów",
    "osu!stable's replays (Data/r) are saved by themselves; osu!lazer keeps its own, so save those with Save.": "Powtórki osu!stable (Data/r) zapisują się same; osu!lazer trzyma własne, więc zapisuj je przyciskiem Zapisz.",
    "A map osu! does not know": "Mapa, której osu! nie zna",
    "Finding the map…": "Szukam mapy…",
    "The replay could not be downloaded.": "Nie udało się pobrać powtórki.",
    "Drop to watch it": "Upuść, by obejrzeć",
    "The replay plays at once, right here": "Powtórka odtworzy się od razu, tutaj",
    "That file is too big to be a replay.": "Ten plik jest za duży jak na powtórkę.",
    "This replay file is too big.": "Ten plik powtórki jest za duży.",
    "That is not an osu! replay file (.osr).": "To nie jest plik powtórki osu! (.osr).",
    "Accept the score and replay agreement first (Settings → Plan on the website).": "Najpierw wyraź zgodę na wyniki i powtórki (Ustawienia → Plan na stronie)."
  });

  // Replay picker
  entries({
    "Make a video": "Zrób film",
    "Browse PC…": "Przeglądaj komputer…",
    "osu!lazer exports": "Eksporty osu!lazer",
    "Where osu!lazer puts the replays you export": "Gdzie osu!lazer zapisuje eksportowane powtórki",
    "osu!stable Replays": "Powtórki osu!stable",
    "What F2 saves on the results screen": "To, co F2 zapisuje na ekranie wyników",
    "osu!stable scores": "Wyniki osu!stable",
    "The replay of each score osu!stable keeps": "Powtórka każdego wyniku, który trzyma osu!stable",
    "A folder you added": "Dodany przez ciebie folder",
    "Compact list": "Kompaktowa lista",
    "Big pictures": "Duże obrazki",
    "Looking in your replay folders…": "Przeszukuję foldery powtórek…",
    "Remove this folder": "Usuń ten folder",
    "Add a folder": "Dodaj folder",
    "No replay folders on this PC yet": "Na tym komputerze nie ma jeszcze folderów powtórek",
    "Browse PC… opens a replay from anywhere, or add the folder yours are in.": "Przeglądaj komputer… otwiera powtórkę z dowolnego miejsca; możesz też dodać folder, w którym są twoje.",
    "Nothing matches your search": "Nic nie pasuje do wyszukiwania",
    "No replays in this folder yet": "W tym folderze nie ma jeszcze powtórek",
    "Make a video of it, small enough for Discord": "Zrób z tego film, na tyle mały, by zmieścił się na Discordzie",
    "Not osu!standard": "Nie osu!standard",
    "Mireloquin replay": "Powtórka Mireloquin",
    "Which folder has your replays?": "W którym folderze są twoje powtórki?",
    "That folder is already here.": "Ten folder już tu jest.",
    "Only osu!standard replays can be watched here.": "Tu można oglądać tylko powtórki osu!standard.",
    "Your replay folders, newest first. Click one to watch it, or pick it up and drop it on Watch or Make a video.": "Twoje foldery powtórek, od najnowszych. Kliknij, by obejrzeć, albo przeciągnij na Oglądaj lub Zrób film.",
    "Search by map, artist, player or mods": "Szukaj po mapie, wykonawcy, graczu lub modach"
  });

  // Statistics and session report
  entries({
    "Overview": "Przegląd",
    "Most recent": "Najnowsze",
    "Most pp": "Najwięcej pp",
    "Any mods": "Dowolne mody",
    "No mod": "Bez modu",
    "Any stars": "Dowolne gwiazdki",
    "Under 3★": "Poniżej 3★",
    "8★ and up": "8★ i więcej",
    "With a replay": "Z powtórką",
    "Passed": "Zaliczone",
    "Not passed": "Niezaliczone",
    "Retried": "Powtórzone",
    "Could not load your stats.": "Nie udało się wczytać twoich statystyk.",
    "Show older sessions": "Pokaż starsze sesje",
    "Could not load that day.": "Nie udało się wczytać tego dnia.",
    "Loading your stats…": "Wczytywanie twoich statystyk…",
    "Your stats are not available on this server yet.": "Twoje statystyki nie są jeszcze dostępne na tym serwerze.",
    "Session going on": "Sesja trwa",
    "· best": "· najlepsze",
    "same as before": "tak samo jak wcześniej",
    "Play time": "Czas gry",
    "Your osu! rank": "Twoja pozycja w osu!",
    "Play time per day": "Czas gry na dzień",
    "days played": "dni gry",
    "· best streak": "· najdłuższa seria",
    "When you play": "Kiedy grasz",
    "Latest sessions": "Ostatnie sesje",
    "All sessions": "Wszystkie sesje",
    "Most played": "Najczęściej grane",
    "no pass": "bez zaliczenia",
    "Last played": "Ostatnio grane",
    "Click for the sessions": "Kliknij, by zobaczyć sesje",
    "No play time yet in this period.": "W tym okresie nie ma jeszcze czasu gry.",
    "Nothing to show yet.": "Na razie nie ma czego pokazać.",
    "A session is your plays with less than 20 minutes between them.": "Sesja to twoje gry z przerwami krótszymi niż 20 minut.",
    "No sessions yet. Play a few maps with the app open: plays less than 20 minutes apart make a session.": "Jeszcze brak sesji. Zagraj kilka map z otwartą aplikacją: gry w odstępach poniżej 20 minut tworzą sesję.",
    "Loading that day…": "Wczytywanie tego dnia…",
    "No session started that day.": "Tego dnia nie zaczęła się żadna sesja.",
    "Song, artist, difficulty or mapper": "Utwór, wykonawca, trudność lub mapper",
    "Best a map": "Najlepsze na mapę",
    "None of these has its replay on this PC: osu!stable keeps one of every pass, osu!lazer of every play it keeps.": "Żadna z nich nie ma powtórki na tym komputerze: osu!stable trzyma powtórkę każdego zaliczenia, osu!lazer każdej zachowanej gry.",
    "Show every pass": "Pokaż każde zaliczenie",
    "No play matches.": "Żadna gra nie pasuje.",
    "No plays yet. Play a map with the app open and it shows up here.": "Jeszcze brak gier. Zagraj mapę z otwartą aplikacją, a pojawi się tutaj.",
    "with a replay": "z powtórką",
    "slider break": "przerwany slider",
    "Sign in on the Account tab: every map you play with the app open is kept here, with your sessions and play time.": "Zaloguj się na karcie Konto: każda mapa grana z otwartą aplikacją jest tu zapisywana, razem z sesjami i czasem gry.",
    "Reading the session and its maps…": "Wczytywanie sesji i jej map…",
    "Could not load this session.": "Nie udało się wczytać tej sesji.",
    "Back (Esc)": "Wstecz (Esc)",
    "Session ·": "Sesja ·",
    "The session before this one": "Poprzednia sesja",
    "The session after this one": "Następna sesja",
    "passed plays": "zaliczone gry",
    "Scores and replays": "Wyniki i powtórki",
    "None here: pick Passed or All.": "Tu nic nie ma: wybierz Zaliczone lub Wszystkie.",
    "How it went": "Jak poszło",
    "What stood out": "Co się wyróżniało",
    "Aim or tapping": "Celowanie czy klikanie",
    "misses by the kind of note": "pudła według rodzaju nut",
    "Streams": "Streamy",
    "Bursts": "Bursty",
    "Jumps": "Skoki",
    "Sliders": "Slidery",
    "Other notes": "Inne nuty"
  });

  // Sharing and the Your stream page
  entries({
    "Anyone signed in can watch you": "Może cię oglądać każdy zalogowany",
    "Friends only": "Tylko znajomi",
    "Your friends can watch you": "Mogą cię oglądać twoi znajomi",
    "Nobody can watch you: nothing is sent": "Nikt nie może cię oglądać: nic nie jest wysyłane",
    "1 min": "1 min",
    "5 min": "5 min",
    "1 hour": "1 godzina",
    "1 day": "1 dzień",
    "For good": "Na stałe",
    "Your chat": "Twój czat",
    "Answer your watchers…": "Odpowiedz widzom…",
    "▶ Play": "▶ Graj",
    "Opens it in osu! (downloads it first when you do not have it)": "Otwiera ją w osu! (najpierw pobiera, gdy jej nie masz)",
    "Skip": "Pomiń",
    "Title saved": "Zapisano tytuł",
    "Save words": "Zapisz słowa",
    "Words saved": "Zapisano słowa",
    "No player by that name has signed in to Mireloquin.": "Żaden gracz o tej nazwie nie logował się do Mireloquin.",
    "Remove": "Usuń",
    "No longer a moderator": "Już nie jest moderatorem",
    "Unmute": "Odcisz",
    "Unmuted": "Odciszono",
    "Live for": "Na żywo od",
    "Watching now": "Teraz ogląda",
    "Most at once": "Najwięcej naraz",
    "this stream": "ten stream",
    "Watched in all": "Łącznie oglądało",
    "different people": "różnych osób",
    "Chat messages": "Wiadomości na czacie",
    "Requests waiting": "Oczekujące prośby",
    "requests on": "prośby włączone",
    "requests off": "prośby wyłączone",
    "What your viewers see": "Co widzą twoi widzowie",
    "Play a map in osu!: your viewers see it here, the way they see it.": "Zagraj mapę w osu!: twoi widzowie widzą ją tutaj, tak jak ty ją widzisz u nich.",
    "Nobody sees it now: you are off": "Teraz nikt tego nie widzi: jesteś wyłączony",
    "Nobody is watching yet": "Jeszcze nikt nie ogląda",
    "Off: nobody can watch you": "Wył.: nikt nie może cię oglądać",
    "Live for your friends": "Na żywo dla znajomych",
    "Live for everyone": "Na żywo dla wszystkich",
    "Choose who may watch you. Nothing is sent while nobody watches.": "Wybierz, kto może cię oglądać. Nic nie jest wysyłane, gdy nikt nie ogląda.",
    "Watching now:": "Teraz oglądają:",
    "Nobody is watching right now. Your viewers' messages show up beside": "Teraz nikt nie ogląda. Wiadomości widzów pojawiają się obok",
    "and in the game.": "i w grze.",
    "Shown with your stream on the Watch page.": "Pokazywane z twoim streamem na stronie Oglądaj.",
    "What are you playing?": "W co grasz?",
    "Your viewers can write to you.": "Widzowie mogą do ciebie pisać.",
    "Your viewers send you maps to play: they come in the list below.": "Widzowie wysyłają ci mapy do zagrania: trafiają na listę poniżej.",
    "Pop-ups in the game": "Wyskakujące okienka w grze",
    "Your viewers' chat, their requests, and who starts watching you.": "Czat widzów, ich prośby i kto zaczyna cię oglądać.",
    "Turn on map requests and your viewers can send you maps to play.": "Włącz prośby o mapy, a widzowie będą mogli wysyłać ci mapy do zagrania.",
    "Choose who can watch you: requests come from your viewers.": "Wybierz, kto może cię oglądać: prośby przychodzą od widzów.",
    "No requests yet. Your viewers send them from your stream.": "Jeszcze brak próśb. Widzowie wysyłają je z twojego streamu.",
    "A map": "Mapa",
    "Chat moderation": "Moderacja czatu",
    "Slow mode": "Tryb powolny",
    "How long a viewer waits between two messages. You and your moderators are never slowed.": "Jak długo widz czeka między dwiema wiadomościami. Ciebie i twoich moderatorów to nie dotyczy.",
    "Moderators": "Moderatorzy",
    "They delete messages, mute viewers and clear the chat, in your stream only. They cannot mute you or each other.": "Usuwają wiadomości, wyciszają widzów i czyszczą czat, tylko na twoim streamie. Nie mogą wyciszyć ciebie ani siebie nawzajem.",
    "No moderators yet: you keep your chat clean yourself.": "Jeszcze brak moderatorów: sam dbasz o porządek na czacie.",
    "Muted": "Wyciszeni",
    "Muted viewers still watch you, but cannot write. A mute holds for your next streams too.": "Wyciszeni widzowie nadal cię oglądają, ale nie mogą pisać. Wyciszenie obowiązuje też na kolejnych streamach.",
    "until you take it back": "dopóki go nie cofniesz",
    "· by": "· przez",
    "Nobody is muted.": "Nikt nie jest wyciszony.",
    "Words not allowed": "Niedozwolone słowa",
    "A viewer's message with one of these (a whole word, any case) is not sent. A comma or a new line between them.": "Wiadomość widza z jednym z nich (całe słowo, dowolna wielkość liter) nie zostanie wysłana. Oddzielaj je przecinkiem lub nową linią.",
    "spoiler, another word": "spoiler, inne słowo",
    "min left": "min zostało",
    "For your viewers": "Dla twoich widzów",
    "Your skin": "Twoja skórka",
    "Your viewers can watch you with it: the skin osu! uses now, kept up to date by itself.": "Widzowie mogą cię z nią oglądać: skórka, której teraz używa osu!, aktualizowana sama.",
    "osu!'s own look": "Własny wygląd osu!",
    "The one picked under Watching": "Ta wybrana w Oglądaniu",
    "Cursor smoothness for your viewers": "Płynność kursora dla widzów",
    "How many cursor samples a second your viewers get. More is smoother on high refresh rate screens and uses a little more upload, only while somebody watches.": "Ile próbek kursora na sekundę dostają widzowie. Więcej to płynniej na ekranach o wysokim odświeżaniu i trochę większe wysyłanie, tylko gdy ktoś ogląda.",
    "Your keys (K1 K2)": "Twoje klawisze (K1 K2)",
    "For the click ring your viewers see. osu!stable's own are read by themselves; osu!lazer keeps them where the app cannot read them.": "Dla pierścienia kliknięć, który widzą widzowie. Klawisze osu!stable są odczytywane same; osu!lazer trzyma je tam, gdzie aplikacja nie może ich odczytać.",
    "Keys saved:": "Zapisano klawisze:",
    "Keys reset: osu!stable's own binds, else Z and X": "Przywrócono klawisze: przypisania osu!stable, a bez nich Z i X",
    "more are watching you": "więcej osób cię ogląda"
  });

  // Watching live
  entries({
    "Most watched": "Najczęściej oglądane",
    "Fewest watching": "Najmniej oglądających",
    "Highest rank": "Najwyższa pozycja",
    "Lowest rank": "Najniższa pozycja",
    "osu! rank": "Pozycja w osu!",
    "They are not playing with the app open right now (or they do not let you watch).": "Teraz nie grają z otwartą aplikacją (albo nie pozwalają ci oglądać).",
    "Sign in on the Account tab to watch people play.": "Zaloguj się na karcie Konto, by oglądać grę innych.",
    "Matches": "Mecze",
    "Find a player": "Znajdź gracza",
    "Playing now": "Teraz grają",
    "Only who plays a map right now": "Tylko ci, którzy teraz grają mapę",
    "Friends playing": "Znajomi w grze",
    "None of your friends is live": "Żaden z twoich znajomych nie jest na żywo",
    "Friends show up here as soon as they play with the app open. Everyone else is in the Everyone tab.": "Znajomi pojawiają się tu, gdy tylko zagrają z otwartą aplikacją. Wszyscy pozostali są na karcie Wszyscy.",
    "No match on right now": "Teraz nie trwa żaden mecz",
    "Ranked and tournament matches, and your friends' duels, show up here when they start.": "Mecze rankingowe i turniejowe oraz pojedynki znajomych pojawiają się tu, gdy się zaczną.",
    "Nobody is in a speedrun right now": "Teraz nikt nie robi speedrunu",
    "Players racing a speedrun show up here, with its clock and pp as they play.": "Gracze w trakcie speedrunu pojawiają się tu, z jego zegarem i pp na bieżąco.",
    "Nobody called": "Nikt o imieniu",
    "is live": "jest na żywo",
    "Only players who let others watch them can be found here.": "Tu można znaleźć tylko graczy, którzy pozwalają się oglądać.",
    "Nobody is live right now": "Teraz nikt nie jest na żywo",
    "Players who let everyone watch them show up here when they play.": "Gracze, którzy pozwalają oglądać się wszystkim, pojawiają się tu, gdy grają.",
    "Back to the list (Esc)": "Wróć do listy (Esc)",
    "Waiting for their game…": "Czekam na ich grę…",
    "· You": "· Ty",
    "· Friend": "· Znajomy",
    "no map yet": "jeszcze bez mapy",
    "· round": "· runda",
    "· Your match": "· Twój mecz",
    "Side by side": "Obok siebie",
    "Each player in a picture of their own (click one to hear their sound)": "Każdy gracz na własnym obrazie (kliknij, by usłyszeć jego dźwięk)",
    "Team 1": "Drużyna 1",
    "Team 2": "Drużyna 2",
    "Your match": "Twój mecz"
  });

  // The theater
  entries({
    "Watching live": "Oglądasz na żywo",
    "Sound on or off (M)": "Dźwięk wł. lub wył. (M)",
    "Show the chat (C)": "Pokaż czat (C)",
    "What the picture shows (V)": "Co pokazuje obraz (V)",
    "Leave full screen (F)": "Wyjdź z pełnego ekranu (F)",
    "Full screen (F)": "Pełny ekran (F)",
    "Back to your own skin and View": "Wróć do własnej skórki i widoku",
    "Your own skin and View again": "Znów twoja skórka i widok",
    "About this replay (I)": "O tej powtórce (I)",
    "Slower ([)": "Wolniej ([)",
    "Speed: back to 1×": "Szybkość: z powrotem 1×",
    "Speed (click: back to 1×)": "Szybkość (kliknij: z powrotem 1×)",
    "Faster (])": "Szybciej (])",
    "Settings: autoplay, loop, speed": "Ustawienia: autoodtwarzanie, pętla, szybkość",
    "Play or pause (Space)": "Odtwórz lub wstrzymaj (Spacja)",
    "10 s back (←: 5 s, Ctrl+←: a frame)": "10 s wstecz (←: 5 s, Ctrl+←: klatka)",
    "10 s ahead (→: 5 s, Ctrl+→: a frame)": "10 s naprzód (→: 5 s, Ctrl+→: klatka)",
    "Play it": "Odtwórz",
    "Cut a part of it: share that part by a link, or make a video of it": "Wytnij fragment: udostępnij go linkiem albo zrób z niego film",
    "Where the clip starts": "Gdzie zaczyna się klip",
    "Where the clip ends": "Gdzie kończy się klip",
    "Name it (optional)": "Nazwij (opcjonalnie)",
    "Share the clip": "Udostępnij klip",
    "Saving…": "Zapisywanie…",
    "Export video": "Eksportuj film",
    "A video of just this part": "Film z samego tego fragmentu",
    "Cancel the clip (Esc)": "Anuluj klip (Esc)",
    "Clip saved and its link copied: paste it in Discord, or anywhere": "Zapisano klip i skopiowano link: wklej go na Discordzie albo gdziekolwiek",
    "Autoplay": "Autoodtwarzanie",
    "What comes next plays by itself at the end": "Na końcu samo odtwarza się to, co dalej",
    "Up next after": "Następne po",
    "Loop": "Pętla",
    "From the start again at the end": "Na końcu od początku",
    "Speed": "Szybkość",
    "with its key": "z klawiszem",
    "Play or pause": "Odtwórz lub wstrzymaj",
    "5 s back or ahead": "5 s wstecz lub naprzód",
    "10 s back or ahead": "10 s wstecz lub naprzód",
    "To 0%, 10% … 90% of it": "Do 0%, 10% … 90% długości",
    "Slower or faster": "Wolniej lub szybciej",
    "Full screen": "Pełny ekran",
    "Sound on or off": "Dźwięk wł. lub wył.",
    "About and comments": "Informacje i komentarze",
    "View: what the picture shows": "Widok: co pokazuje obraz",
    "These keys": "Te klawisze",
    "Sound on": "Dźwięk wł.",
    "Sound off": "Dźwięk wył.",
    "Back to the replay before": "Wróć do poprzedniej powtórki",
    "Faster": "Szybciej"
  });

  // Replays kept on the service and replay files
  entries({
    "Runner": "Zawodnik",
    "This recording is empty: nobody had the app sending their cursor.": "To nagranie jest puste: nikt nie miał aplikacji wysyłającej kursor.",
    "That replay is not there any more.": "Tej powtórki już nie ma.",
    "The replay could not be loaded.": "Nie udało się wczytać powtórki.",
    "This replay is empty: nobody had the app sending their cursor.": "Ta powtórka jest pusta: nikt nie miał aplikacji wysyłającej kursor.",
    "Loading the run…": "Wczytywanie runu…",
    "Each player in a picture of their own, as it happened": "Każdy gracz na własnym obrazie, tak jak było",
    "Best tries": "Najlepsze próby",
    "Each player's best try of this round, started together": "Najlepsza próba każdego gracza w tej rundzie, wystartowane razem",
    "Not both players have a try here to put side by side.": "Nie obaj gracze mają tu próbę do zestawienia obok siebie.",
    "Round": "Runda",
    "picks the map…": "wybiera mapę…",
    "picked by": "wybrana przez",
    "Ready check": "Sprawdzanie gotowości",
    "Countdown…": "Odliczanie…",
    "Checking the scores…": "Sprawdzanie wyników…",
    "is ready": "jest gotowy",
    "is not ready": "nie jest gotowy",
    "Draw": "Remis",
    "nobody scored": "nikt nie zdobył punktów",
    "No contest": "Bez rozstrzygnięcia",
    "won the match": "wygrywa mecz",
    "is done": "kończy",
    "· Clip": "· Klip",
    "· Replay": "· Powtórka",
    "A video of it, as View shows it": "Film z tego, tak jak pokazuje Widok",
    "Copy link": "Kopiuj link",
    "A link to watch it on the website: in Discord it shows as a card": "Link do obejrzenia na stronie: na Discordzie pokazuje się jako karta",
    "ahead by": "prowadzi o",
    "A link to just this part: in Discord it shows as a card. It takes room like any replay.": "Link do samego tego fragmentu: na Discordzie pokazuje się jako karta. Zajmuje miejsce jak każda powtórka.",
    "Only its players can share this replay.": "Tę powtórkę mogą udostępnić tylko jej gracze.",
    "Link copied: paste it in Discord, or anywhere": "Skopiowano link: wklej go na Discordzie albo gdziekolwiek",
    "This is not an osu! replay file.": "To nie jest plik powtórki osu!.",
    "This replay file is cut short.": "Ten plik powtórki jest ucięty.",
    "This replay file is damaged.": "Ten plik powtórki jest uszkodzony.",
    "This replay's cursor frames are damaged.": "Klatki kursora w tej powtórce są uszkodzone.",
    "This is not an .osk file (not a zip).": "To nie jest plik .osk (nie zip).",
    "No skin pictures found in that file.": "W tym pliku nie ma obrazków skórki.",
    "Only osu! (standard) replays can be watched here.": "Tu można oglądać tylko powtórki osu! (standard).",
    "This replay has no cursor in it.": "W tej powtórce nie ma kursora.",
    "Loading the map…": "Wczytywanie mapy…",
    "Sign in to see the map under the cursor.": "Zaloguj się, by widzieć mapę pod kursorem.",
    "not on osu!": "nie w osu!",
    "Looking for the map on this PC…": "Szukam mapy na tym komputerze…",
    "This map was changed after the play, so some hits may be off.": "Ta mapa zmieniła się po grze, więc niektóre trafienia mogą się nie zgadzać.",
    "The map of this replay could not be found: only the cursor and the keys are shown.": "Nie znaleziono mapy tej powtórki: widać tylko kursor i klawisze.",
    "Save to profile": "Zapisz na profilu",
    "Put it up": "Wystaw",
    "Just the play": "Sama gra",
    "From just before the first note to the end of the play: the results left out": "Od chwili przed pierwszą nutą do końca gry: bez wyników",
    "A link to just this part: in Discord it shows as a card. Nothing is rendered, and it takes no more room.": "Link do samego tego fragmentu: na Discordzie pokazuje się jako karta. Nic nie jest renderowane i nie zajmuje więcej miejsca.",
    "Whole replay": "Cała powtórka"
  });

  // Spectator chat and map requests
  entries({
    "Send a message": "Wyślij wiadomość",
    "The player turned the chat off.": "Gracz wyłączył czat.",
    "You moderate this chat now.": "Moderujesz teraz ten czat.",
    "You no longer moderate this chat.": "Już nie moderujesz tego czatu.",
    "The chat was cleared.": "Czat wyczyszczono.",
    "Only the player": "Tylko gracz",
    "cannot mute": "nie może wyciszyć",
    "Welcome": "Witaj",
    "Player": "Gracz",
    "Admin": "Administrator",
    "Mod": "Moderator",
    "Delete or mute": "Usuń lub wycisz",
    "Mute 5 min": "Wycisz na 5 min",
    "Until the player takes it back": "Dopóki gracz tego nie cofnie",
    "Spectator chat is switched off on this server.": "Czat widzów jest wyłączony na tym serwerze.",
    "A link to one difficulty (it ends in #osu/ and its number), or its number. Two of yours can wait at once.": "Link do jednej trudności (kończy się na #osu/ i jej numerze) albo jej numer. Naraz mogą czekać dwie twoje.",
    "Sent": "Wysłano",
    "It could not be sent.": "Nie udało się wysłać.",
    "A map link or its number": "Link do mapy albo jej numer",
    "Request": "Poproś"
  });

  // Live previews and the replay page
  entries({
    "More live": "Więcej na żywo",
    "About this replay": "O tej powtórce",
    "About": "Informacje",
    "Close (I)": "Zamknij (I)",
    "Share": "Udostępnij",
    "Send it to a friend or a group, as a card in Chat": "Wyślij znajomemu lub grupie jako kartę na Czacie",
    "You hid it: only you and its uploader see it.": "Ukryłeś ją: widzisz ją tylko ty i osoba, która ją wysłała.",
    "Its player hid it: only you and they see it.": "Jej gracz ją ukrył: widzicie ją tylko ty i on.",
    "Write a few words about this play: what was hard, what you are proud of.": "Napisz kilka słów o tej grze: co było trudne, z czego jesteś dumny.",
    "No description.": "Brak opisu.",
    "Edit": "Edytuj",
    "Say something about this play": "Powiedz coś o tej grze",
    "The play": "Gra",
    "Top": "Najlepsze",
    "The maps": "Mapy",
    "The replay file (.osr), to watch in osu!": "Plik powtórki (.osr) do obejrzenia w osu!",
    "Pin to profile": "Przypnij do profilu",
    "Pinned": "Przypięte",
    "Show it first on your profile": "Pokazuj jako pierwszą na profilu",
    "First on your profile: press again and your most watched goes first": "Pierwsza na twoim profilu: naciśnij ponownie, a pierwsza będzie najczęściej oglądana",
    "First on your profile now": "Teraz pierwsza na twoim profilu",
    "Your most watched goes first on your profile": "Najczęściej oglądana jest pierwsza na twoim profilu",
    "Hidden by you": "Ukryta przez ciebie",
    "Only you and its uploader will see it": "Zobaczysz ją tylko ty i osoba, która ją wysłała",
    "Everyone may see it again (as its uploader shares it)": "Znów każdy może ją zobaczyć (tak, jak udostępnia ją wysyłający)",
    "Hidden: only you and its uploader see it": "Ukryta: widzisz ją tylko ty i wysyłający",
    "Shown again": "Znów widoczna",
    "Ask to remove it": "Poproś o usunięcie",
    "Ask the site's admins to remove it for everyone": "Poproś administratorów strony o usunięcie jej dla wszystkich",
    "Ask the admins to remove this replay of your play for everyone?": "Poprosić administratorów o usunięcie tej powtórki twojej gry dla wszystkich?",
    "It is hidden from all but you and its uploader at once.": "Od razu zostanie ukryta przed wszystkimi poza tobą i wysyłającym.",
    "Asked: the admins will remove it": "Poproszono: administratorzy ją usuną",
    "Tell the admins it breaks the rules": "Powiedz administratorom, że łamie zasady",
    "Sign in with osu! to like it": "Zaloguj się przez osu!, by polubić",
    "You are friends now": "Jesteście teraz znajomymi",
    "Follow each other with someone, or start a group in Chat, to send it": "Obserwujcie się nawzajem albo załóż grupę na Czacie, by to wysłać",
    "Sent to": "Wysłano do",
    "Add a comment…": "Dodaj komentarz…",
    "Put the replay's time now in it: a link to that moment": "Wstaw obecny czas powtórki: link do tej chwili",
    "Comment": "Skomentuj",
    "Sign in with osu! to comment.": "Zaloguj się przez osu!, by komentować.",
    "No comments yet. Be the first!": "Jeszcze brak komentarzy. Bądź pierwszy!",
    "Pinned by": "Przypięty przez",
    "Creator": "Twórca",
    "Reply": "Odpowiedz",
    "Pin": "Przypnij",
    "Unpin": "Odepnij",
    "Give it your heart": "Daj serduszko",
    "Take your heart back": "Cofnij serduszko",
    "Delete this comment?": "Usunąć ten komentarz?",
    "Add a reply…": "Dodaj odpowiedź…",
    "Saved": "Zapisano",
    "osu!direct": "osu!direct"
  });

  // Up next
  entries({
    "Up next": "Następne",
    "Same map": "Ta sama mapa",
    "Similar map": "Podobna mapa",
    "More from": "Więcej od",
    "Up next in": "Następne w",
    "Speedrun leaderboard ·": "Ranking speedrunu ·"
  });

  // Party and live events
  entries({
    "Someone": "Ktoś",
    "I'm ready": "Jestem gotowy",
    "Leave (dodge)": "Wyjdź (ucieczka)",
    "Duel accepted: get ready in the Duels tab": "Pojedynek przyjęty: przygotuj się na karcie Pojedynki",
    "Ready ✓": "Gotowy ✓",
    "You left the match": "Opuściłeś mecz",
    "Joined": "Dołączono",
    "Searching as a duo with": "Szukasz w duecie z",
    "Say": "Powiedz"
  });

  // Pieces of sentences the hub builds
  entries({
    "in that time": "w tym czasie",
    "with pp worked out by the app (osu! keeps no pp for Relax)": "z pp wyliczonymi przez aplikację (osu! nie zapisuje pp dla Relax)",
    "Compare with my osu! top plays": "Porównaj z moimi najlepszymi grami w osu!",
    "Goals": "Cele",
    "Name": "Nazwa",
    "Own": "Własny",
    "PB": "Rekord",
    "Type": "Rodzaj",
    "logged in": "zalogowany",
    "not found": "nie znaleziono",
    "a colour": "kolor",
    "fastest to": "najszybciej do",
    "most pp in": "najwięcej pp w",
    "You play from": "Grasz z",
    "What's new in": "Co nowego w",
    "Server restarting in": "Serwer uruchomi się ponownie za",
    "The hub now opens with": "Hub otwiera się teraz skrótem",
    "⚠ The server restarts in": "⚠ Serwer uruchomi się ponownie za",
    "pp (SS, 98%, 95%)": "pp (SS, 98%, 95%)"
  });

  // Studio side panel
  entries({
    "Font": "Czcionka",
    "Colours": "Kolory",
    "Text": "Tekst",
    "Accent": "Akcent",
    "Accent (pp and highlights)": "Akcent (pp i wyróżnienia)",
    "Parts": "Części",
    "Compact card": "Kompaktowa karta",
    "Over lazer's own list": "Nad własną listą lazera",
    "Colours & free layout": "Kolory i dowolny układ",
    "Size & place": "Rozmiar i miejsce",
    "Size": "Rozmiar",
    "Hotkey": "Skrót",
    "No hotkey: give it one in the Overlays tab.": "Brak skrótu: nadaj go na karcie Nakładki.",
    "Drag an overlay from the right onto the screen.": "Przeciągnij nakładkę z prawej na ekran.",
    "Drag it back to take it off this screen.": "Przeciągnij ją z powrotem, by zdjąć ją z tego ekranu.",
    "Click one to change its style, parts and size.": "Kliknij jedną, by zmienić jej styl, części i rozmiar.",
    "One style for every overlay": "Jeden styl dla każdej nakładki",
    "Name this layout": "Nazwij ten układ",
    "Undo / redo": "Cofnij / ponów",
    "Arrows (Shift: 10)": "Strzałki (Shift: 10)",
    "Move the picked one": "Przesuń wybraną",
    "Take it off this screen": "Zdejmij z tego ekranu",
    "Alt while dragging": "Alt podczas przeciągania",
    "No snapping": "Bez przyciągania",
    "Let go of it, then close": "Puść ją, a potem zamknij",
    "Every overlay has that style now.": "Każda nakładka ma teraz ten styl.",
    "Press": "Naciśnij",
    "Use this style on every overlay": "Użyj tego stylu na każdej nakładce",
    "It needs one screen at least:": "Potrzebuje co najmniej jednego ekranu:",
    "switches it off.": "wyłącza ją.",
    "Use": "Użyj"
  });

  // Session report
  entries({
    "Consistency": "Regularność",
    "average UR": "średni UR",
    "· not passed": "· niezaliczona",
    "first play": "pierwsza gra",
    "last play": "ostatnia gra",
    "Not enough timed plays to show how your timing went.": "Za mało gier z pomiarem czasu, by pokazać twój timing.",
    "right on time": "idealnie w czas",
    "ms early": "ms za wcześnie",
    "ms late": "ms za późno",
    "No timing data in this session.": "Brak danych o timingu w tej sesji.",
    "New personal bests": "Nowe rekordy osobiste",
    "· first pass": "· pierwsze zaliczenie",
    "· was": "· było",
    "Tries a map": "Prób na mapę",
    "Where tries ended": "Gdzie kończyły się próby",
    "Every try in this session passed.": "Każda próba w tej sesji była zaliczona.",
    "about average": "mniej więcej średnio",
    "Most of your failed tries ended late in the map (past 60%): stamina, or a hard part near the end.": "Większość niezaliczonych prób kończyła się późno w mapie (po 60%): wytrzymałość albo trudny fragment pod koniec.",
    "Most of your failed tries ended in the first quarter: a slower warm-up map first can help.": "Większość niezaliczonych prób kończyła się w pierwszej ćwiartce: pomóc może wolniejsza mapa na rozgrzewkę."
  });

  // Video export panel
  entries({
    "Export": "Eksportuj",
    "Copy for Discord": "Kopiuj na Discorda",
    "Change it (View)": "Zmień to (Widok)",
    "Close (Esc)": "Zamknij (Esc)",
    "How the video will look": "Jak będzie wyglądał film",
    "Look for the map again": "Poszukaj mapy ponownie",
    "It looks and sounds the way the player shows it.": "Wygląda i brzmi tak, jak pokazuje odtwarzacz.",
    "Video settings": "Ustawienia filmu",
    "Skip the intro": "Pomiń wstęp",
    "Title card": "Plansza tytułowa",
    "Results screen": "Ekran wyników",
    "Part of the replay": "Fragment powtórki",
    "From": "Od",
    "To": "Do",
    "Mixing the sound…": "Miksowanie dźwięku…",
    "Drawing the video…": "Rysowanie filmu…",
    "Saving the video…": "Zapisywanie filmu…",
    "Your video is ready": "Twój film jest gotowy",
    "The video could not be made": "Nie udało się zrobić filmu",
    "Try again": "Spróbuj ponownie",
    "measuring the size…": "mierzenie rozmiaru…",
    "Best quality": "Najlepsza jakość",
    "The map of this replay was not found on this PC or on osu!: a video needs it.": "Nie znaleziono mapy tej powtórki na tym komputerze ani w osu!: film jej potrzebuje.",
    "The song of this map was not found on this PC or on osu!: a video needs it.": "Nie znaleziono utworu tej mapy na tym komputerze ani w osu!: film go potrzebuje.",
    "Getting the song ready…": "Przygotowywanie utworu…",
    "At this size the picture will look blocky: pick a lower resolution, 30 fps or a bigger size.": "Przy tym rozmiarze obraz będzie kanciasty: wybierz niższą rozdzielczość, 30 fps albo większy rozmiar.",
    "For Discord": "Na Discorda",
    "This replay is long for 10 MB: the picture will be small. Discord Nitro makes it sharper.": "Ta powtórka jest długa jak na 10 MB: obraz będzie mały. Discord Nitro da ostrzejszy.",
    "This replay is long: the picture will be small.": "Ta powtórka jest długa: obraz będzie mały.",
    "Big videos take a while to make.": "Duże filmy robią się dłuższą chwilę."
  });

  // Small words of lists
  entries({
    "All": "Wszystkie",
    "Liked by": "Polubione przez"
  });

  // Examples the hub's fields show
  entries({
    "Friday farm night": "Piątkowe farmienie",
    "Friday Farm Night": "Piątkowe Farmienie",
    "https://osu.ppy.sh/beatmapsets/1414213#osu/3141592": "https://osu.ppy.sh/beatmapsets/1414213#osu/3141592"
  });

  // More of the overlays tab and small overlays
  entries({
    "No requests yet: send the first one.": "Jeszcze brak próśb: wyślij pierwszą.",
    "the layout editor is open": "edytor układu jest otwarty",
    "Your friends, your groups and room members, live: who is on, what they play, their score and combo. Turn off": "Twoi znajomi, grupy i członkowie pokoju na żywo: kto jest online, w co gra, jego wynik i combo. Wyłącz",
    "Overlays that live inside osu! — stats, a room leaderboard and a pp-run timer. Press": "Nakładki, które żyją w osu! — statystyki, ranking pokoju i licznik runu pp. Naciśnij",
    "in osu! to open this panel.": "w osu!, by otworzyć ten panel.",
    "Share this code: anyone can type it into": "Udostępnij ten kod: każdy może go wpisać w",
    "away ·": "zaraz wracam ·",
    "Hz": "Hz"
  });

  // Rooms, playlists and the next-map key
  entries({
    "★ Active room": "★ Aktywny pokój",
    "This is the first map of the playlist": "To pierwsza mapa playlisty",
    "No playlist open yet.": "Nie otwarto jeszcze żadnej playlisty.",
    "Adding maps is not in this build yet.": "Dodawania map nie ma jeszcze w tej wersji.",
    "Your active room is back": "Twój aktywny pokój wrócił",
    "Players with a score on this difficulty": "Gracze z wynikiem na tej trudności"
  });

  // The speedrun engine's notes and the duel deck
  entries({
    "Start any map in osu! to begin the clock.": "Włącz dowolną mapę w osu!, by ruszył zegar.",
    "Run finished: verifying runs with the service is not in this build yet.": "Run zakończony: sprawdzania runów przez serwis nie ma jeszcze w tej wersji.",
    "autoplay": "autoplay",
    "Reroll (R)": "Losuj ponownie (R)",
    "Keep (K)": "Zostaw (K)",
    "Hide (Esc)": "Schowaj (Esc)",
    "Play (Enter)": "Graj (Enter)"
  });

  // The overlays over the game.
  entries({
    "avg acc": "śr. acc",
    "last UR": "ostatni UR",
    "sign in": "zaloguj się",
    "offline": "offline",
    "Hide / show the leaderboard": "Ukryj / pokaż tabelę wyników",
    "Accept": "Akceptuj",
    "score": "wynik",
    "combo": "combo",
    "miss": "miss",
    "session": "sesja",
    "plays": "gry",
    "Player one challenges you": "Gracz pierwszy wyzywa cię"
  });

  // The Chat page.
  entries({
    "Send a replay": "Wyślij powtórkę"
  });

  // Watching each other play, the replay page, and the replay and stats pages: texts drawn
  // only with a player, a replay or a play to show.
  entries({
    "In a duel": "W pojedynku",
    "No map selected": "Nie wybrano mapy",
    "Friend": "Znajomy",
    "Watching needs the replay view, which is not in this build yet.": "Oglądanie wymaga widoku powtórek, którego nie ma jeszcze w tej wersji.",
    "Total time left": "Łączny pozostały czas",
    "Your ping, and how far behind live the picture runs (so it never stutters)": "Twój ping i o ile obraz jest za transmisją na żywo (żeby nigdy się nie zacinał)",
    "Keyboard shortcuts": "Skróty klawiszowe",
    "Keep it on your profile, so friends can watch it on the website": "Zachowaj ją na swoim profilu, by znajomi mogli ją obejrzeć na stronie",
    "Keep it here: it shows as their play, in your replay room": "Zachowaj ją tutaj: pokaże się jako gra tego gracza, w twoim pokoju powtórek",
    "Player name": "Nazwa gracza",
    "Mute": "Wycisz",
    "waiting": "czeka",
    "Take it off the list": "Usuń z listy",
    "free mods": "dowolne mody",
    "nomod": "nomod",
    "Welcome to the chat": "Witaj na czacie",
    "Be nice: the player can read this.": "Bądź miły: gracz to czyta.",
    "Take it back": "Wycofaj",
    "Played": "Zagrano",
    "Rank then": "Pozycja wtedy",
    "Country rank then": "Pozycja w kraju wtedy",
    "pp then": "pp wtedy",
    "rank then": "pozycja wtedy",
    "Map rank then": "Pozycja na mapie wtedy",
    "Top play": "Wśród najlepszych",
    "What": "Co",
    "Rounds": "Rundy",
    "Total": "Łącznie",
    "no replay of it": "bez powtórki",
    "Beatmap page": "Strona beatmapy",
    "mapped by": "zmapowana przez",
    "Opens it in osu! (osu!direct: osu!supporter)": "Otwiera ją w osu! (osu!direct: osu!supporter)",
    "Ask the admins to remove this replay of your play for everyone? It is hidden from all but you and its uploader at once.": "Poprosić administratorów o usunięcie tej powtórki twojej gry dla wszystkich? Od razu zniknie dla wszystkich poza tobą i osobą, która ją wrzuciła.",
    "Asked: the admins will remove it (hidden now)": "Wysłano prośbę: administratorzy ją usuną (już ukryta)",
    "Top plays on osu!": "Najlepsze wyniki w osu!",
    "now": "teraz",
    "nothing": "nic",
    "in maps": "w mapach",
    "No pass": "Bez zaliczenia",
    "passed": "zaliczone",
    "not passed": "niezaliczone",
    "taller = more stars": "wyższe = więcej gwiazdek",
    "new personal bests": "nowe rekordy osobiste",
    "Hits": "Trafienia",
    "pp if a full combo": "pp przy pełnym combo",
    "on time": "w punkt",
    "Save on my profile": "Zapisz na moim profilu",
    "Timing": "Wyczucie rytmu",
    "Open the map in osu!": "Otwórz mapę w osu!",
    "Its place on the map's leaderboard when you set it": "Jej miejsce w rankingu mapy w chwili, gdy ją ustanowiłeś",
    "no misses": "bez missów",
    "Save it on your profile": "Zapisz ją na swoim profilu",
    "Its numbers": "Jej liczby",
    "Looking for your replays on this PC…": "Szukanie twoich powtórek na tym komputerze…",
    "early": "za wcześnie",
    "late": "za późno",
    "start": "początek",
    "middle": "środek",
    "end": "koniec",
    "No notes to sort.": "Brak nut do posortowania.",
    "The maps of this session could not be read from your Songs folder, so misses cannot be sorted by note.": "Nie udało się odczytać map tej sesji z folderu Songs, więc missów nie da się posortować według nut.",
    "Copy, then paste it in a Discord chat (Ctrl+V).": "Skopiuj, a potem wklej na czacie Discorda (Ctrl+V).",
    "vs": "vs",
    "Period": "Okres",
    "Saved to Videos/Mireloquin": "Zapisano w Videos/Mireloquin",
    "No duel right now": "Teraz nie masz pojedynku",
    "When a friend challenges you, accept it on the card over the game or in the bell.": "Gdy znajomy wyzwie cię na pojedynek, przyjmij go na karcie nad grą albo w dzwonku.",
    "Finished": "Zakończony",
    "Checking scores…": "Sprawdzanie wyników…",
    "Waiting": "Czekamy",
    "Play this map": "Zagraj tę mapę",
    "Download this map": "Pobierz tę mapę",
    "Leave": "Wyjdź",
    "Watch the replay": "Obejrzyj powtórkę",
    "Copy code": "Kopiuj kod",
    "Accepted": "Przyjęte",
    "New 1v1 duel": "Nowy pojedynek 1v1",
    "Profile": "Profil",
    "Challenges are sent from the website: once they accept, the duel shows up here.": "Wyzwania wysyła się na stronie: gdy ktoś je przyjmie, pojedynek pojawi się tutaj.",
    "Leave this match?": "Opuścić ten mecz?",
    "Finish or leave your current duel first": "Najpierw dokończ albo opuść obecny pojedynek",
    "required +": "wymagane +",
    "only": "tylko",
    "(other mods allowed)": "(inne mody dozwolone)",
    "Lobby code": "Kod lobby",
    "The round, the players and their scores are played out on the website: the app shows the lobby you joined.": "Runda, gracze i ich wyniki są na stronie: aplikacja pokazuje lobby, do którego dołączono.",
    "code": "kod",
    "Sign in on the Account tab first": "Najpierw zaloguj się w karcie Konto",
    "A ranked match you are found for shows here: press ready or leave it. The queue, your rating, cards and picks are on the website.": "Tu pojawia się znaleziony dla ciebie mecz rankingowy: potwierdź gotowość albo go opuść. Kolejka, twój ranking, karty i wybory map są na stronie.",
    "The service gives a run's place on its board, not its plays one by one.": "Serwis podaje miejsce runu w rankingu, a nie jego kolejne zagrania.",
    "That run is not on a leaderboard.": "Tego runu nie ma w rankingu.",
    "👁 Spectate": "👁 Oglądaj w osu!",
    "Your active room is paused for the duel": "Twój aktywny pokój jest wstrzymany na czas pojedynku",
    "In OBS, add a": "W OBS dodaj",
    "Browser Source": "Źródło przeglądarki",
    "over your game capture with this address, its": "nad przechwytywaniem gry, z tym adresem, z polami",
    "and": "i",
    "set to your game's size:": "ustawionymi na rozmiar twojej gry:",
    "set to your game's size (start osu! to see it here).": "ustawionymi na rozmiar twojej gry (uruchom osu!, by go tu zobaczyć).",
    "it from here: Open adds a dark backdrop to judge the layout by.": "go stąd: Otwórz dodaje ciemne tło, by ocenić po nim układ.",
    "of your overlays are on stream, each at its place in the game: choose which with": "twoich nakładek jest na streamie, każda na swoim miejscu w grze: wybierz które przyciskiem",
    "in the list above. They hide while osu! isn't the focused window; keep the app running while you stream.": "na liście powyżej. Chowają się, gdy osu! nie jest aktywnym oknem; nie zamykaj aplikacji, gdy streamujesz.",
    "Watch a replay with its map, hits and sound, or make a video of it for Discord.": "Obejrzyj powtórkę z jej mapą, trafieniami i dźwiękiem albo zrób z niej film na Discorda.",
    "Under 10 MB: plays right in the chat": "Poniżej 10 MB: odtwarza się prosto w czacie",
    "Under 50 MB: a sharper picture": "Poniżej 50 MB: ostrzejszy obraz",
    "No size limit: to keep, or for YouTube": "Bez limitu rozmiaru: do zachowania albo na YouTube",
    "measuring…": "mierzenie…",
    "This part is too long to fit in 10 MB at this quality: shorten it or pick another preset.": "Ten fragment jest za długi, by zmieścić się w 10 MB w tej jakości: skróć go albo wybierz inne ustawienie.",
    "That is not an Mireloquin replay.": "To nie jest powtórka Mireloquin.",
    "Alt+N, from inside osu!": "Alt+N, z wnętrza osu!",
    "How often this overlay redraws. Auto is right for most; a lower number saves a little power on busy ones, a higher one makes fast numbers look smoother.": "Jak często ta nakładka się odświeża. Auto pasuje do większości; niższa liczba oszczędza trochę energii przy zajętych, wyższa sprawia, że szybkie liczby wyglądają płynniej.",
    "More options": "Więcej opcji",
    "Use this layout": "Użyj tego układu",
    "What shows on this screen of osu!.": "Co widać na tym ekranie osu!.",
    "Overlays here show on every screen.": "Nakładki stąd widać na każdym ekranie.",
    "A code carries every overlay: where it is, its size, style and parts. Sizes follow the screen it is used on.": "Kod niesie każdą nakładkę: jej miejsce, rozmiar, styl i części. Rozmiary dopasowują się do ekranu, na którym go użyjesz.",
    "Undo (Ctrl+Z)": "Cofnij (Ctrl+Z)",
    "Redo (Ctrl+Y)": "Ponów (Ctrl+Y)",
    "Arrange them right over osu! instead": "Zamiast tego ułóż je wprost nad osu!",
    "Zoom out (Ctrl + wheel)": "Pomniejsz (Ctrl + kółko)",
    "Zoom in (Ctrl + wheel)": "Powiększ (Ctrl + kółko)",
    "Remove this tab": "Usuń tę kartę",
    "Edit another screen": "Edytuj inny ekran",
    "Locked": "Zablokowana",
    "The usual colours": "Zwykłe kolory",
    "Auto: as wide as it needs to be": "Auto: tak szeroka, jak trzeba",
    "Copy the code": "Skopiuj kod",
    "Type or paste a code": "Wpisz albo wklej kod",
    "My profile": "Mój profil",
    "Your links, pinned under your name for people to find you.": "Twoje linki, przypięte pod twoją nazwą, by inni mogli cię znaleźć.",
    "Full profile": "Pełny profil",
    "No speedruns yet.": "Jeszcze brak speedrunów.",
    "No replays posted.": "Brak zapisanych powtórek.",
    "Manage replays": "Zarządzaj powtórkami",
    "Edit profile": "Edytuj profil",
    "See all": "Zobacz wszystkie",
    "Manage your replays": "Zarządzaj swoimi powtórkami",
    "No clips yet": "Jeszcze brak klipów",
    "No speedruns yet": "Jeszcze brak speedrunów",
    "Run records": "Rekordy runów",
    "Speedrun replays": "Powtórki speedrunów",
    "No scores on osu! yet.": "Jeszcze brak wyników w osu!.",
    "Best plays in rooms": "Najlepsze gry w pokojach",
    "No room scores yet.": "Jeszcze brak wyników w pokojach.",
    "Links": "Linki",
    "osu! profile ↗": "Profil osu! ↗",
    "friend": "znajomy",
    "Open in osu!": "Otwórz w osu!",
    "Score page": "Strona wyniku",
    "taken back": "cofnięta",
    "This message was taken back": "Ta wiadomość została cofnięta",
    "React": "Zareaguj",
    "Press ＋ to open a room chat or talk to a friend.": "Naciśnij ＋, by otworzyć czat pokoju albo porozmawiać ze znajomym.",
    "Stop": "Zakończ",
    "Chat commands": "Polecenia czatu",
    "Rename": "Zmień nazwę",
    "owner": "właściciel",
    "Add friends": "Dodaj znajomych",
    "View profile": "Zobacz profil",
    "Not on your friends list anymore.": "Już nie ma go na twojej liście znajomych.",
    "Open room page": "Otwórz stronę pokoju",
    "Invite friends": "Zaproś znajomych",
    "New group": "Nowa grupa",
    "Friends (you follow each other) can be added at once; anyone else joins with its code.": "Znajomych (obserwujecie się nawzajem) można dodać od razu; każdy inny dołącza kodem grupy.",
    "Start the group": "Załóż grupę",
    "Groups": "Grupy",
    "No other rooms or friends to open. Join a room or add friends on the website.": "Brak innych pokoi ani znajomych do otwarcia. Dołącz do pokoju albo dodaj znajomych na stronie.",
    "Send one of your replays": "Wyślij jedną ze swoich powtórek",
    "No replays of yours yet: upload one in Replays.": "Jeszcze nie masz powtórek: wyślij jedną w Powtórkach.",
    "Group code": "Kod grupy"
  });
  }

  // Variable texts, tried in order; the first whole match wins.
  var PATTERNS = [
    [/^Starts in (\d+) s$/, (m) => 'Start za ' + m[1] + ' s'],
    [/^Waiting for (.+)$/, (m) => 'Czekamy na: ' + m[1]],
    [/^budget (\d+:\d\d)$/, (m) => 'budżet ' + m[1]],
    [/^Speedrun leaderboard · (most pp wins|fastest time wins)$/, (m) => 'Ranking speedrunu · ' + (m[1] === 'most pp wins' ? 'wygrywa najwięcej pp' : 'wygrywa najszybszy czas')],
    [/^#(\d+) of (\d+) runs$/, (m) => '#' + m[1] + ' z ' + m[2] + ' runów'],
    [/^#(\d+) of your osu! top plays$/, (m) => '#' + m[1] + ' wśród twoich najlepszych wyników w osu!'],
    [/^Searching as a duo with (.+)$/, (m) => 'Szukamy meczu w duecie z ' + m[1]],
    [/^Step (\d+) of (\d+)$/, (m) => 'Krok ' + m[1] + ' z ' + m[2]],
    [/^([\d,]+) to go$/, (m) => 'jeszcze ' + m[1]],
    [/^ahead by ([\d,]+)$/, (m) => 'przewaga ' + m[1]],
    [/^starts in (\d+)$/, (m) => 'start za ' + m[1]],
    [/^(\d+) (try|tries)$/, (m) => m[1] + ' ' + pl(m[1], 'próba', 'próby', 'prób')],
    [/^No messages yet in (.+)$/, (m) => 'Na razie brak wiadomości w ' + m[1]],
    [/^Set up a run in the hub \((.+)\)\.$/, (m) => 'Ustaw run w hubie (' + m[1] + ').'],
    [/^Total (\d+(?::\d\d)+)$/, (m) => 'Łącznie ' + m[1]],
    [/^Add maps to (.+)$/, (m) => 'Dodaj mapy do ' + m[1]],
    [/^That skin is over (\d+) MB\.$/, (m) => 'Ta skórka ma ponad ' + m[1] + ' MB.'],
    [/^Maps \((\d+)\)$/, (m) => 'Mapy (' + m[1] + ')'],
    [/^(\d+) maps?$/, (m) => maps(m[1])],
    [/^(\d+) of (\d+) maps here$/, (m) => m[1] + ' z ' + m[2] + ' ' + ofMaps(m[2]) + ' tutaj'],
    [/^Playlist "(.+)" made: (\d+) maps$/, (m) => 'Utworzono playlistę „' + m[1] + '”: ' + maps(m[2])],
    [/^osu!(stable|lazer) is running, (\d+) × (\d+)(, exclusive fullscreen)?$/, (m) => 'osu!' + m[1] + ' działa, ' + m[2] + ' × ' + m[3] + (m[4] ? ', wyłączny pełny ekran' : '')],
    [/^⚠ The server restarts in (\d+) (min|s): your run is saved$/, (m) => '⚠ Serwer uruchomi się ponownie za ' + m[1] + ' ' + m[2] + ': twój run jest zapisany'],
    [/^Display scale (\d+|\?)%: drag it if the overlays look too small or too big on stream\.$/, (m) => 'Skalowanie ekranu ' + m[1] + '%: przeciągnij, jeśli nakładki na streamie wyglądają na za małe lub za duże.'],
    [/^In the queue for osu!: #(\d+), about (\d+) (s|min)$/, (m) => 'W kolejce do osu!: #' + m[1] + ', około ' + m[2] + ' ' + m[3]],
    [/^You have (\d+) skins: remove one first\.$/, (m) => 'Masz ' + m[1] + ' ' + pl(m[1], 'skórkę', 'skórki', 'skórek') + ': najpierw usuń jedną.'],
    [/^Watch with (.+)'s (skin and View|skin|View)$/, (m) => 'Oglądaj ' + LOOK[m[2]] + ' gracza ' + m[1]],
    [/^Watching with (.+)'s (skin and View|skin|View)$/, (m) => 'Oglądasz ' + LOOK[m[2]] + ' gracza ' + m[1]],
    [/^Skin: (.+) \((.+)'s\)$/, (m) => 'Skórka: ' + (m[1] === 'the default' ? 'domyślna' : m[1]) + ' (gracza ' + m[2] + ')'],
    [/^Report (.+)'s skin as not fit to be shown\? You will not see it again, and an admin will look at it\.$/, (m) => 'Zgłosić skórkę gracza ' + m[1] + ' jako nienadającą się do pokazywania? Nie zobaczysz jej więcej, a administrator ją sprawdzi.'],
    [/^(\d+) plays?$/, (m) => m[1] + ' ' + pl(m[1], 'gra', 'gry', 'gier')],
    [/^(\d+) maps?$/, (m) => maps(m[1])],
    [/^(\d+) maps? counted$/, (m) => maps(m[1]) + ' ' + pl(m[1], 'policzona', 'policzone', 'policzonych')],
    [/^(\d+) of (\d+) skins$/, (m) => m[1] + ' z ' + m[2] + ' ' + (num(m[2]) === 1 ? 'skórki' : 'skórek')],
    [/^(\d+) watching$/, (m) => m[1] + ' ' + pl(m[1], 'ogląda', 'oglądają', 'ogląda')],
    [/^(\d+) players?$/, (m) => m[1] + ' ' + pl(m[1], 'gracz', 'graczy', 'graczy')],
    [/^(\d+) lines?$/, (m) => m[1] + ' ' + pl(m[1], 'linia', 'linie', 'linii')],
    [/^(\d+) px wide$/, (m) => m[1] + ' px szerokości'],
    [/^Sign in \(Account tab\) to get a short code\. Here is the long code \((\d+) characters\) instead\.$/, (m) => 'Zaloguj się (karta Konto), by dostać krótki kod. Oto zamiast niego długi kod (' + m[1] + ' ' + pl(m[1], 'znak', 'znaki', 'znaków') + ').'],
    [/^(.+) Here is the long code \((\d+) characters\) instead\.$/, (m) => tr(m[1]) + ' Oto zamiast niego długi kod (' + m[2] + ' ' + pl(m[2], 'znak', 'znaki', 'znaków') + ').'],
    [/^(\d+) attempts?$/, (m) => m[1] + ' ' + pl(m[1], 'próba', 'próby', 'prób')],
    [/^(\d+) attempts? ?\/ ?map$/, (m) => m[1] + ' ' + pl(m[1], 'próba', 'próby', 'prób') + ' / mapę'],
    [/^(\d+) of (\d+) maps played$/, (m) => 'zagrano ' + m[1] + ' z ' + m[2] + ' ' + ofMaps(m[2])],
    [/^(\d+) of (\d+) maps$/, (m) => m[1] + ' z ' + m[2] + ' ' + ofMaps(m[2])],
    [/^Found: (.+)$/, (m) => 'Znaleziono: ' + m[1]],
    [/^Placement (\d+)\/(\d+)$/, (m) => 'Mecz kwalifikacyjny ' + m[1] + '/' + m[2]],
    [/^playing (.+)$/, (m) => 'gra w ' + m[1]],
    [/^Nobody is placed in (.+) yet: (\d+) games to get a rating\.$/, (m) => 'Nikt nie ma jeszcze miejsca w ' + m[1] + ': ' + m[2] + ' ' + pl(m[2], 'mecz', 'mecze', 'meczów') + ' do pierwszego rankingu.'],
    [/^Matches are on ranked osu! maps about as hard as your rating, No-mod \(Relax queues: RX only; NoFail is fine\), time for one try a map \(its length \+ 30%\): retry as often as you like within it, your best play counts\. (\d+) placement games set your first rating\. Leaving a found match is a dodge: a short queue ban\.$/, (m) => 'Mecze są na rankingowych mapach osu! o trudności zbliżonej do twojego rankingu, bez modów (kolejki Relax: tylko RX; NoFail jest w porządku), z czasem na jedną próbę na mapę (jej długość + 30%): w tym czasie możesz próbować ile chcesz, liczy się najlepsza gra. ' + m[1] + ' ' + pl(m[1], 'mecz kwalifikacyjny ustala', 'mecze kwalifikacyjne ustalają', 'meczów kwalifikacyjnych ustala') + ' twój pierwszy ranking. Opuszczenie znalezionego meczu to ucieczka: krótka blokada kolejki.'],
    [/^(\d+) overlays? on$/, (m) => m[1] + ' ' + pl(m[1], 'nakładka włączona', 'nakładki włączone', 'nakładek włączonych')],
    [/^(\d+) on another screen$/, (m) => m[1] + ' na innym ekranie'],
    [/^(\d+)\/(\d+) played$/, (m) => m[1] + '/' + m[2] + ' zagranych'],
    [/^Version (.+)$/, (m) => 'Wersja ' + m[1]],
    [/^Reach ([\d,]+) weighted pp$/, (m) => 'Osiągnij ' + m[1] + ' ważonych pp'],
    [/^Most pp in (\d+) min of play$/, (m) => 'Najwięcej pp w ' + m[1] + ' min gry'],
    [/^(\d+)-min total pp$/, (m) => 'Suma pp z ' + m[1] + ' min'],
    [/^#(\d+) of (\d+)$/, (m) => '#' + m[1] + ' z ' + m[2]],
    [/^by (.+)$/, (m) => 'autor: ' + m[1]],
    [/^Ignored: (.+)$/, (m) => 'Pominięto: ' + tr(m[1])],
    [/^Not counted: this run is for (osu!|taiko|catch|mania)$/, (m) => 'Nie liczone: ten run jest dla ' + m[1]],
    [/^Not counted: (.+)$/, (m) => 'Nie liczone: ' + tr(m[1])],
    [/^(.+): no pp, no time$/, (m) => tr(m[1]) + ': bez pp, bez czasu'],
    [/^(.+) \(Enter\)$/, (m) => tr(m[1]) + ' (Enter)'],
    [/^(\d+) unranked$/, (m) => m[1] + ' ' + pl(m[1], 'nierankingowa', 'nierankingowe', 'nierankingowych')],
    [/^(\d+) autoplay\/relax$/, (m) => m[1] + ' autoplay/relax'],
    [/^(\d+) without pp yet \(osu! can take a minute to calculate it\)$/, (m) => m[1] + ' jeszcze bez pp (osu! może potrzebować minuty, by je policzyć)'],
    [/^Attempt (\d+)\/(\d+) on (.+): (\d+) left$/, (m) => 'Próba ' + m[1] + '/' + m[2] + ' na ' + m[3] + ': ' + pl(m[4], 'została', 'zostały', 'zostało') + ' ' + m[4]],
    [/^Last attempt on (.+) \((\d+)\/(\d+)\)$/, (m) => 'Ostatnia próba na ' + m[1] + ' (' + m[2] + '/' + m[3] + ')'],
    [/^No attempts left on (.+): this score will not count$/, (m) => 'Brak prób na ' + m[1] + ': ten wynik się nie liczy'],
    [/^Added (.+) to (.+)$/, (m) => 'Dodano ' + m[1] + ' do ' + m[2]],
    [/^(.+) is already in (.+)$/, (m) => m[1] + ' jest już w ' + m[2]],
    [/^Room "(.+)" created — it is your active room now$/, (m) => 'Utworzono pokój „' + m[1] + '” — to teraz twój aktywny pokój'],
    [/^🥇 (.+) took #1 on (.+)$/, (m) => '🥇 ' + m[1] + ' zajmuje #1 na ' + m[2]],
    [/^(.+) took #1 on (.+)$/, (m) => m[1] + ' zajmuje #1 na ' + m[2]],
    [/^(.+) \(\+(\d+) more in (.+)\)$/, (m) => tr(m[1]) + ' (+' + m[2] + ' więcej w ' + m[3] + ')'],
    [/^Server restarting in (\S+) — your run and scores are saved, the app reconnects by itself\.$/, (m) => 'Serwer uruchomi się ponownie za ' + m[1] + ' — twój run i wyniki są zapisane, aplikacja połączy się sama.'],
    [/^Version (\S+) is available \(you have (\S+)\)\.$/, (m) => 'Dostępna jest wersja ' + m[1] + ' (masz ' + m[2] + ').'],
    [/^This version \((\S+)\) is outdated and no longer supported: it updates by itself as soon as you are not in a map\.$/, (m) => 'Ta wersja (' + m[1] + ') jest przestarzała i nie jest już wspierana: zaktualizuje się sama, gdy tylko nie będziesz w mapie.'],
    [/^(\d+)m ago$/, (m) => m[1] + ' min temu'],
    [/^(\d+)h ago$/, (m) => m[1] + ' godz. temu'],
    [/^(\d+)d ago$/, (m) => m[1] + ' ' + pl(m[1], 'dzień', 'dni', 'dni') + ' temu'],
    [/^(\d+) attempts? left$/, (m) => pl(m[1], 'została', 'zostały', 'zostało') + ' ' + m[1] + ' ' + pl(m[1], 'próba', 'próby', 'prób')],
    [/^Hide (.+)$/, (m) => 'Ukryj: ' + tr(m[1])],
    [/^([\d,]+) plays?$/, (m) => m[1] + ' ' + pl(m[1], 'gra', 'gry', 'gier')],
    [/^([\d,]+) maps?$/, (m) => m[1] + ' ' + pl(m[1], 'mapa', 'mapy', 'map')],
    [/^(\d+) more pass(?:es)?$/, (m) => 'jeszcze ' + m[1] + ' ' + pl(m[1], 'zaliczenie', 'zaliczenia', 'zaliczeń')],
    [/^(\d+) more maps? you can add$/, (m) => 'możesz dodać jeszcze ' + maps(m[1])],
    [/^(\d+) maps? added$/, (m) => 'dodano ' + maps(m[1])],
    [/^Map (\d+) of (\d+)(?: · (.+))?$/, (m) => 'Mapa ' + m[1] + ' z ' + m[2] + (m[3] !== undefined ? ' · ' + tr(m[3]) : '')],
    [/^(\d+) maps · not started$/, (m) => maps(m[1]) + ' · nie rozpoczęto'],
    [/^Map (\d+)$/, (m) => 'Mapa ' + m[1]],
    [/^(\d+) sessions?$/, (m) => m[1] + ' ' + pl(m[1], 'sesja', 'sesje', 'sesji')],
    [/^(\d+) passed$/, (m) => m[1] + ' ' + pl(m[1], 'zaliczona', 'zaliczone', 'zaliczonych')],
    [/^(\d+) miss(?:es)?$/, (m) => m[1] + ' ' + pl(m[1], 'pudło', 'pudła', 'pudeł')],
    [/^(\d+) tries$/, (m) => m[1] + ' ' + pl(m[1], 'próba', 'próby', 'prób')],
    [/^(\d+) tr(?:y|ies)$/, (m) => m[1] + ' ' + pl(m[1], 'próba', 'próby', 'prób')],
    [/^avg (.+)$/, (m) => 'śr. ' + m[1]],
    [/^(\d+)% of plays$/, (m) => m[1] + '% gier'],
    [/^(\d+)% of tries$/, (m) => m[1] + '% prób'],
    [/^(.+) in maps$/, (m) => m[1] + ' w mapach'],
    [/^(\d+) of (\d+) days played$/, (m) => 'grano ' + m[1] + ' z ' + m[2] + ' dni'],
    [/^best streak (\d+) days$/, (m) => 'najdłuższa seria: ' + m[1] + ' ' + pl(m[1], 'dzień', 'dni', 'dni')],
    [/^Show more \(([\d,]+) more\)$/, (m) => 'Pokaż więcej (jeszcze ' + m[1] + ')'],
    [/^(\d+) min ago$/, (m) => m[1] + ' min temu'],
    [/^(\d+) h ago$/, (m) => m[1] + ' godz. temu'],
    [/^(\d+) d ago$/, (m) => m[1] + ' ' + pl(m[1], 'dzień', 'dni', 'dni') + ' temu'],
    [/^(\d+) new personal bests?$/, (m) => m[1] + ' ' + pl(m[1], 'nowy rekord osobisty', 'nowe rekordy osobiste', 'nowych rekordów osobistych')],
    [/^(Today|Yesterday), (.+)$/, (m) => (m[1] === 'Today' ? 'Dziś' : 'Wczoraj') + ', ' + m[2]],
    [/^([▲▼]) (.+) vs avg$/, (m) => m[1] + ' ' + m[2] + ' wobec średniej'],
    [/^average UR (\d+) \(lower is steadier\)$/, (m) => 'średni UR ' + m[1] + ' (niższy = równiej)'],
    [/^([▲▼]) ([\d.,]+) pts$/, (m) => m[1] + ' ' + m[2] + ' pkt'],
    [/^(.+) – now$/, (m) => m[1] + ' – teraz'],
    [/^best ([\d,]+)pp on (.+)$/, (m) => 'najlepiej ' + m[1] + 'pp na ' + m[2]],
    [/^(\d.*) played$/, (m) => 'zagrano: ' + m[1]],
    [/^(\d+) plays?, (\d+) passed$/, (m) => m[1] + ' ' + pl(m[1], 'gra', 'gry', 'gier') + ', ' + m[2] + ' ' + pl(m[2], 'zaliczona', 'zaliczone', 'zaliczonych')],
    [/^(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (\d\d:\d\d)$/, (m) => DICT[m[1]] + ' ' + m[2]],
    [/^Play (\d+)$/, (m) => 'Gra ' + m[1]],
    [/^You are muted in this chat for (\d+) (min|h)\.$/, (m) => 'Jesteś wyciszony na tym czacie na ' + m[1] + ' ' + (m[2] === 'h' ? 'godz.' : 'min') + '.'],
    [/^Slow mode: a message every (\d+) s$/, (m) => 'Tryb powolny: wiadomość co ' + m[1] + ' s'],
    [/^Slow mode: one message every (\d+) s\.$/, (m) => 'Tryb powolny: jedna wiadomość co ' + m[1] + ' s.'],
    [/^(\d+) not allowed$/, (m) => m[1] + ' ' + pl(m[1], 'niedozwolona', 'niedozwolone', 'niedozwolonych')],
    [/^since (.+)$/, (m) => 'od ' + m[1]],
    [/^(\d+) (min|h|d) left$/, (m) => (m[2] === 'd' && num(m[1]) === 1 ? 'został 1 dzień' : 'zostało ' + m[1] + ' ' + { min: 'min', h: 'godz.', d: 'dni' }[m[2]])],
    [/^(.+) moderates your chat now$/, (m) => m[1] + ' moderuje teraz twój czat'],
    [/^(.+) is muted$/, (m) => m[1] + ' jest wyciszony'],
    [/^([\d,]+) with a replay$/, (m) => m[1] + ' z powtórką'],
    [/^Show more \(([\d,]+) more passed\)$/, (m) => 'Pokaż więcej (jeszcze ' + m[1] + ' zaliczonych)'],
    [/^([\d,]+) of ([\d,]+)$/, (m) => m[1] + ' z ' + m[2]],
    [/^([\d,]+)pp if a full combo$/, (m) => m[1] + 'pp przy pełnym combo'],
    [/^of ([\d,]+)x$/, (m) => 'z ' + m[1] + 'x'],
    [/^([\d,]+) score$/, (m) => m[1] + ' pkt'],
    [/^(\d+) slider breaks?$/, (m) => m[1] + ' ' + pl(m[1], 'przerwany slider', 'przerwane slidery', 'przerwanych sliderów')],
    [/^(Failed|Quit|Retried|Not passed) at (\d+)%$/, (m) => ({ Failed: 'Niezaliczona', 'Not passed': 'Niezaliczona', Quit: 'Przerwana', Retried: 'Powtórzona' })[m[1]] + ' przy ' + m[2] + '%'],
    [/^([\d,]+) misses, ([\d,]+) 100s and ([\d,]+) 50s on ([\d,]+) notes$/, (m) => m[1] + ' ' + pl(m[1], 'pudło', 'pudła', 'pudeł') + ', ' + m[2] + '× 100 i ' + m[3] + '× 50 na ' + m[4] + ' ' + pl(m[4], 'nucie', 'nutach', 'nutach')],
    [/^Your average over the (\d+) sessions before this one: (.+)$/, (m) => 'Twoja średnia z ' + m[1] + ' poprzednich sesji: ' + m[2]],
    [/^Session: (.+)$/, (m) => 'Sesja: ' + m[1].split(', ').map(tr).join(', ')],
    [/^Watch: (.+)$/, (m) => 'Oglądaj: ' + m[1]],
    [/^([\d.]+) ms (early|late)$/, (m) => m[1] + ' ms ' + (m[2] === 'early' ? 'za wcześnie' : 'za późno')],
    [/^Last played (.+)$/, (m) => 'Ostatnio grane ' + tr(m[1])],
    [/^(\d+) tr(?:y|ies) · not passed$/, (m) => m[1] + ' ' + pl(m[1], 'próba', 'próby', 'prób') + ' · bez zaliczenia'],
    [/^(.+) = show \/ hide$/, (m) => m[1] + ' = pokaż / ukryj'],
    [/^Close \(Esc \/ (.+)\)$/, (m) => 'Zamknij (Esc / ' + m[1] + ')'],
    [/^Keep ([A-Z][A-Za-z0-9]*(?: \+ [A-Za-z0-9]+)*)$/, (m) => 'Zostaw ' + m[1]],
    [/^The hub now opens with (.+?) \(Ctrl \+ Shift \+ O is also AMD's overlay key\)\. Change it in Settings if you like\.$/, (m) => 'Hub otwiera się teraz skrótem ' + m[1] + ' (Ctrl + Shift + O to też klawisz nakładki AMD). Zmień go w Ustawieniach, jeśli chcesz.'],
    [/^The hub now opens with (.+)$/, (m) => 'Hub otwiera się teraz skrótem ' + m[1]],
    [/^(.+) is off this screen\.$/, (m) => tr(m[1]) + ': wyłączone na tym ekranie.'],
    [/^(.+) is off\.$/, (m) => tr(m[1]) + ': wyłączone.'],
    [/^(.+) is locked: unlock it on the left to move it\.$/, (m) => tr(m[1]) + ': zablokowane — odblokuj po lewej, by przesunąć.'],
    [/^(.+) is on this screen: drag it where you want it\.$/, (m) => tr(m[1]) + ': jest na tym ekranie — przeciągnij, gdzie chcesz.'],
    [/^Layout "(.+)" (loaded|saved)(\.?)$/, (m) => 'Układ „' + m[1] + '” ' + (m[2] === 'loaded' ? 'wczytany' : 'zapisany') + m[3]],
    [/^Hotkey (.+) shows \/ hides it in the game\.$/, (m) => 'Skrót ' + m[1] + ' pokazuje / ukrywa to w grze.'],
    [/^(.+) is taken by another program, so it can't open the hub\. Pick another key in Settings\.$/, (m) => m[1] + ' jest zajęty przez inny program, więc nie otworzy huba. Wybierz inny klawisz w Ustawieniach.'],
    [/^Windows won't give the app that key \(another program may use it\): (.+)$/, (m) => 'Windows nie daje aplikacji tego klawisza (może go używać inny program): ' + m[1]],
    [/^"(.+)" can't be used as a key$/, (m) => '„' + m[1] + '” nie może być klawiszem'],
    [/^Required: every score must have (\w+)$/, (m) => 'Wymagane: każdy wynik musi mieć ' + m[1]],
    [/^Skin: (.+?)( \(default\))?$/, (m) => 'Skórka: ' + m[1] + (m[2] ? ' (domyślna)' : '')],
    [/^Songs kept on this PC: (\d+)$/, (m) => 'Utwory na tym komputerze: ' + m[1]],
    [/^about ([\d.]+) GB$/, (m) => 'około ' + m[1] + ' GB'],
    [/^Opening (.+)…$/, (m) => 'Otwieranie: ' + m[1] + '…'],
    [/^Could not open that skin: (.+)$/, (m) => 'Nie udało się otworzyć tej skórki: ' + m[1]],
    [/^([\d.?]+) s delay$/, (m) => 'opóźnienie ' + m[1] + ' s'],
    [/^Message (.+)…$/, (m) => 'Wiadomość do ' + m[1] + '…'],
    [/^e\.g\. (.+)$/, (m) => 'np. ' + m[1]],
    [/^Score and replay agreement: (accepted|not accepted)$/, (m) => 'Zgoda na wyniki i powtórki: ' + (m[1] === 'accepted' ? 'udzielona' : 'nieudzielona')],
    [/^Watch (.+)$/, (m) => 'Oglądaj ' + m[1]],
    [/^Not sent: (.+) Your text is kept: press Enter to try again\.$/, (m) => 'Nie wysłano: ' + tr(m[1]) + ' Twój tekst został: naciśnij Enter, by spróbować ponownie.'],
    [/^(osu!lazer|osu!stable) did not start: (.+)$/, (m) => m[1] + ' się nie uruchomił: ' + tr(m[2])],
    [/^couldn't find that osu! — start it once yourself so the app learns where it is$/, () => 'nie znaleziono tego osu! — uruchom je raz sam, by aplikacja wiedziała, gdzie jest'],
    [/^passed on try (\d+)$/, (m) => 'zaliczona w próbie ' + m[1]],
    [/^was ([\d,]+)pp$/, (m) => 'było ' + m[1] + 'pp'],
    [/^([\d,]+) of ([\d,]+)$/, (m) => m[1] + ' z ' + m[2]],
    [/^(\d+) slider breaks?\.$/, (m) => m[1] + ' ' + pl(m[1], 'przerwany slider', 'przerwane slidery', 'przerwanych sliderów') + '.'],
    [/^(\d+) tr(?:y|ies) did not pass\. Each mark is where one ended\.$/, (m) => m[1] + ' ' + pl(m[1], 'próba nie zaliczyła', 'próby nie zaliczyły', 'prób nie zaliczyło') + ' mapy. Każdy znacznik to miejsce, w którym jedna się skończyła.'],
    [/^Early hits average (\S+) ms, late hits (\S+) ms\.$/, (m) => 'Wczesne trafienia średnio ' + m[1] + ' ms, późne ' + m[2] + ' ms.'],
    [/^Jumps cost you the most: you missed (\S+) of jump notes against (\S+) in streams\. Aim is the thing to work on\.$/, (m) => 'Najwięcej kosztują cię skoki: pudłujesz ' + m[1] + ' nut w skokach wobec ' + m[2] + ' w streamach. Popracuj nad celowaniem.'],
    [/^Streams cost you the most: you missed (\S+) of stream notes against (\S+) on jumps\. Tapping speed or stamina is the thing to work on\.$/, (m) => 'Najwięcej kosztują cię streamy: pudłujesz ' + m[1] + ' nut w streamach wobec ' + m[2] + ' w skokach. Popracuj nad szybkością klikania lub wytrzymałością.'],
    [/^Your misses are spread evenly over jumps \((\S+)\) and streams \((\S+)\)\.$/, (m) => 'Twoje pudła rozkładają się równo na skoki (' + m[1] + ') i streamy (' + m[2] + ').'],
    [/^You hit (\S+) ms (early|late) on average\. Tapping a touch (later|earlier) turns some 100s into 300s; if it is like this on every map, check your audio offset\.$/, (m) => 'Trafiasz średnio ' + m[1] + ' ms ' + (m[2] === 'early' ? 'za wcześnie' : 'za późno') + '. Klikanie odrobinę ' + (m[3] === 'later' ? 'później' : 'wcześniej') + ' zmieni część 100 w 300; jeśli tak jest na każdej mapie, sprawdź offset dźwięku.'],
    [/^Your timing got looser towards the end \(UR (\d+) → (\d+)\): a break helps more than more plays\.$/, (m) => 'Pod koniec twój timing się rozluźnił (UR ' + m[1] + ' → ' + m[2] + '): przerwa pomoże bardziej niż kolejne gry.'],
    [/^You warmed up: your UR went from (\d+) to (\d+) over the session\.$/, (m) => 'Rozgrzewka zadziałała: twój UR zmienił się z ' + m[1] + ' na ' + m[2] + ' w trakcie sesji.'],
    [/^(\d+) slider breaks: following sliders to their end keeps your combo\.$/, (m) => m[1] + ' ' + pl(m[1], 'przerwany slider', 'przerwane slidery', 'przerwanych sliderów') + ': prowadzenie sliderów do końca utrzymuje combo.'],
    [/^(\d+) fps$/, (m) => m[1] + ' fps'],
    [/^about ([\d.]+) MB$/, (m) => 'około ' + m[1] + ' MB'],
    [/^about (\d+) (s|min) left$/, (m) => 'zostało około ' + m[1] + ' ' + m[2]],
    [/^(\d+)×(\d+), (\d+) fps$/, (m) => m[1] + '×' + m[2] + ', ' + m[3] + ' fps'],
    [/^(\d+) rounds?$/, (m) => m[1] + ' ' + pl(m[1], 'runda', 'rundy', 'rund')],
    [/^(\S+) duel$/, (m) => 'Pojedynek ' + m[1]],
    [/^round (\d+)$/, (m) => 'runda ' + m[1]],
    [/^Round (\d+)$/, (m) => 'Runda ' + m[1]],
    [/^Round (\d+):$/, (m) => 'Runda ' + m[1] + ':'],
    [/^Round (\d+): nobody scored$/, (m) => 'Runda ' + m[1] + ': nikt nie zdobył punktów'],
    [/^([\d,]+) damage$/, (m) => m[1] + ' obrażeń'],
    [/^([\d.]+ [MG]B) of ([\d.]+ [MG]B)$/, (m) => m[1] + ' z ' + m[2]],
    [/^On (.+) the oldest replays go to make room \(starred ones last\)\.$/, (m) => 'Na dysku ' + m[1] + ' najstarsze powtórki robią miejsce nowym (oznaczone gwiazdką na końcu).'],
    [/^Saved on this PC: (.+)$/, (m) => 'Zapisane na tym komputerze: ' + m[1]],
    [/^Delete "(.+)" from your replays\?$/, (m) => 'Usunąć „' + m[1] + '” z twoich powtórek?'],
    [/^Delete "(.+)" from this PC\? It goes to the Recycle Bin\.$/, (m) => 'Usunąć „' + m[1] + '” z tego komputera? Trafi do kosza.'],
    [/^Delete the video "(.+)"\? It goes to the Recycle Bin\.$/, (m) => 'Usunąć film „' + m[1] + '”? Trafi do kosza.'],
    [/^now (.+)$/, (m) => 'teraz ' + m[1]],
    [/^(\d+:\d\d) left$/, (m) => 'zostało ' + m[1]],
    [/^Map (\d+) of (\d+)$/, (m) => 'Mapa ' + m[1] + ' z ' + m[2]],
    [/^([\d.]+)pp to go$/, (m) => 'jeszcze ' + m[1] + 'pp'],
    [/^Loading the run… (\d+) of (\d+)$/, (m) => 'Wczytywanie runu… ' + m[1] + ' z ' + m[2]],
    [/^weight (\d+)%$/, (m) => 'waga ' + m[1] + '%'],
    [/^([\d.]+)([KM]?) views?$/, (m) => views(m[1], m[2])],
    [/^(\d+) minutes? ago$/, (m) => m[1] + ' ' + pl(m[1], 'minutę', 'minuty', 'minut') + ' temu'],
    [/^(\d+) hours? ago$/, (m) => m[1] + ' ' + pl(m[1], 'godzinę', 'godziny', 'godzin') + ' temu'],
    [/^(\d+) days? ago$/, (m) => m[1] + ' ' + pl(m[1], 'dzień', 'dni', 'dni') + ' temu'],
    [/^(\d+) weeks? ago$/, (m) => m[1] + ' ' + pl(m[1], 'tydzień', 'tygodnie', 'tygodni') + ' temu'],
    [/^(\d+) months? ago$/, (m) => m[1] + ' ' + pl(m[1], 'miesiąc', 'miesiące', 'miesięcy') + ' temu'],
    [/^(\d+) years? ago$/, (m) => m[1] + ' ' + pl(m[1], 'rok', 'lata', 'lat') + ' temu'],
    [/^(\d+) comments?$/, (m) => m[1] + ' ' + pl(m[1], 'komentarz', 'komentarze', 'komentarzy')],
    [/^(\d+) replies$/, (m) => m[1] + ' ' + pl(m[1], 'odpowiedź', 'odpowiedzi', 'odpowiedzi')],
    [/^Watch from (.+)$/, (m) => 'Oglądaj od ' + m[1]],
    [/^(\d+) viewers?$/, (m) => m[1] + ' ' + pl(m[1], 'widz', 'widzów', 'widzów')],
    [/^online for (\d+h )?(\d+m)$/, (m) => 'online od ' + (m[1] || '') + m[2]],
    [/^Liked by (.+)$/, (m) => 'Polubione przez ' + m[1]],
    [/^(.+) stopped watching together$/, (m) => m[1] + ' kończy wspólne oglądanie'],
    [/^Following (.+)$/, (m) => 'Obserwujesz: ' + m[1]],
    [/^Unfollow (.+)\? You are no longer friends\.$/, (m) => 'Przestać obserwować ' + m[1] + '? Nie będziecie już znajomymi.'],
    [/^(?:Round (\d+): )?best tries, started together( \(their mods differ: one plays faster\))?$/, (m) => (m[1] !== undefined ? 'Runda ' + m[1] + ': ' : '') + 'najlepsze próby, start razem' + (m[2] ? ' (różne mody: jedna osoba gra szybciej)' : '')],
    [/^([\d,]+) replays?$/, (m) => m[1] + ' ' + pl(m[1], 'powtórka', 'powtórki', 'powtórek')],
    [/^Show all (\d+)$/, (m) => 'Pokaż wszystkie (' + m[1] + ')'],
    [/^weight (\d+)%$/, (m) => 'waga ' + m[1] + '%'],
    [/^([\d,]+) followers?$/, (m) => m[1] + ' ' + pl(m[1], 'obserwujący', 'obserwujących', 'obserwujących')],
    [/^([\d,]+) videos?$/, (m) => m[1] + ' ' + pl(m[1], 'film', 'filmy', 'filmów')],
    [/^(\d{1,3}(?:,\d{3})+) views$/, (m) => m[1] + ' ' + pl(m[1], 'wyświetlenie', 'wyświetlenia', 'wyświetleń')],
    [/^Joined (\S+ \d{1,2}, \d{4}|\d{1,2}\.? \S+ \d{4})$/, (m) => 'Na Mireloquin od ' + m[1]],
    [/^Relax run: osu! keeps no pp for Relax \(stable doesn't even submit it\), so (\d+) of these plays use the pp the desktop app worked out\. They're marked$/, (m) => 'Run na Relax: osu! nie zapisuje pp dla Relax (stable nawet go nie wysyła), więc ' + m[1] + ' z tych gier ' + pl(m[1], 'używa', 'używają', 'używa') + ' pp wyliczonych przez aplikację. Są oznaczone'],
    [/^of (\d+) players?$/, (m) => 'z ' + m[1] + ' ' + pl(m[1], 'gracza', 'graczy', 'graczy')],
    [/^([\d,]+)pp then$/, (m) => m[1] + 'pp wtedy'],
    [/^Keys saved: (.+) and (.+)$/, (m) => 'Zapisano klawisze: ' + m[1] + ' i ' + m[2]],
    [/^Your osu! rank and pp when you played it: (.+?)(?: → (.+) after it)?$/, (m) => 'Twoja pozycja i pp w osu! w chwili tej gry: ' + m[1] + (m[2] !== undefined ? ' → ' + m[2] + ' po niej' : '')],
    [/^osu! rank: #([\d,]+) on (.+), #([\d,]+) on (.+)$/, (m) => 'Pozycja w osu!: #' + m[1] + ' w ' + tr(m[2]) + ', #' + m[3] + ' w ' + tr(m[4])],
    [/^(\d+) waiting$/, (m) => m[1] + ' ' + pl(m[1], 'czeka', 'czekają', 'czeka')],
    [/^Sent: (.+)$/, (m) => 'Wysłano: ' + m[1]],
    [/^You have (\d+) maps waiting already\.$/, (m) => 'Masz już ' + maps(m[1]) + ' w kolejce.'],
    [/^Sent by (.+)$/, (m) => 'Od: ' + m[1]],
    [/^(.+) requested a map$/, (m) => m[1] + ' prosi o mapę'],
    [/^Watching now: (.+?)( and more)?$/, (m) => 'Teraz oglądają: ' + m[1] + (m[2] ? ' i inni' : '')],
    [/^since (\d{1,2}:\d{2}(?: [AP]M)?)$/, (m) => 'od ' + m[1]],
    [/^(\d+) h (\d+) min$/, (m) => m[1] + ' godz. ' + m[2] + ' min'],
    [/^More from (.+)$/, (m) => 'Więcej od: ' + m[1]],
    [/^→ #([\d,]+) after it$/, (m) => '→ #' + m[1] + ' po niej'],
    [/^#([\d,]+) on the map$/, (m) => '#' + m[1] + ' na mapie'],
    [/^Put up: (.+)'s play(, in your room)?$/, (m) => 'Wystawiono: gra gracza ' + m[1] + (m[2] ? ', w twoim pokoju' : '')],
    // The replay page and keeping a replay file.
    [/^Could not save it \((\d+)\)\.$/, (m) => 'Nie udało się jej zapisać (' + m[1] + ').'],
    [/^With the play's mods \((\+.*)\)$/, (m) => 'Z modami tej gry (' + m[1] + ')'],
    [/^Sent to (.+)$/, (m) => 'Wysłano do: ' + m[1]],
    [/^Ask the site's admins to remove it for everyone( \(hidden at once\))?(?:; or write to (.+))?$/, (m) => 'Poproś administratorów strony o usunięcie jej dla wszystkich' + (m[1] ? ' (od razu zostanie ukryta)' : '') + (m[2] ? '; albo napisz na ' + m[2] : '')],
    [/^#([\d,]+) of ([\d,]+) on its leaderboard now$/, (m) => 'teraz #' + m[1] + ' z ' + m[2] + ' w rankingu mapy'],
    [/^#([\d,]+) on its map's leaderboard$/, (m) => '#' + m[1] + ' w rankingu swojej mapy'],
    [/^Most pp in (\d+) minutes of play: the most pp wins$/, (m) => 'Najwięcej pp w ' + m[1] + ' min gry: wygrywa najwięcej pp'],
    [/^Reach ([\d,]+) weighted pp: the fastest time wins$/, (m) => 'Osiągnij ' + m[1] + ' ważonych pp: wygrywa najszybszy czas'],
    [/^about (\d+) maps?$/, (m) => 'około ' + maps(m[1])],
    [/^(.+) behind #1$/, (m) => m[1] + ' za #1'],
    [/^Your active room is paused for the (.+)$/, (m) => 'Twój aktywny pokój jest wstrzymany na czas: ' + tr(m[1])],
    [/^fastest to ([\d,]+) pp$/, (m) => 'najszybciej do ' + m[1] + ' pp'],
    [/^most pp in (\d+) min$/, (m) => 'najwięcej pp w ' + m[1] + ' min'],
    [/^(\d+)\/(\d+) maps · (\d+) tries · (.+)% · (\d+)pp$/, (m) => m[1] + '/' + m[2] + ' map · ' + m[3] + ' ' + pl(m[3], 'próba', 'próby', 'prób') + ' · ' + m[4] + '% · ' + m[5] + 'pp'],
  ];

  function norm(s) { return String(s).replace(/\s+/g, ' ').trim(); }

  // Pages write the same texts again and again (counters, clocks, lists redrawn): each
  // normalised text is worked out once. Kept bounded for pages that run for days.
  var memo = new Map();
  function translate(en) {
    var k = norm(en);
    var hit = memo.get(k);
    if (hit !== undefined) return hit;
    var r = work(k);
    if (memo.size >= 20000) memo.clear();
    memo.set(k, r);
    return r;
  }

  function work(k) {
    if (k.length < 2 || !/[A-Za-z]{2}/.test(k)) return null;
    if (!filled) {
      filled = true;
      fill();
    }
    if (Object.prototype.hasOwnProperty.call(DICT, k)) return DICT[k];
    for (var i = 0; i < PATTERNS.length; i++) {
      var m = PATTERNS[i][0].exec(k);
      if (m) return PATTERNS[i][1](m);
    }
    if (k.slice(0, 2) === '· ') {
      var rest = translate(k.slice(2));
      return rest == null ? null : '· ' + rest;
    }
    if (k.indexOf(' · ') >= 0) {
      var changed = false;
      var pieces = k.split(' · ').map(function (p) {
        var r = translate(p);
        if (r == null) return p;
        changed = true;
        return r;
      });
      return changed ? pieces.join(' · ') : null;
    }
    return null;
  }
  function tr(s) {
    var r = translate(s);
    return r == null ? s : r;
  }

  // ---------------------------------------------------------------- the page

  var lang = 'en';
  var touched = false;
  var texts = new WeakMap();   // text node -> {src, shown}
  var attrs = new WeakMap();   // element -> {attribute: {src, shown}}

  function leftAlone(el) { return !!(el && el.closest && el.closest(LEFT_ALONE)); }

  // Works out what one text (a node's or an attribute's) shows; gives the text to write or
  // null for no change. `mem` is the remembered {src, shown} or undefined; `keep` puts the
  // source's outer white space around the translation.
  function settle(cur, mem, keep, remember, forget) {
    var src = mem && mem.shown === cur ? mem.src : cur;
    if (lang === 'pl') {
      var t = translate(src);
      if (t == null) { forget(); return null; }
      var shown = keep ? src.match(/^\s*/)[0] + t + src.match(/\s*$/)[0] : t;
      remember({ src: src, shown: shown });
      return shown !== cur ? shown : null;
    }
    if (!mem) return null;
    forget();
    return src !== cur ? src : null;
  }

  function doText(node) {
    var cur = node.nodeValue;
    var out = settle(cur, texts.get(node), true,
      function (m) { texts.set(node, m); },
      function () { texts.delete(node); });
    if (out != null) node.nodeValue = out;
  }

  function isTextBox(el) { return el.tagName === 'TEXTAREA' || el.tagName === 'INPUT'; }

  // `checked`: the caller already knows the element is not left alone.
  function doAttrs(el, checked) {
    if (!checked && leftAlone(isTextBox(el) ? el.parentElement : el)) return;
    for (var i = 0; i < ATTRS.length; i++) {
      var a = ATTRS[i];
      if (!el.hasAttribute(a)) continue;
      var all = attrs.get(el);
      var out = settle(el.getAttribute(a), all && all[a], false,
        function (m) {
          var held = attrs.get(el);
          if (!held) attrs.set(el, (held = {}));
          held[a] = m;
        },
        function () { var held = attrs.get(el); if (held) delete held[a]; });
      if (out != null) el.setAttribute(a, out);
    }
  }

  var ATTR_SELECTOR = '[placeholder], [title], [aria-label]';

  function scan(node) {
    if (!node) return;
    if (node.nodeType === 3) {
      var parent = node.parentElement;
      if (parent && !leftAlone(parent)) doText(node);
      return;
    }
    if (node.nodeType !== 1) return;
    doAttrs(node, false);
    if (leftAlone(node)) return; // everything below is left alone too
    // The left-alone elements below are found once by the browser instead of testing the
    // ancestors of every text.
    var skipped = new Set();
    var alone = node.querySelectorAll(LEFT_ALONE);
    for (var i = 0; i < alone.length; i++) {
      if (skipped.has(alone[i])) continue;
      skipped.add(alone[i]);
      var inner = alone[i].getElementsByTagName('*');
      for (var j = 0; j < inner.length; j++) skipped.add(inner[j]);
    }
    var walker = node.ownerDocument.createTreeWalker(node, 4 /* texts */);
    for (var t = walker.nextNode(); t; t = walker.nextNode()) {
      if (!skipped.has(t.parentElement)) doText(t);
    }
    var list = node.querySelectorAll(ATTR_SELECTOR);
    for (var k = 0; k < list.length; k++) {
      var el = list[k];
      var box = isTextBox(el) ? el.parentElement : el;
      if (box === node || !skipped.has(box)) doAttrs(el, true);
    }
  }

  var pending = new Set();
  var timer = 0;
  var observer = null;
  var OBSERVE = { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ATTRS };

  function gather(records) {
    if (lang !== 'pl' && !touched) return;
    for (var i = 0; i < records.length; i++) {
      var r = records[i];
      if (r.type === 'childList') {
        for (var j = 0; j < r.addedNodes.length; j++) pending.add(r.addedNodes[j]);
      } else {
        pending.add(r.target);
      }
    }
    if (pending.size && !timer) timer = setTimeout(flush, 0);
  }

  function connect() {
    if (observer && document.body) observer.observe(document.body, OBSERVE);
  }

  // The observer is off while we write, so our own changes come back as no reports; what
  // other scripts changed just before is taken first so it is not lost.
  function flush() {
    timer = 0;
    if (observer) gather(observer.takeRecords());
    var nodes = Array.from(pending);
    pending.clear();
    if (observer) observer.disconnect();
    for (var i = 0; i < nodes.length; i++) {
      if (nodes[i].isConnected) scan(nodes[i]);
    }
    connect();
  }

  function rescan() {
    if (observer) {
      observer.takeRecords();
      observer.disconnect();
    }
    pending.clear(); // the whole body is scanned below
    if (document.body) scan(document.body);
    connect();
  }

  function store(code) {
    try { window.localStorage.setItem('lang', code); } catch (e) { /* storage off: not kept */ }
  }

  function set(l, silent) {
    lang = l === 'pl' ? 'pl' : 'en';
    touched = true;
    store(lang);
    document.documentElement.setAttribute('lang', lang);
    rescan();
    window.dispatchEvent(new CustomEvent('langchange', { detail: { lang: lang, silent: !!silent } }));
  }

  function t(s) {
    if (lang !== 'pl') return s;
    var r = translate(s == null ? '' : s);
    return r == null ? s : r;
  }

  // ---------------------------------------------------------------- start

  (function initial() {
    var saved = null;
    try {
      saved = window.localStorage.getItem('lang');
    } catch (e) {
      lang = 'en';
      return;
    }
    if (saved) lang = saved === 'pl' ? 'pl' : 'en';
    else lang = /^pl/.test(String((window.navigator && navigator.language) || '').toLowerCase()) ? 'pl' : 'en';
  })();
  document.documentElement.setAttribute('lang', lang);

  window.addEventListener('storage', function (e) {
    if (e.key === 'lang' && e.newValue && e.newValue !== lang) set(e.newValue, true);
  });

  function start() {
    // A switch made before the document was parsed has already touched the page.
    touched = touched || lang === 'pl';
    observer = new MutationObserver(gather);
    // An untouched page in English has nothing to translate or to put back, nor anything to
    // watch until the language changes (set connects the observer then).
    if (!touched) return;
    if (document.body) scan(document.body);
    connect();
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();

  var I18N = {
    get lang() { return lang; },
    set: set,
    t: t
  };
  window.I18N = I18N;
  window.t = t;
})();
