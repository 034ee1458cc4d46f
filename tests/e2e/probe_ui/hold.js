// A picture from the loopback port in the page's query: the page's load waits until the test's
// server answers it.
const held = document.createElement('img');
held.src = `http://127.0.0.1:${new URLSearchParams(location.search).get('port')}/held.png`;
document.body.append(held);
